#pragma once
// The input consumer: turns hook events into the pages' input events. It tells
// first presses from auto-repeats, hides keys while a password field has the
// focus, thins pointer movement, and repairs held keys and buttons whose release
// it never saw.
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>

#include "input/events.h"
#include "input/hooks.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/shell.h"

namespace mewrix::input {

inline constexpr std::uint32_t kKeyTableSize = 512;
using KeyTable = std::bitset<kKeyTableSize>;

enum class KeyPress { First, Repeat };
KeyPress track_key_down(KeyTable& table, std::uint32_t vk);

bool is_alt_vk(std::uint32_t vk);

struct ScreenMetricsCache {
  std::int64_t refreshed_at_ms = 0;
  double left = 0, top = 0, width = 1920, height = 1080;
  bool initialised = false;
};
ScreenMetricsCache init_input_thread_state(std::int64_t now_ms);

class InputConsumer {
 public:
  static constexpr std::int64_t kPollPeriodMs = 450;
  // The longest a key waits for the privacy guard's check after its rest.
  static constexpr std::int64_t kPrivacyCheckWaitMs = 300;
  std::int64_t privacy_check_wait_ms = kPrivacyCheckWaitMs;
  // How long the consumer may go without running: the release poll's period
  // while a key or button is held, and without a time-out (none) while nothing
  // is, since the poll then has nothing to repair.
  std::optional<std::int64_t> wait_ms() const;
  // Milliseconds until the release poll is due (0: due now), -1 while nothing
  // is held.
  std::int64_t poll_due_in_ms() const;

  InputConsumer(platform::Shell& shell, platform::Desktop& desktop, platform::Clock& clock, InputFlags& flags,
                InputRelay relay = {});

  // One received event (the pause check included).
  void on_event(const HookEvent& event);
  // No event came for a while: the release poll, or the release of everything
  // while the hooks are paused.
  void on_timeout();

  const KeyTable& keys() const { return keys_; }

 private:
  void handle(const HookEvent& event);
  void poll_check();
  void poll_held();
  void release_everything();
  void emit(const InputEvent& e) { emit_input_event(shell_, e, relay_); }

  platform::Shell& shell_;
  platform::Desktop& desktop_;
  platform::Clock& clock_;
  InputFlags& flags_;
  InputRelay relay_;
  KeyTable keys_;
  // Held keys the last release poll found up: released by the next poll that
  // finds them up again (see poll_held).
  KeyTable up_at_last_poll_;
  bool left_ = false, right_ = false, middle_ = false;
  bool moved_ = false;
  std::int32_t last_x_ = 0, last_y_ = 0;
  std::int64_t last_move_at_;
  std::int64_t last_poll_at_;
  ScreenMetricsCache metrics_;
};

}  // namespace mewrix::input
