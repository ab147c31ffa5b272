#pragma once
// The input subsystem's sensing threads as the application runs them: each thread
// body below runs on a thread of its own, started by the setup step, for the life
// of the process; the services must live as long.
#include <memory>
#include <string>
#include <vector>

#include "input/cursor.h"
#include "input/hooks.h"
#include "input/service.h"
#include "platform/accessibility.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/input_hooks.h"
#include "platform/native.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "state/app_state.h"

namespace mewrix::input {

struct SensingServices {
  platform::Shell* shell = nullptr;
  platform::Clock* clock = nullptr;
  platform::Desktop* desktop = nullptr;
  platform::Processes* processes = nullptr;
  platform::Accessibility* accessibility = nullptr;
  platform::InputHooks* hooks = nullptr;
  // Shared with the pet window; outlives the threads.
  InputFlags* flags = nullptr;
};

// The sensing services of the platform bundle of this run.
SensingServices sensing_services(platform::Shell& shell, platform::NativeBackend& backend);

// Creates the input channel and publishes its sending end (first call wins);
// returns the published channel, whose receiving end goes to the consumer.
std::shared_ptr<InputChannel> publish_input_channel();

// The input subsystem as the application core sees it: the setup step publishes
// the channel and runs each thread body on a thread of its own.
class SensingInput final : public Input {
 public:
  SensingInput(SensingServices services, std::shared_ptr<state::AppState> state, std::vector<std::string> args = {});

  void publish_input_channel() override;
  void run_hook_thread(InputRelay relay) override;
  void run_privacy_guard(state::Flag paused) override;
  void run_game_detection(state::Flag paused) override;
  void run_cursor_watcher(state::Flag paused) override;
  void run_demo_burst() override;
  bool game_active() override;
  void set_hooks_paused(bool paused) override { s_.flags->set_hooks_paused(paused); }
  void set_native_drag_starter(NativeDragStarter starter) override {
    s_.flags->set_native_drag_starter(std::move(starter));
  }
  // Click-through of the pet window, applied at once on the calling thread.
  void set_window_click_through(bool on) override;

 private:
  SensingServices s_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<InputChannel> channel_;
};

}  // namespace mewrix::input
