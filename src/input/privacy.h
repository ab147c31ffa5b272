#pragma once
// The password-field privacy guard: seven times a second it asks whether the
// focused control is a password entry, and keeps `privacy_active` and the pages
// ("mewrix-privacy") informed.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "input/flags.h"
#include "state/app_state.h"
#include "platform/accessibility.h"
#include "platform/clock.h"
#include "platform/shell.h"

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

  PrivacyGuard(platform::Shell& shell, platform::Clock& clock, platform::Accessibility& a11y, InputFlags& flags,
               state::Flag paused, std::shared_ptr<state::Guarded<state::AppSettings>> settings);

  // One tick after the sleep.
  void tick();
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
};

// The guard's thread body; never returns.
void run_privacy_guard(platform::Shell& shell, platform::Clock& clock, platform::Accessibility& a11y,
                       InputFlags& flags, state::Flag paused,
                       std::shared_ptr<state::Guarded<state::AppSettings>> settings);

}  // namespace mewrix::input
