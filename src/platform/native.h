#pragma once
// The backend of the machine the program runs on, defined by the one backend that
// is linked into the executable (platform/linux on Linux X11).
#include <filesystem>
#include <memory>

#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/displays.h"
#include "platform/instance.h"
#include "platform/shell.h"
#include "util/result.h"

namespace mewrix::platform {

class NativeBackend {
 public:
  virtual ~NativeBackend() = default;
  virtual Instance& instance() = 0;
  virtual Autostart& autostart() = 0;
  virtual Dialogs& dialogs() = 0;
  virtual Displays& displays() = 0;
  // Builds the shell (connects to the display, prepares the web views). Error text
  // when that fails.
  virtual Result<Shell*> build_shell() = 0;
  // The running executable's path; empty when unknown.
  virtual std::filesystem::path executable_path() = 0;
};

std::unique_ptr<NativeBackend> make_native_backend();

}  // namespace mewrix::platform
