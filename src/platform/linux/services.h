#pragma once
// The X11 backends of the desktop services, each in its own file; the Linux
// backend bundle (backend.cpp) makes them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/desktop.h"
#include "platform/input_hooks.h"
#include "platform/processes.h"
#include "platform/shell_open.h"
#include "platform/tray.h"

namespace mewrix::platform {
class PeerCheck;      // platform/peer_check.h: its result type clashes with X11's macros
class LayeredWindow;  // platform/layered_window.h: the same
}  // namespace mewrix::platform

namespace mewrix::platform::linuxdesk {

std::unique_ptr<Desktop> make_desktop();
std::unique_ptr<Processes> make_processes();
std::unique_ptr<Accessibility> make_accessibility();
std::unique_ptr<InputHooks> make_input_hooks();
std::unique_ptr<PeerCheck> make_peer_check();
std::unique_ptr<ShellOpen> make_shell_open();
std::unique_ptr<LayeredWindow> make_layered_window();

// Starts a process outside this one's tree (see Processes::start_detached).
Started start_detached(const std::vector<std::string>& argv);
// Runs `fn` with this process's child-subreaper mark lifted, so that processes
// orphaned meanwhile (the grandchild of a double fork) are not adopted by it.
void with_children_untied(const std::function<void()>& fn);
std::unique_ptr<Tray> make_tray();
std::unique_ptr<DesktopFolders> make_desktop_folders();

}  // namespace mewrix::platform::linuxdesk
