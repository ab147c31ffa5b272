#pragma once
// The global hooks: each hooked record becomes a small HookEvent sent without
// blocking on the input channel, whose events the input consumer handles on the
// hook thread itself.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include "input/activity.h"
#include "input/channel.h"
#include "input/flags.h"
#include "platform/clock.h"
#include "platform/input_hooks.h"

namespace mewrix::input {

class InputConsumer;

enum class HookKind : std::uint8_t {
  KeyDown = 0,
  KeyUp = 1,
  MouseDown = 2,
  MouseUp = 3,
  MouseWheel = 4,
  MouseMove = 5
};

struct HookEvent {
  HookKind kind = HookKind::KeyDown;
  std::uint32_t vk = 0;
  std::uint32_t scan = 0;
  const char* button = "";  // static text: "left", "right", "middle"
  std::int16_t delta = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

inline constexpr std::uint32_t VK_NUMPAD_ENTER = 269;

using InputChannel = Channel<HookEvent>;

// The sending end of the input channel, set once by the setup step; a second
// set keeps the first. Returns whether this call set it.
bool set_input_event_sender(std::shared_ptr<InputChannel> channel);
// The channel, or null while unset.
InputChannel* input_event_sender();
// The published channel itself (null while unset), for its receiver.
std::shared_ptr<InputChannel> input_event_channel();

// The last forwarded pointer move, private to the mouse procedure.
struct MoveFilter {
  std::int32_t last_x = std::numeric_limits<std::int32_t>::min();
  std::int32_t last_y = std::numeric_limits<std::int32_t>::min();
  std::uint32_t last_time = 0;
  // Whether a move to (x, y) at hook time t is forwarded; updates the state when it is.
  bool accept(std::int32_t x, std::int32_t y, std::uint32_t t);
};

// The two hook procedures: they translate a record and send it on `channel`
// (nothing while it is null); the mouse procedure keeps `flags.left_button_down`.
// Never block, never allocate.
void keyboard_hook_proc(const platform::RawKeyRecord& record, InputChannel* channel);
void mouse_hook_proc(const platform::RawMouseRecord& record, MoveFilter& filter, InputChannel* channel,
                     InputFlags& flags);

// The hook thread body: installs the hooks unless paused and pumps records until
// the backend reports Quit. Hands the backend to `flags` for pausing and resuming.
// Presses of keys that the backend marks as repeating are repeated from here
// while held, timed by `clock`. Every record and every change of the desktop's
// window stack or focus pokes `flags.focus_activity`; each of them but keys
// other than Alt also pokes `flags.activity`.
// With a `consumer`, the events sent on the published input channel are taken
// off it and handed to the consumer on this thread as soon as they are sent
// (after those pokes, so a key meets a privacy guard already woken), and the
// consumer's release poll runs from the pump's timer: a key reaches the page
// after one thread's wake-up less than through a consumer thread of its own.
void run_input_hook_thread(platform::InputHooks& hooks, platform::Clock& clock, InputFlags& flags,
                           InputConsumer* consumer = nullptr);

}  // namespace mewrix::input
