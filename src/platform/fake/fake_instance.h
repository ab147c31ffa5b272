#pragma once
// In-memory single-instance lock, named events and process waits.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/instance.h"

namespace mewrix::fake {

class FakeInstance : public platform::Instance {
 public:
  // Results of the next lock attempts, in order; once used up, `lock_default`.
  std::deque<platform::LockResult> lock_script;
  platform::LockResult lock_default = platform::LockResult::Acquired;
  platform::WaitResult wait_result = platform::WaitResult::Ended;
  std::uint32_t pid = 4242;
  bool tie_ok = true;
  bool elevated = false;
  // Events other processes created (set_event succeeds only for these).
  std::set<std::string> existing_events;

  // Records.
  int lock_attempts = 0;
  bool holds_lock = false;
  int releases = 0;
  std::vector<std::string> events_set;
  std::vector<std::pair<std::uint32_t, std::int64_t>> waits;
  bool tied = false;

  platform::LockResult try_lock_single_instance() override {
    std::lock_guard<std::mutex> g(mu_);
    ++lock_attempts;
    platform::LockResult r = lock_default;
    if (!lock_script.empty()) {
      r = lock_script.front();
      lock_script.pop_front();
    }
    if (r == platform::LockResult::Acquired) holds_lock = true;
    return r;
  }
  void release_single_instance() override {
    std::lock_guard<std::mutex> g(mu_);
    if (holds_lock) ++releases;
    holds_lock = false;
  }
  bool set_event(std::string_view name) override {
    std::unique_lock<std::mutex> g(mu_);
    events_set.emplace_back(name);
    if (!existing_events.count(std::string(name))) return false;
    pending_[std::string(name)] += 1;
    cv_.notify_all();
    return true;
  }
  std::unique_ptr<platform::NamedEvent> create_event(std::string_view name, bool) override {
    std::lock_guard<std::mutex> g(mu_);
    if (fail_create) return nullptr;
    existing_events.insert(std::string(name));
    return std::make_unique<Event>(*this, std::string(name));
  }
  platform::WaitResult wait_for_process(std::uint32_t p, std::int64_t timeout_ms) override {
    std::lock_guard<std::mutex> g(mu_);
    waits.emplace_back(p, timeout_ms);
    return wait_result;
  }
  std::uint32_t own_pid() override { return pid; }
  bool tie_children_to_process() override {
    tied = tie_ok;
    return tie_ok;
  }
  bool is_elevated() override { return elevated; }

  bool fail_create = false;
  bool has_event(const std::string& name) {
    std::lock_guard<std::mutex> g(mu_);
    return existing_events.count(name) > 0;
  }
  // Makes every waiting event's wait fail (ends the waiter threads).
  void close_events() {
    std::lock_guard<std::mutex> g(mu_);
    closed_ = true;
    cv_.notify_all();
  }

 private:
  class Event : public platform::NamedEvent {
   public:
    Event(FakeInstance& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    bool wait() override {
      std::unique_lock<std::mutex> g(owner_.mu_);
      owner_.cv_.wait(g, [&] { return owner_.closed_ || owner_.pending_[name_] > 0; });
      if (owner_.pending_[name_] > 0) {
        owner_.pending_[name_] -= 1;
        return true;
      }
      return false;
    }

   private:
    FakeInstance& owner_;
    std::string name_;
  };

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, int> pending_;
  bool closed_ = false;
};

}  // namespace mewrix::fake
