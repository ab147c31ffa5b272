#include "app/subsystems.h"

#include "cats/cats.h"
#include "app/settings_apply.h"
#include "mcp/mcp.h"
#include "obs/obs.h"

namespace mewrix::app {

std::string CatalogueCats::list_all_cats_json() { return cats::write_cat_list_json(cats::list_all_cats()); }
std::string CatalogueCats::normalize_cat_id(const std::string& text) { return cats::normalize_cat_id(text); }
bool CatalogueCats::is_known_cat_id(const std::string& text) { return cats::is_known_cat_id(text); }

void LoopbackMcp::run_mcp_server_thread(Flag mcp_enabled, std::uint16_t port,
                                        std::function<void(const std::string&)> relay) {
  App* app = &app_;
  mcp::run_mcp_server_thread(
      std::move(mcp_enabled), [app] { reload_and_apply_settings(*app); },
      [app, relay](mcp::AgentCompanionEvent e) {
        std::string text = mcp::emit_agent_event(app->shell(), std::move(e));
        if (relay) relay(text);
      },
      port, app->platform.peer_check);
}

std::string LoopbackMcp::get_agent_hooks_config(const AppState& state) { return mcp::get_agent_hooks_config(state); }

void ObsServerNoLiveWindow::sync_obs_server(bool enabled, std::uint16_t port) {
  obs::sync_obs_server(state_, enabled, port, peer_check_);
}
void ObsServerNoLiveWindow::shutdown_obs_server() { obs::shutdown_obs_server(); }
void ObsServerNoLiveWindow::relay_settings_to_obs(const std::string& p) { obs::relay_settings_to_obs(p); }
void ObsServerNoLiveWindow::relay_cats_to_obs(const std::string& p) { obs::relay_cats_to_obs(p); }
void ObsServerNoLiveWindow::relay_privacy_to_obs(const std::string& p) { obs::relay_privacy_to_obs(p); }
void ObsServerNoLiveWindow::relay_game_active_to_obs(const std::string& p) { obs::relay_game_active_to_obs(p); }
void ObsServerNoLiveWindow::relay_input_to_obs(const std::string& p) { obs::relay_input_to_obs(p); }
void ObsServerNoLiveWindow::relay_agent_event_to_obs(const std::string& p) { obs::relay_agent_event_to_obs(p); }

}  // namespace mewrix::app
