#pragma once
// The X11 backends of the desktop services, each in its own file; the Linux
// backend bundle (backend.cpp) makes them.
#include <memory>

#include "platform/accessibility.h"
#include "platform/desktop.h"
#include "platform/input_hooks.h"
#include "platform/processes.h"

namespace mewrix::platform {
class PeerCheck;  // platform/peer_check.h: its result type clashes with X11's macros
}

namespace mewrix::platform::linuxdesk {

std::unique_ptr<Desktop> make_desktop();
std::unique_ptr<Processes> make_processes();
std::unique_ptr<Accessibility> make_accessibility();
std::unique_ptr<InputHooks> make_input_hooks();
std::unique_ptr<PeerCheck> make_peer_check();

}  // namespace mewrix::platform::linuxdesk
