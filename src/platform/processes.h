#pragma once
// What the sensing threads need to know about other processes and their windows.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop.h"

namespace mewrix::platform {

class Processes {
 public:
  virtual ~Processes() = default;
  virtual std::uint32_t window_pid(WindowId window) = 0;
  // Full path of the process image, empty when it cannot be read. For programs
  // run through a Windows compatibility layer, the Windows executable's path.
  virtual std::string image_path(std::uint32_t pid) = 0;
  virtual std::string window_title(WindowId window) = 0;
  // The window fills its monitor as a full-screen application.
  virtual bool is_fullscreen_app(WindowId window) = 0;
  // Elevation: none when it cannot be told (access denied counts as elevated).
  virtual bool is_elevated(std::uint32_t pid) = 0;
  virtual bool self_elevated() = 0;
};


}  // namespace mewrix::platform
