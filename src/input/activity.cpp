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

}  // namespace mewrix::input
