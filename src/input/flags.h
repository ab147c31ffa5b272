#pragma once
// What the input threads share with each other and with the pet window: one
// object per run, made by the composition root and passed by reference to every
// part that reads or writes it. The flags are atomic and lock-free; no reader
// relies on an ordering between two of them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "input/activity.h"
#include "platform/desktop.h"
#include "platform/input_hooks.h"

namespace mewrix::input {

// Where the cursor watcher starts window drags (the pet window's drag loop).
using NativeDragStarter = std::function<void(platform::Point press)>;

// The layered pet window, while the pet is drawn by one: the cursor watcher reads
// its place from it, tells it whether the pointer is over the pet, and hands the
// click-through state to it instead of setting it on a window itself. It starts
// no drags there (the layered window does on its own press).
struct LayeredPetHooks {
  std::function<platform::WindowId()> window;
  std::function<void(bool)> hover;
  std::function<void(bool)> set_click_through;
  std::function<bool()> click_through;
};

class InputFlags {
 public:
  // The hooks are to be absent; the consumer releases everything it holds.
  std::atomic<bool> hooks_paused{false};
  // The hook thread runs and takes control messages.
  std::atomic<bool> hook_thread_ready{false};
  // The primary mouse button is held, as the mouse hook last saw it.
  std::atomic<bool> left_button_down{false};
  // Alt is held, as the input consumer last saw it.
  std::atomic<bool> alt_held{false};
  // A password field has the focus (privacy guard only).
  std::atomic<bool> privacy_active{false};
  // A game is being played (game detection only).
  std::atomic<bool> game_active{false};
  // A native window drag runs (written by the drag loop).
  std::atomic<bool> native_drag_active{false};
  // Told of everything after which the cursor watcher must look again: pointer
  // and button records, Alt, and desktop changes (the hook thread), and every
  // change the program makes to the pet window's place, size, shape or hit area.
  // Other keys leave it asleep: the watcher reads no key but Alt.
  Activity activity;
  // Told of everything after which the focus may have moved, for the privacy
  // guard: every input record and desktop change (the hook thread) and the
  // accessibility layer's focus events.
  Activity focus_activity;
  // The privacy guard's checks, which a key waits for while the guard rests.
  PrivacyChecks privacy_checks;

  // Removes (true) or restores (false) the global hooks. Pausing also clears
  // alt_held and left_button_down at once. Callable from any thread, also before
  // the hook thread runs.
  void set_hooks_paused(bool paused);
  // The hook thread's backend while it runs (null once it ended), which takes the
  // pause and resume requests.
  void set_hook_backend(platform::InputHooks* hooks) { hook_backend_.store(hooks); }

  void set_native_drag_starter(NativeDragStarter starter);
  NativeDragStarter native_drag_starter() const;
  // Hooks without a window take the layered window away again.
  void set_layered_pet_hooks(LayeredPetHooks hooks);
  std::optional<LayeredPetHooks> layered_pet_hooks() const;

 private:
  std::atomic<platform::InputHooks*> hook_backend_{nullptr};
  mutable std::mutex links_mu_;
  NativeDragStarter drag_starter_;
  std::optional<LayeredPetHooks> layered_;
};

}  // namespace mewrix::input
