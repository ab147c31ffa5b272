#pragma once
// Scriptable owners of loopback peers for tests: every client is the same
// user's unless an answer was queued for the next lookups, or the whole lookup
// fails.
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "platform/peer_check.h"

namespace mewrix::fake {

class FakePeerCheck : public platform::PeerCheck {
 public:
  Result<platform::PeerOwner> peer_owner(const platform::TcpConnection&) override {
    std::lock_guard<std::mutex> g(mu_);
    ++lookups_;
    if (unavailable_) return make_error(*unavailable_);
    if (next_.empty()) return platform::PeerOwner{true, "uid 1000"};
    platform::PeerOwner owner = std::move(next_.front());
    next_.pop_front();
    return owner;
  }

  // The next lookup answers `owner` (queued in order).
  void answer_next(platform::PeerOwner owner) {
    std::lock_guard<std::mutex> g(mu_);
    next_.push_back(std::move(owner));
  }
  // Every lookup fails with this text (none: lookups work again).
  void set_unavailable(std::optional<std::string> error) {
    std::lock_guard<std::mutex> g(mu_);
    unavailable_ = std::move(error);
  }
  int lookups() const {
    std::lock_guard<std::mutex> g(mu_);
    return lookups_;
  }

 private:
  mutable std::mutex mu_;
  std::deque<platform::PeerOwner> next_;
  std::optional<std::string> unavailable_;
  int lookups_ = 0;
};

}  // namespace mewrix::fake
