#pragma once
// What can have changed on the desktop: the hook thread tells of every key,
// button and pointer record it sees and of changes to the window stack and the
// focus, and the accessibility layer of focus events. Threads that follow the
// pointer and the focus sleep on it while nothing happens, instead of looking
// again and again.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/clock.h"

namespace mewrix::input {

class Activity {
 public:
  // Any thread: something happened. Cheap while nobody waits.
  void poke();
  // How many pokes so far.
  std::uint64_t count() const;
  // Waits until the count passes `seen` or `timeout_ms` have gone by; answers the
  // count then.
  std::uint64_t wait(std::uint64_t seen, std::int64_t timeout_ms);

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::uint64_t count_ = 0;
  int waiting_ = 0;
};

// The sleeps of a thread that ticks at its periods while things happen and rests
// once they settled: at rest it waits for activity, looking again after a rest
// period for what no event reports.
class RestingPace {
 public:
  enum class Woken { Period, Activity, Rested };

  // Without `activity` every sleep is a period on the clock.
  RestingPace(Activity* activity, platform::Clock& clock);
  // Sleeps before the next tick: `period_ms` on the clock while not `settled`;
  // once settled, until activity is reported or `rest_ms` passed. Answers
  // Activity whenever activity was reported since the last call.
  Woken sleep(std::int64_t period_ms, bool settled, std::int64_t rest_ms);

 private:
  Activity* activity_;
  platform::Clock& clock_;
  std::uint64_t seen_ = 0;
};

// The privacy guard's checks as the input consumer waits for them. A resting
// guard looks at the focus again only once something wakes it, a key included,
// so the consumer holds a key that came while the guard rested until the guard's
// first check after it: the first key typed into a password field that took the
// focus with nothing heard is hidden like the rest. While the guard ticks at its
// period nobody waits.
class PrivacyChecks {
 public:
  // The guard: it rests from now on.
  void resting();
  // The guard: it woke from its rest; its next check is the first after it.
  void woke();
  // The guard: a check is done.
  void checked();
  // The consumer, for a key: while the guard rests or has not finished its first
  // check after waking, waits for that check, at most `timeout_ms`. False only
  // when it gave up waiting.
  bool await(std::int64_t timeout_ms);
  // Whether the guard rests now.
  bool guard_resting() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool resting_ = false;
  bool first_check_due_ = false;
};

}  // namespace mewrix::input
