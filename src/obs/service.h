#pragma once
// What the application needs of the OBS server and the live-capture window.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/shell.h"

namespace mewrix::obs {

// The OBS browser-source server and the live-capture window.
class Obs {
 public:
  virtual ~Obs() = default;
  virtual void sync_obs_server(bool enabled, std::uint16_t port) = 0;
  virtual void shutdown_obs_server() = 0;
  virtual void sync_live_capture_window(bool enabled, const std::string& keyboard_layout) = 0;
  // Task: clears live capture in the settings, destroys the window "live", answers null.
  virtual void close_live_capture_window(platform::Invocation call) = 0;
  virtual void relay_settings_to_obs(const std::string& payload) = 0;
  virtual void relay_cats_to_obs(const std::string& payload) = 0;
  virtual void relay_privacy_to_obs(const std::string& payload) = 0;
  virtual void relay_game_active_to_obs(const std::string& payload) = 0;
  virtual void relay_input_to_obs(const std::string& payload) = 0;
  virtual void relay_agent_event_to_obs(const std::string& payload) = 0;
  // Whether the server the settings ask for listens (see obs_server_status_json),
  // and a call whenever that changes.
  virtual std::string obs_status_json() { return "null"; }
  virtual void set_obs_status_listener(std::function<void()>) {}
};

}  // namespace mewrix::obs
