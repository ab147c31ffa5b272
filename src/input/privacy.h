#pragma once
// The password-field privacy guard: it asks whether the focused control is a
// password entry, and keeps `privacy_active` and the pages ("mewrix-privacy")
// informed. It asks seven times a second while input, window or focus activity
// goes on; once all was quiet for a while it waits for the next activity (a
// focus event from the accessibility layer included), still asking once per
// rest period for a focus that moved with no event heard.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "input/flags.h"
#include "platform/accessibility.h"
#include "platform/clock.h"
#include "platform/shell.h"
#include "state/app_state.h"

namespace mewrix::input {

extern const std::array<std::string_view, 40> PRIVACY_EXCLUDED_WORDS;

bool is_edit_class(std::string_view class_name);
bool is_text_input_class(std::string_view class_name);
bool is_browser_host_class(std::string_view class_name);
bool is_password_name(std::string_view text);
bool query_uia_focus_is_password(const platform::AccessibleElement& element);

class PrivacyGuard {
 public:
  static constexpr std::int64_t kPeriodMs = 140;
  // Ticks at kPeriodMs go on this long after the last activity: what input
  // starts (a click, a key that moves the focus, a window opening) can take the
  // focus a moment later.
  static constexpr std::int64_t kSettleMs = 2000;
  static constexpr std::int64_t kRestPeriodMs = 1000;

  // With `activity`, the guard rests on it, has the accessibility layer's focus
  // events told to it and tells `flags.privacy_checks` of its rests and checks;
  // without, it ticks at kPeriodMs throughout.
  PrivacyGuard(platform::Shell& shell, platform::Clock& clock, platform::Accessibility& a11y, InputFlags& flags,
               state::Flag paused, std::shared_ptr<state::Guarded<state::AppSettings>> settings,
               Activity* activity = nullptr, std::int64_t rest_period_ms = kRestPeriodMs);

  // The sleep before the next tick.
  void sleep();
  // One tick after the sleep.
  void tick();
  // Quiet for kSettleMs and no negative tick waiting for its second.
  bool settled() const { return clock_.now_ms() - last_activity_at_ >= kSettleMs && !missed_once_; }
  // The password check alone.
  bool password_check();
  bool active() const { return active_; }

 private:
  void turn_on();
  void turn_off();

  platform::Shell& shell_;
  platform::Clock& clock_;
  platform::Accessibility& a11y_;
  InputFlags& flags_;
  state::Flag paused_;
  std::shared_ptr<state::Guarded<state::AppSettings>> settings_;
  bool active_ = false;
  bool missed_once_ = false;
  bool nudged_ = false;
  std::int64_t last_nudge_at_ = 0;
  platform::WindowId last_nudge_window_ = 0;
  RestingPace pace_;
  PrivacyChecks* checks_;  // told of rests and checks while the guard rests on activity
  std::int64_t rest_period_ms_;
  std::int64_t last_activity_at_;
};

// The guard's thread body; never returns.
void run_privacy_guard(platform::Shell& shell, platform::Clock& clock, platform::Accessibility& a11y, InputFlags& flags,
                       state::Flag paused, std::shared_ptr<state::Guarded<state::AppSettings>> settings);

}  // namespace mewrix::input
