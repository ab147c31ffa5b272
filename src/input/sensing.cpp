#include "input/sensing.h"

#include <thread>

#include "input/consumer.h"
#include "input/demo.h"
#include "input/game.h"
#include "input/privacy.h"

namespace mewrix::input {

std::shared_ptr<InputChannel> publish_input_channel() {
  auto channel = std::make_shared<InputChannel>();
  set_input_event_sender(channel);
  return channel;
}

void spawn_input_consumer(std::shared_ptr<InputChannel> channel, const SensingServices& s) {
  std::thread([channel, s] { run_input_event_consumer(channel, *s.shell, *s.desktop, *s.clock); }).detach();
}

void spawn_input_hook_thread(const SensingServices& s) {
  std::thread([s] { run_input_hook_thread(*s.hooks); }).detach();
}

void spawn_privacy_guard(const SensingServices& s, core::Flag paused,
                         std::shared_ptr<core::Guarded<core::AppSettings>> settings) {
  std::thread([s, paused, settings] { run_privacy_guard(*s.shell, *s.clock, *s.accessibility, paused, settings); })
      .detach();
}

void spawn_game_detector(const SensingServices& s, core::Flag paused) {
  std::thread([s, paused] { run_game_detector(*s.shell, *s.clock, *s.desktop, *s.processes, paused); }).detach();
}

void spawn_cursor_watcher(const SensingServices& s, CursorCells cells) {
  std::thread([s, cells] { run_cursor_watcher(*s.shell, *s.clock, *s.desktop, *s.processes, cells); }).detach();
}

bool spawn_demo_burst_if_requested(const std::vector<std::string>& args, const SensingServices& s) {
  if (!demo_requested(args)) return false;
  std::thread([s] { run_input_demo_burst(*s.shell, *s.clock); }).detach();
  return true;
}

void start_sensing(const SensingServices& s, const std::shared_ptr<core::AppState>& state,
                   const std::vector<std::string>& args) {
  auto channel = publish_input_channel();
  spawn_input_consumer(channel, s);
  spawn_input_hook_thread(s);
  spawn_privacy_guard(s, state->paused, state->settings);
  spawn_game_detector(s, state->paused);
  spawn_cursor_watcher(s, CursorCells{state->paused, state->settings, state->menu_open, state->tail_picker_bounds,
                                      state->dragging, state->update_banner_open, state->peek_edge});
  spawn_demo_burst_if_requested(args, s);
}

}  // namespace mewrix::input
