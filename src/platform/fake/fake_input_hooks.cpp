#include "platform/fake/fake_input_hooks.h"

namespace mewrix::fake {

bool FakeInputHooks::open() { return !fail_open; }
bool FakeInputHooks::install_keyboard() {
  std::lock_guard<std::mutex> g(mu_);
  if (!keyboard_) ++installs;
  keyboard_ = true;
  return true;
}
void FakeInputHooks::remove_keyboard() {
  std::lock_guard<std::mutex> g(mu_);
  keyboard_ = false;
}
bool FakeInputHooks::install_mouse() {
  std::lock_guard<std::mutex> g(mu_);
  if (!mouse_) ++installs;
  mouse_ = true;
  return true;
}
void FakeInputHooks::remove_mouse() {
  std::lock_guard<std::mutex> g(mu_);
  mouse_ = false;
}
bool FakeInputHooks::keyboard_installed() const {
  std::lock_guard<std::mutex> g(mu_);
  return keyboard_;
}
bool FakeInputHooks::mouse_installed() const {
  std::lock_guard<std::mutex> g(mu_);
  return mouse_;
}

platform::InputHooks::Control FakeInputHooks::pump(platform::HookSink& sink) {
  std::unique_lock<std::mutex> lk(mu_);
  // Back in the pump: the hook thread has finished acting on the last control.
  busy_ = false;
  cv_.notify_all();
  for (;;) {
    last_timer_wait_ms_ = sink.timer_due_in_ms();
    cv_.wait(lk, [&] { return !items_.empty(); });
    Item item = items_.front();
    items_.pop_front();
    if (auto* c = std::get_if<Control>(&item)) {
      busy_ = *c != Control::Quit;
      return *c;
    }
    // Only installed hooks see records, as with real hooks.
    bool kb = keyboard_, ms = mouse_;
    busy_ = true;
    lk.unlock();
    if (auto* k = std::get_if<platform::RawKeyRecord>(&item)) {
      if (kb) sink.keyboard(*k);
    } else if (auto* m = std::get_if<platform::RawMouseRecord>(&item)) {
      if (ms) sink.mouse(*m);
    } else if (std::holds_alternative<DesktopChange>(item)) {
      sink.desktop_changed();
    }
    sink.timer();
    lk.lock();
    busy_ = false;
    cv_.notify_all();
  }
}

void FakeInputHooks::push(Item item) {
  {
    std::lock_guard<std::mutex> g(mu_);
    items_.push_back(std::move(item));
  }
  cv_.notify_all();
}
bool FakeInputHooks::post(Control control) {
  push(control);
  return true;
}
void FakeInputHooks::push_key(const platform::RawKeyRecord& r) { push(r); }
void FakeInputHooks::push_mouse(const platform::RawMouseRecord& r) { push(r); }
void FakeInputHooks::push_desktop_change() { push(DesktopChange{}); }
void FakeInputHooks::wake() { push(Wake{}); }
std::int64_t FakeInputHooks::last_timer_wait_ms() const {
  std::lock_guard<std::mutex> g(mu_);
  return last_timer_wait_ms_;
}
void FakeInputHooks::drain() {
  std::unique_lock<std::mutex> lk(mu_);
  cv_.wait(lk, [&] { return items_.empty() && !busy_; });
}

}  // namespace mewrix::fake
