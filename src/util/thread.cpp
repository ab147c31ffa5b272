#include "util/thread.h"

#include <memory>
#include <system_error>
#include <utility>

namespace mewrix::util {

namespace {

struct Start {
  ThreadName name;
  void* body;
  void (*run)(void*);
};

void* run_started(void* arg) {
  const Start start = *static_cast<Start*>(arg);
  delete static_cast<Start*>(arg);
  pthread_setname_np(pthread_self(), start.name.c_str());
  start.run(start.body);
  return nullptr;
}

}  // namespace

void Thread::start(ThreadName name, void* body, void (*run)(void*), ThreadOptions options) {
  auto start = std::make_unique<Start>(Start{name, body, run});
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (options.stack_bytes) pthread_attr_setstacksize(&attr, options.stack_bytes);
  const int rc = pthread_create(&handle_, &attr, run_started, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_create");
  start.release();
  started_ = running_ = true;
}

Thread::Thread(Thread&& other) noexcept
    : handle_(other.handle_),
      started_(std::exchange(other.started_, false)),
      running_(std::exchange(other.running_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    detach();
    handle_ = other.handle_;
    started_ = std::exchange(other.started_, false);
    running_ = std::exchange(other.running_, false);
  }
  return *this;
}

Thread::~Thread() { detach(); }

void Thread::join() {
  if (!running_) return;
  // Marked joined only once the thread has ended: until then it may still ask
  // whether it is the current one.
  pthread_join(handle_, nullptr);
  running_ = false;
}

void Thread::detach() {
  if (!running_) return;
  running_ = false;
  pthread_detach(handle_);
}

}  // namespace mewrix::util
