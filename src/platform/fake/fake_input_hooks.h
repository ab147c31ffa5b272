#pragma once
// Hooks fed by the test: records pushed here are delivered by pump() in order;
// controls end a pump as they would on the hook thread.
#include <condition_variable>
#include <cstdint>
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
  // The desktop's window stack or focus changed, as a real backend reports it.
  void push_desktop_change();
  // Wakes the pump as a real backend's wait running out would (after the test
  // has moved its virtual clock on): the sink's timer runs.
  void wake();
  // Waits until everything pushed so far has been pumped.
  void drain();
  // What the sink's timer asked for when the pump last went to wait (-1: no wait limit).
  std::int64_t last_timer_wait_ms() const;
  bool fail_open = false;
  int installs = 0;

 private:
  struct Wake {};
  struct DesktopChange {};
  using Item = std::variant<platform::RawKeyRecord, platform::RawMouseRecord, Control, Wake, DesktopChange>;
  void push(Item item);
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Item> items_;
  bool keyboard_ = false, mouse_ = false;
  bool busy_ = false;
  std::int64_t last_timer_wait_ms_ = -1;
};

}  // namespace mewrix::fake
