#pragma once
// The pointer as the hook thread last read it. While the hooks watch the mouse,
// the server tells that thread of every motion and button change, and it reads
// the position then; between those the pointer has not moved, so readers take
// this copy instead of asking the server again.
#include <optional>

#include "platform/desktop.h"

namespace mewrix::platform::x11 {

struct PointerReading {
  Point at;
  unsigned mask = 0;  // core button and modifier mask
};

// The hooks start or stop watching the mouse; a stop forgets the reading.
void watch_pointer(bool on);
// A fresh reading from the hook thread.
void publish_pointer(const PointerReading& reading);
// The last reading while the hooks watch the mouse; none otherwise.
std::optional<PointerReading> watched_pointer();

}  // namespace mewrix::platform::x11
