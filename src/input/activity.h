#pragma once
// What can have changed on the desktop: the hook thread tells of every key,
// button and pointer record it sees and of changes to the window stack and the
// focus. Threads that follow the pointer and the focus sleep on it while nothing
// happens, instead of looking again and again.
#include <condition_variable>
#include <cstdint>
#include <mutex>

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

}  // namespace mewrix::input
