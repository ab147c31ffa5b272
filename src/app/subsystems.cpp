#include "app/subsystems.h"

#include "app/settings_apply.h"
#include "cats/cats.h"
#include "mcp/mcp.h"
#include "obs/obs.h"
#include "petwindow/petwindow.h"

namespace mewrix::app {

std::string CatalogueCats::list_all_cats_json() {
  std::string json = cats::write_cat_list_json(cats::list_all_cats());
  tell_pet();
  return json;
}
std::string CatalogueCats::normalize_cat_id(const std::string& text) { return cats::normalize_cat_id(text); }
bool CatalogueCats::is_known_cat_id(const std::string& text) {
  bool known = cats::is_known_cat_id(text);
  tell_pet();
  return known;
}
// The store keeps its message until taken: a read by an MCP tool of this process
// is told at the pet's next read.
void CatalogueCats::tell_pet() {
  if (auto notice = cats::take_cats_notice()) notices_->post(*notice);
}

void LoopbackMcp::run_mcp_server_thread(Flag mcp_enabled, std::uint16_t port,
                                        std::function<void(const std::string&)> relay) {
  App* app = &app_;
  mcp::ToolContext tools;
  tools.on_settings_changed = [app] { reload_and_apply_settings(*app); };
  tools.on_agent_event = [app, relay](mcp::AgentCompanionEvent e) {
    std::string text = mcp::emit_agent_event(app->shell(), std::move(e));
    if (relay) relay(text);
  };
  // The tools change the same start-with-the-system entry as the pet's menu.
  platform::Autostart* autostart = app->platform.autostart;
  if (autostart) tools.autostart = [autostart](bool enabled) { return autostart->set_enabled(enabled); };
  mcp::run_mcp_server_thread(std::move(mcp_enabled), std::move(tools), port, app->platform.peer_check);
}

std::string LoopbackMcp::get_agent_hooks_config(const AppState& state) { return mcp::get_agent_hooks_config(state); }

LoopbackObs::LoopbackObs(App& app) : app_(app) {
  App* a = &app;
  obs::LiveWindowHost host;
  host.window_size = [a](const std::string& layout) {
    return petwindow::pet_window_size(layout, 1.0, a->services.pet->win7_layered_mode());
  };
  // Switching live capture off is a settings change, applied like any other;
  // the window's opening hides the pet once it is up.
  host.live_window_opened = [a](const AppSettings& now) {
    if (state::pet_hidden(now) && !a->state->paused->load()) a->services.pet->set_pet_visible(false);
  };
  host.start_thread = [](std::function<void()> body) { thread_starter()("live-builder", std::move(body)); };
  live_ = std::make_unique<obs::LiveWindow>(app.shell(), app.state, std::move(host));
}
LoopbackObs::~LoopbackObs() = default;

void LoopbackObs::sync_obs_server(bool enabled, std::uint16_t port) {
  obs::sync_obs_server(app_.state, enabled, port, app_.platform.peer_check);
}
void LoopbackObs::shutdown_obs_server() { obs::shutdown_obs_server(); }
void LoopbackObs::sync_live_capture_window(bool enabled, const std::string& layout) { live_->sync(enabled, layout); }
void LoopbackObs::close_live_capture_window(platform::Invocation call) { live_->close_command(std::move(call)); }
void LoopbackObs::relay_settings_to_obs(const std::string& p) { obs::relay_settings_to_obs(p); }
void LoopbackObs::relay_cats_to_obs(const std::string& p) { obs::relay_cats_to_obs(p); }
void LoopbackObs::relay_privacy_to_obs(const std::string& p) { obs::relay_privacy_to_obs(p); }
void LoopbackObs::relay_game_active_to_obs(const std::string& p) { obs::relay_game_active_to_obs(p); }
void LoopbackObs::relay_input_to_obs(const std::string& p) { obs::relay_input_to_obs(p); }
void LoopbackObs::relay_agent_event_to_obs(const std::string& p) { obs::relay_agent_event_to_obs(p); }
std::string LoopbackObs::obs_status_json() { return obs::obs_server_status_json(); }
void LoopbackObs::set_obs_status_listener(std::function<void()> l) { obs::set_obs_status_listener(std::move(l)); }

}  // namespace mewrix::app
