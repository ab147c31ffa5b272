#pragma once
// The scriptable backend used by tests: in-memory shell with recorded events, and
// a virtual clock.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/shell.h"

namespace mewrix::fake {

struct EmittedEvent {
  std::string name;
  std::string payload;
};

class FakeShell : public platform::Shell {
 public:
  Status emit(std::string_view event, std::string payload) override;
  ListenerId listen(std::string event, Listener listener) override;
  void unlisten(ListenerId id) override;
  void run_on_main(std::function<void()> fn) override;

  // Every event delivered to the pages, in order.
  std::vector<EmittedEvent> events() const;
  std::vector<EmittedEvent> events_named(std::string_view name) const;
  void clear_events();
  // When set, emit fails with this text (delivery errors).
  void fail_emits(std::string error);

 private:
  mutable std::mutex mu_;
  std::vector<EmittedEvent> events_;
  std::map<ListenerId, std::pair<std::string, Listener>> listeners_;
  ListenerId next_id_ = 1;
  std::string fail_;
};

// Virtual time: sleeping advances the clock at once.
class FakeClock : public platform::Clock {
 public:
  explicit FakeClock(std::int64_t start_ms = 1'000'000, std::int64_t unix_start_ms = 1'800'000'000'000)
      : now_(start_ms), unix_offset_(unix_start_ms - start_ms) {}
  std::int64_t now_ms() override { return now_.load(); }
  std::int64_t unix_ms() override { return now_.load() + unix_offset_; }
  void sleep_ms(std::int64_t ms) override {
    if (ms > 0) now_ += ms;
    sleeps_ += 1;
  }
  void advance(std::int64_t ms) { now_ += ms; }
  std::uint64_t sleep_count() const { return sleeps_.load(); }

 private:
  std::atomic<std::int64_t> now_;
  std::int64_t unix_offset_;
  std::atomic<std::uint64_t> sleeps_{0};
};

}  // namespace mewrix::fake
