#pragma once
// What the application needs of input and environment sensing.
#include <string>

#include "input/events.h"
#include "input/flags.h"
#include "state/app_state.h"

namespace mewrix::input {

// Global input, privacy guard, game detection, cursor watcher, demo burst.
class Input {
 public:
  virtual ~Input() = default;
  virtual void publish_input_channel() = 0;
  // Thread bodies, each run on its own detached thread by the setup step.
  // The hook thread turns hooked input into the pages' input events, and hands
  // each of them to `relay` too (the demo burst does not).
  virtual void run_hook_thread(InputRelay relay) = 0;
  virtual void run_privacy_guard(state::Flag paused) = 0;
  virtual void run_game_detection(state::Flag paused) = 0;
  virtual void run_cursor_watcher(state::Flag paused) = 0;
  virtual void run_demo_burst() = 0;
  virtual bool game_active() = 0;
  // Removes (true) or restores (false) the global hooks; any thread.
  virtual void set_hooks_paused(bool paused) = 0;
  // Where a press the cursor watcher sees on the pet becomes a drag.
  virtual void set_native_drag_starter(NativeDragStarter starter) = 0;
  virtual void set_window_click_through(bool on) = 0;
};

}  // namespace mewrix::input
