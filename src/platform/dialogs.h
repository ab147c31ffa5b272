#pragma once
// Message boxes that need no window of the program (usable before the event loop
// runs and from worker threads).
#include <string>

namespace mewrix::platform {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows a box with only an OK button that stays above other windows, with the
  // error icon when `error`, else the warning icon. Returns when it is closed.
  virtual void show_message(const std::string& title, const std::string& text, bool error) = 0;
};

}  // namespace mewrix::platform
