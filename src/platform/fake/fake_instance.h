#pragma once
// In-memory single-instance lock, named events and process waits.
#include <condition_variable>
#include <deque>
#include <functional>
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

  // Hand-offs: the answer when the event was not set meanwhile; what the next
  // elevated start gives; the records of both.
  platform::HandoffResult handoff_default = platform::HandoffResult::TimedOut;
  bool restart_supported = true;
  platform::ElevatedStart elevated_start{platform::ElevatedStart::Outcome::Started, 777, ""};
  // Run when an elevated start is asked for (a test can play the new copy here).
  std::function<void(const std::vector<std::string>&)> on_start;
  std::vector<std::vector<std::string>> elevated_starts;
  std::vector<std::pair<std::uint32_t, std::int64_t>> handoff_waits;
  std::vector<std::uint32_t> outliving;

  std::unique_ptr<platform::HandoffOffer> offer_handoff(std::string_view name) override {
    std::lock_guard<std::mutex> g(mu_);
    if (fail_create) return nullptr;
    existing_events.insert(std::string(name));
    return std::make_unique<Offer>(*this, std::string(name));
  }
  void let_process_outlive(std::uint32_t p) override {
    std::lock_guard<std::mutex> g(mu_);
    outliving.push_back(p);
  }
  bool elevated_restart_supported() override { return restart_supported; }
  platform::ElevatedStart start_elevated(const std::string& exe, const std::vector<std::string>& args) override {
    std::vector<std::string> line{exe};
    line.insert(line.end(), args.begin(), args.end());
    {
      std::lock_guard<std::mutex> g(mu_);
      elevated_starts.push_back(line);
    }
    if (on_start && elevated_start.outcome == platform::ElevatedStart::Outcome::Started) on_start(args);
    return elevated_start;
  }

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
  class Offer : public platform::HandoffOffer {
   public:
    Offer(FakeInstance& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    const std::string& name() const override { return name_; }
    platform::HandoffResult wait(std::uint32_t pid, std::int64_t timeout_ms) override {
      std::lock_guard<std::mutex> g(owner_.mu_);
      owner_.handoff_waits.emplace_back(pid, timeout_ms);
      if (owner_.pending_[name_] > 0) return platform::HandoffResult::Confirmed;
      return owner_.handoff_default;
    }

   private:
    FakeInstance& owner_;
    std::string name_;
  };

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
