#include "input/activity.h"

#include <chrono>

namespace mewrix::input {

void Activity::poke() {
  std::lock_guard<std::mutex> g(mu_);
  ++count_;
  if (waiting_) cv_.notify_all();
}

std::uint64_t Activity::count() const {
  std::lock_guard<std::mutex> g(mu_);
  return count_;
}

std::uint64_t Activity::wait(std::uint64_t seen, std::int64_t timeout_ms) {
  std::unique_lock<std::mutex> g(mu_);
  ++waiting_;
  cv_.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] { return count_ != seen; });
  --waiting_;
  return count_;
}

RestingPace::RestingPace(Activity* activity, platform::Clock& clock)
    : activity_(activity), clock_(clock), seen_(activity ? activity->count() : 0) {}

RestingPace::Woken RestingPace::sleep(std::int64_t period_ms, bool settled, std::int64_t rest_ms) {
  std::uint64_t now;
  if (!activity_) {
    clock_.sleep_ms(period_ms);
    return Woken::Period;
  }
  if (settled) {
    now = activity_->wait(seen_, rest_ms);
  } else {
    clock_.sleep_ms(period_ms);
    now = activity_->count();
  }
  bool woken = now != seen_;
  seen_ = now;
  return woken ? Woken::Activity : settled ? Woken::Rested : Woken::Period;
}

void PrivacyChecks::resting() {
  std::lock_guard<std::mutex> g(mu_);
  resting_ = true;
}

void PrivacyChecks::woke() {
  std::lock_guard<std::mutex> g(mu_);
  resting_ = false;
  first_check_due_ = true;
}

void PrivacyChecks::checked() {
  {
    std::lock_guard<std::mutex> g(mu_);
    first_check_due_ = false;
  }
  cv_.notify_all();
}

bool PrivacyChecks::guard_resting() const {
  std::lock_guard<std::mutex> g(mu_);
  return resting_;
}

bool PrivacyChecks::await(std::int64_t timeout_ms) {
  std::unique_lock<std::mutex> g(mu_);
  return cv_.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] { return !resting_ && !first_check_due_; });
}

}  // namespace mewrix::input
