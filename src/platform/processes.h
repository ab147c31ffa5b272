#pragma once
// What the sensing threads need to know about other processes and their windows,
// and starting a process that outlives this one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace mewrix::platform {

// The outcome of starting a process: its id, or the system's error text. (Kept
// free of util/result.h: X11 headers define a macro named Status.)
struct Started {
  std::uint32_t pid = 0;
  std::string error;  // empty when it started
  bool ok() const { return error.empty(); }
};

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
  // Starts `argv[0]` with exactly these arguments (no shell, no search path) in a
  // session of its own, outside the processes that end together with this one, so
  // it outlives this program. Its process id, or the system's error text when it
  // could not be started (a missing or non-executable file fails here).
  virtual Started start_detached(const std::vector<std::string>& argv) = 0;
};

}  // namespace mewrix::platform
