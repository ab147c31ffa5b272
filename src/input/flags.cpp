#include "input/flags.h"

#include "input/hooks.h"

namespace mewrix::input {

std::atomic<bool> HOOKS_PAUSED{false};
std::atomic<bool> HOOK_THREAD_READY{false};
std::atomic<bool> LEFT_BUTTON_DOWN{false};
std::atomic<bool> ALT_HELD{false};
std::atomic<bool> PRIVACY_ACTIVE{false};
std::atomic<bool> GAME_ACTIVE{false};
std::atomic<bool> NATIVE_DRAG_ACTIVE{false};

namespace detail {
std::atomic<platform::InputHooks*> HOOK_BACKEND{nullptr};
}

void set_input_hooks_paused(bool paused) {
  HOOKS_PAUSED.exchange(paused);
  if (paused) {
    ALT_HELD.store(false, std::memory_order_relaxed);
    LEFT_BUTTON_DOWN.store(false, std::memory_order_relaxed);
  }
  if (HOOK_THREAD_READY.load()) {
    if (auto* hooks = detail::HOOK_BACKEND.load())
      hooks->post(paused ? platform::InputHooks::Control::Pause : platform::InputHooks::Control::Resume);
  }
}

bool get_game_active() { return GAME_ACTIVE.load(std::memory_order_relaxed); }

}  // namespace mewrix::input
