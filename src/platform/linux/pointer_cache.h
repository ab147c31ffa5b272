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
// How long the hook thread waits for the server's events before it looks at
// the pointer itself (-1: it does not look), once `still_looks` looks in a row
// found the pointer where it was. Raw motion reports every move of a pointer
// device, also during another client's grab (XInput 2.2); only a pointer warped
// by a program (automation tools, remote controls) moves without it, and no
// event at all tells of that. So a quiet spell looks: often at first and after
// a press (a drag may follow), then four times a second; the watchers that
// follow the pointer hear of a warp from that look, and a click right after a
// warp onto the pet would otherwise meet the click-through of where the pointer
// was. A pointer left alone ten seconds is looked at once a second: most of the
// time nothing moves at all, and then the looks are all the hook thread does.
constexpr int kPointerPollMs = 50;
constexpr int kPointerRestPollMs = 250;
constexpr int kPointerLongRestPollMs = 1000;
constexpr int kPointerQuickLooks = 20;
constexpr int kPointerLongRestLooks = kPointerQuickLooks + 40;
constexpr int pointer_look_ms(bool watching_mouse, int still_looks) {
  if (!watching_mouse) return -1;
  if (still_looks < kPointerQuickLooks) return kPointerPollMs;
  return still_looks < kPointerLongRestLooks ? kPointerRestPollMs : kPointerLongRestPollMs;
}

// A fresh reading from the hook thread.
void publish_pointer(const PointerReading& reading);
// The last reading while the hooks watch the mouse; none otherwise.
std::optional<PointerReading> watched_pointer();

}  // namespace mewrix::platform::x11
