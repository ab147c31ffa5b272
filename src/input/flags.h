#pragma once
// Process-wide flags of input sensing. Atomic, lock-free; no reader relies on an
// ordering between two of them.
#include <atomic>
#include <cstdint>

namespace mewrix::input {

// The hooks are to be absent; the consumer releases everything it holds.
extern std::atomic<bool> HOOKS_PAUSED;
// The hook thread runs and takes control messages.
extern std::atomic<bool> HOOK_THREAD_READY;
// The primary mouse button is held, as the mouse hook last saw it.
extern std::atomic<bool> LEFT_BUTTON_DOWN;
// Alt is held, as the input consumer last saw it.
extern std::atomic<bool> ALT_HELD;
// A password field has the focus (privacy guard only).
extern std::atomic<bool> PRIVACY_ACTIVE;
// A game is being played (game detection only).
extern std::atomic<bool> GAME_ACTIVE;
// A native window drag runs (written by the drag loop).
extern std::atomic<bool> NATIVE_DRAG_ACTIVE;

// Removes (true) or restores (false) the global hooks. Pausing also clears
// ALT_HELD and LEFT_BUTTON_DOWN at once. Callable from any thread, also before
// the hook thread runs.
void set_input_hooks_paused(bool paused);

// The command `get_game_active`.
bool get_game_active();

}  // namespace mewrix::input
