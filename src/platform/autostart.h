#pragma once
// The start-with-the-system entry of the signed-in user.
#include "util/result.h"

namespace mewrix::platform {

class Autostart {
 public:
  virtual ~Autostart() = default;
  // Enabled: writes the entry that starts this executable at log-in. Disabled:
  // removes it (removing a missing entry succeeds). The legacy entry is removed in
  // both cases. Error text when the entry cannot be written.
  virtual Status set_enabled(bool enabled) = 0;
};

}  // namespace mewrix::platform

#include <filesystem>
#include <functional>
#include <memory>

namespace mewrix::platform {

// The XDG autostart entry: "<config>/autostart/Mewrix.desktop" where <config> is
// $XDG_CONFIG_HOME (default ~/.config); "MewrixPet.desktop" beside it is removed on
// every change. `executable` gives the running executable's path (empty when
// unknown).
std::unique_ptr<Autostart> make_xdg_autostart(std::function<std::filesystem::path()> executable);
std::filesystem::path xdg_autostart_dir();
// The Exec line's value for `exe`, quoted and escaped as desktop entries require.
std::string desktop_exec_value(const std::string& exe);

}  // namespace mewrix::platform
