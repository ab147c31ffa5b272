#pragma once
// Hooks fed by the test: records pushed here are delivered by pump() in order;
// controls end a pump as they would on the hook thread.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <variant>

#include "platform/input_hooks.h"

namespace mewrix::fake {

class FakeInputHooks : public platform::InputHooks {
 public:
  bool open() override;
  bool install_keyboard() override;
  void remove_keyboard() override;
  bool install_mouse() override;
  void remove_mouse() override;
  bool keyboard_installed() const override;
  bool mouse_installed() const override;
  Control pump(platform::HookSink& sink) override;
  bool post(Control control) override;

  // Test side.
  void push_key(const platform::RawKeyRecord& r);
  void push_mouse(const platform::RawMouseRecord& r);
  // Waits until everything pushed so far has been pumped.
  void drain();
  bool fail_open = false;
  int installs = 0;

 private:
  using Item = std::variant<platform::RawKeyRecord, platform::RawMouseRecord, Control>;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Item> items_;
  bool keyboard_ = false, mouse_ = false;
  bool busy_ = false;
};

}  // namespace mewrix::fake
