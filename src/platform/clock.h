#pragma once
// Time for the native side: monotonic time for periods and time-outs, wall time
// for stamps. Tests use the virtual clock of the fake backend, so multi-second
// waits and six-hour polls run instantly.
#include <chrono>
#include <cstdint>

namespace mewrix::platform {

class Clock {
 public:
  using Ms = std::chrono::milliseconds;
  virtual ~Clock() = default;
  // Monotonic milliseconds since an arbitrary start.
  virtual std::int64_t now_ms() = 0;
  // Milliseconds since the Unix epoch.
  virtual std::int64_t unix_ms() = 0;
  virtual void sleep_ms(std::int64_t ms) = 0;
};

// The real clock (std::chrono).
Clock& system_clock();

}  // namespace mewrix::platform
