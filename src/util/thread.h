#pragma once
// The one way the program starts a thread of its own. Every thread gets a name
// the system shows beside its figures (top -H, /proc/<pid>/task/<tid>/comm), so
// a reading of per-thread CPU or wake-ups says whose thread it is.
#include <pthread.h>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace mewrix::util {

// A thread's name: a literal of at most 15 bytes (the kernel keeps 16 with the
// terminating zero), checked where it is written.
class ThreadName {
 public:
  template <std::size_t N>
  requires(N >= 2 && N <= 16) consteval ThreadName(const char (&text)[N])
      : text_(text) {}  // NOLINT: implicit by design
  const char* c_str() const { return text_; }

 private:
  const char* text_;
};

struct ThreadOptions {
  // Stack size in bytes; 0 keeps the C library's default.
  std::size_t stack_bytes = 0;
};

// A named thread running `body`. Join or detach it before it is dropped; one
// dropped while still joinable is detached (the body runs on to its end).
class Thread {
 public:
  Thread() = default;
  // Starts the thread running `body` (any callable, also one that can only be
  // moved); throws std::system_error when the system refuses a thread.
  template <class F>
  Thread(ThreadName name, F&& body, ThreadOptions options = {}) {
    using Fn = std::decay_t<F>;
    auto fn = std::make_unique<Fn>(std::forward<F>(body));
    start(
        name, fn.get(), [](void* p) { std::unique_ptr<Fn>(static_cast<Fn*>(p))->operator()(); }, options);
    fn.release();
  }
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  bool joinable() const { return running_; }
  // Whether the caller runs on this thread (also while another thread joins it).
  bool is_current() const { return started_ && pthread_equal(handle_, pthread_self()); }
  void join();
  void detach();

 private:
  // Runs `run(body)` on a new named thread, which then owns `body`.
  void start(ThreadName name, void* body, void (*run)(void*), ThreadOptions options);

  pthread_t handle_{};
  bool started_ = false;  // handle_ names a thread this object started
  bool running_ = false;  // ... which is neither joined nor detached yet
};

// Starts a named thread that nobody joins; throws std::system_error as above.
template <class F>
void start_detached(ThreadName name, F&& body, ThreadOptions options = {}) {
  Thread(name, std::forward<F>(body), options).detach();
}

}  // namespace mewrix::util
