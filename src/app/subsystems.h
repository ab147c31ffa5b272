#pragma once
// The core's interfaces backed by the subsystems that exist: the pet catalogue,
// the MCP server and the OBS server.
#include "app/app.h"

namespace mewrix::app {

class CatalogueCats : public cats::Cats {
 public:
  std::string list_all_cats_json() override;
  std::string normalize_cat_id(const std::string& text) override;
  bool is_known_cat_id(const std::string& text) override;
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

// The OBS browser-source server. The live-capture window is not built yet: its
// operations do nothing (closing it still answers the page).
class ObsServerNoLiveWindow : public obs::Obs {
 public:
  ObsServerNoLiveWindow(std::shared_ptr<AppState> state, platform::PeerCheck* peer_check)
      : state_(std::move(state)), peer_check_(peer_check) {}
  void sync_obs_server(bool enabled, std::uint16_t port) override;
  void shutdown_obs_server() override;
  void sync_live_capture_window(bool, const std::string&) override {}
  void close_live_capture_window(platform::Invocation call) override { call.reply->ok("null"); }
  void relay_settings_to_obs(const std::string& payload) override;
  void relay_cats_to_obs(const std::string& payload) override;
  void relay_privacy_to_obs(const std::string& payload) override;
  void relay_game_active_to_obs(const std::string& payload) override;
  void relay_input_to_obs(const std::string& payload) override;
  void relay_agent_event_to_obs(const std::string& payload) override;

 private:
  std::shared_ptr<AppState> state_;
  platform::PeerCheck* peer_check_;
};

}  // namespace mewrix::app
