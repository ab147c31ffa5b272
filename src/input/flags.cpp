#include "input/flags.h"

namespace mewrix::input {

void InputFlags::set_hooks_paused(bool paused) {
  hooks_paused.exchange(paused);
  if (paused) {
    alt_held.store(false, std::memory_order_relaxed);
    left_button_down.store(false, std::memory_order_relaxed);
  }
  if (hook_thread_ready.load()) {
    if (auto* hooks = hook_backend_.load())
      hooks->post(paused ? platform::InputHooks::Control::Pause : platform::InputHooks::Control::Resume);
  }
}

void InputFlags::set_native_drag_starter(NativeDragStarter starter) {
  std::lock_guard<std::mutex> g(links_mu_);
  drag_starter_ = std::move(starter);
}

NativeDragStarter InputFlags::native_drag_starter() const {
  std::lock_guard<std::mutex> g(links_mu_);
  return drag_starter_;
}

void InputFlags::set_layered_pet_hooks(LayeredPetHooks hooks) {
  std::lock_guard<std::mutex> g(links_mu_);
  if (hooks.window) layered_ = std::move(hooks);
  else layered_.reset();
}

std::optional<LayeredPetHooks> InputFlags::layered_pet_hooks() const {
  std::lock_guard<std::mutex> g(links_mu_);
  return layered_;
}

}  // namespace mewrix::input
