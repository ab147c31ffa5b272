#include "input/sensing.h"

#include "input/consumer.h"
#include "input/demo.h"
#include "input/flags.h"
#include "input/game.h"
#include "input/privacy.h"

namespace mewrix::input {

std::shared_ptr<InputChannel> publish_input_channel() {
  set_input_event_sender(std::make_shared<InputChannel>());
  return input_event_channel();  // the first one published, should this be a second call
}

SensingInput::SensingInput(SensingServices services, std::shared_ptr<state::AppState> state, std::vector<std::string>)
    : s_(services), state_(std::move(state)) {}

void SensingInput::publish_input_channel() {
  if (!channel_) channel_ = input::publish_input_channel();
}

void SensingInput::run_hook_thread(InputRelay relay) {
  publish_input_channel();
  InputConsumer consumer(*s_.shell, *s_.desktop, *s_.clock, *s_.flags, std::move(relay));
  run_input_hook_thread(*s_.hooks, *s_.clock, *s_.flags, &consumer);
}

void SensingInput::run_privacy_guard(state::Flag paused) {
  input::run_privacy_guard(*s_.shell, *s_.clock, *s_.accessibility, *s_.flags, std::move(paused), state_->settings);
}

void SensingInput::run_game_detection(state::Flag paused) {
  run_game_detector(*s_.shell, *s_.clock, *s_.desktop, *s_.processes, *s_.flags, std::move(paused));
}

void SensingInput::run_cursor_watcher(state::Flag paused) {
  input::run_cursor_watcher(
      *s_.shell, *s_.clock, *s_.desktop, *s_.processes, *s_.flags,
      CursorCells{std::move(paused), state_->settings, state_->menu_open, state_->tail_picker_bounds, state_->dragging,
                  state_->update_banner_open, state_->peek_edge});
}

void SensingInput::run_demo_burst() { run_input_demo_burst(*s_.shell, *s_.clock); }

bool SensingInput::game_active() { return s_.flags->game_active.load(std::memory_order_relaxed); }

void SensingInput::set_window_click_through(bool on) {
  if (auto pet = s_.desktop->find_own_window(kPetWindowTitle)) s_.desktop->set_click_through(pet, on);
}

}  // namespace mewrix::input
