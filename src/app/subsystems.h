#pragma once
// The core's interfaces backed by the subsystems that exist: the pet catalogue,
// the MCP server, and the OBS server with the live-capture window.
#include <memory>

#include "app/app.h"
#include "obs/live_window.h"

namespace mewrix::app {

// The catalogue as the pet reads it; a cats.json found damaged or kept aside on
// the way is told in the pet's notices.
class CatalogueCats : public cats::Cats {
 public:
  explicit CatalogueCats(std::shared_ptr<state::Notices> notices) : notices_(std::move(notices)) {}
  std::string list_all_cats_json() override;
  std::string normalize_cat_id(const std::string& text) override;
  bool is_known_cat_id(const std::string& text) override;

 private:
  void tell_pet();
  std::shared_ptr<state::Notices> notices_;
};

// The MCP server of this process: a tool's settings change runs the reload, its
// companion events go to the pages.
class LoopbackMcp : public mcp::Mcp {
 public:
  explicit LoopbackMcp(App& app) : app_(app) {}
  void run_mcp_server_thread(Flag mcp_enabled, std::uint16_t port,
                             std::function<void(const std::string&)> relay) override;
  std::string get_agent_hooks_config(const AppState& state) override;

 private:
  App& app_;
};

// The OBS browser-source server and the live-capture window. The window's end
// and a failed build bring the pet back through the application's hide rule.
class LoopbackObs : public obs::Obs {
 public:
  explicit LoopbackObs(App& app);
  ~LoopbackObs() override;
  void sync_obs_server(bool enabled, std::uint16_t port) override;
  void shutdown_obs_server() override;
  void sync_live_capture_window(bool enabled, const std::string& keyboard_layout) override;
  void close_live_capture_window(platform::Invocation call) override;
  void relay_settings_to_obs(const std::string& payload) override;
  void relay_cats_to_obs(const std::string& payload) override;
  void relay_privacy_to_obs(const std::string& payload) override;
  void relay_game_active_to_obs(const std::string& payload) override;
  void relay_input_to_obs(const std::string& payload) override;
  void relay_agent_event_to_obs(const std::string& payload) override;
  std::string obs_status_json() override;
  void set_obs_status_listener(std::function<void()> listener) override;

 private:
  App& app_;
  std::unique_ptr<obs::LiveWindow> live_;
};

}  // namespace mewrix::app
