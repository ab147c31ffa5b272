#pragma once
// The backend of the machine the program runs on, defined by the one backend that
// is linked into the executable (platform/linux on Linux X11): every platform
// service of one run comes from this bundle. Services are made on first use and
// live as long as the process (detached worker threads use them to the end).
#include <filesystem>
#include <memory>

#include "platform/accessibility.h"
#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/https.h"
#include "platform/input_hooks.h"
#include "platform/instance.h"
#include "platform/layered_window.h"
#include "platform/peer_check.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "platform/shell_open.h"
#include "platform/tray.h"
#include "util/result.h"

namespace mewrix::platform {

class NativeBackend {
 public:
  virtual ~NativeBackend() = default;
  virtual Instance& instance() = 0;
  virtual Autostart& autostart() = 0;
  virtual Dialogs& dialogs() = 0;
  virtual Desktop& desktop() = 0;
  virtual Processes& processes() = 0;
  virtual Accessibility& accessibility() = 0;
  virtual InputHooks& input_hooks() = 0;
  // Whether a loopback client runs as this program's user (both servers ask).
  virtual PeerCheck& peer_check() = 0;
  virtual Clock& clock() = 0;
  virtual Https& https() = 0;
  virtual ShellOpen& shell_open() = 0;
  // The notification-area icon (none where the desktop has no tray).
  virtual Tray& tray() = 0;
  // The pet's own window for desktops without a compositing manager.
  virtual LayeredWindow& layered_window() = 0;
  virtual DesktopFolders& desktop_folders() = 0;
  // Builds the shell (connects to the display, prepares the web views). Error text
  // when that fails.
  virtual Result<Shell*> build_shell() = 0;
  // The running executable's path; empty when unknown.
  virtual std::filesystem::path executable_path() = 0;
};

std::unique_ptr<NativeBackend> make_native_backend();

}  // namespace mewrix::platform
