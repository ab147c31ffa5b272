#include "app/setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/exit.h"
#include "app/settings_apply.h"
#include "app/watcher.h"
#include "petwindow/petwindow.h"

namespace mewrix::app {

namespace {

// Everything the OBS streams carry passes through this table. Page events are
// taken from the shell as they are emitted; real input and agent events come from
// the threads that make them, so the demo burst (pages only) stays off the streams.
enum class RelaySource { PageEvent, InputConsumer, McpServer };
struct ObsRelay {
  RelaySource source;
  const char* event;
  void (obs::Obs::*relay)(const std::string&);
};
constexpr ObsRelay kObsRelays[] = {
    {RelaySource::PageEvent, "mewrix-settings", &obs::Obs::relay_settings_to_obs},
    {RelaySource::PageEvent, "mewrix-cats", &obs::Obs::relay_cats_to_obs},
    {RelaySource::PageEvent, "mewrix-privacy", &obs::Obs::relay_privacy_to_obs},
    {RelaySource::PageEvent, "mewrix-game-active", &obs::Obs::relay_game_active_to_obs},
    {RelaySource::InputConsumer, "mewrix-input", &obs::Obs::relay_input_to_obs},
    {RelaySource::McpServer, "mewrix-agent-event", &obs::Obs::relay_agent_event_to_obs},
};

std::function<void(const std::string&)> relay_of(const ObsRelay& r, obs::Obs* obs) {
  return [obs, fn = r.relay](const std::string& p) { (obs->*fn)(p); };
}

// The relay of a thread-fed stream (one entry each).
std::function<void(const std::string&)> relay_from(RelaySource source, obs::Obs* obs) {
  if (!obs) return {};
  for (const ObsRelay& r : kObsRelays)
    if (r.source == source) return relay_of(r, obs);
  return {};
}

void place_on_start(App& app, const AppSettings& s) {
  platform::Shell& sh = app.shell();
  if (!sh.has_window("main")) return;
  const bool layered = app.services.pet->win7_layered_mode();
  platform::Size logical = petwindow::pet_window_size(s.keyboardLayout, s.scale, layered);
  (void)sh.set_window_size("main", logical, false);
  platform::Size outer =
      sh.window_outer_size("main").value_or(pet_window_base_size(default_app_settings().keyboardLayout));
  (void)sh.window_scale_factor("main");

  platform::Point pos;
  if (s.x && s.y) {
    pos = {*s.x, *s.y};
    // The place kept is the corner of the window as it was, which may have had
    // another size (another scale, or the smaller window drawn where a compositor
    // runs): this one could start off the screen, and a window nobody sees is
    // not dragged back. The whole window starts on the screen.
    if (auto vs = app.platform.desktop ? app.platform.desktop->virtual_screen() : std::nullopt;
        vs && vs->width() > 0 && vs->height() > 0) {
      const double f = sh.window_scale_factor("main").value_or(1.0);
      const int w = int(std::lround(logical.width * f)), h = int(std::lround(logical.height * f));
      pos.x = std::clamp(pos.x, vs->left, std::max(vs->left, vs->right - w));
      pos.y = std::clamp(pos.y, vs->top, std::max(vs->top, vs->bottom - h));
    }
  } else {
    platform::Size screen = sh.primary_screen_size().value_or(platform::Size{0, 0});
    pos = {screen.width - outer.width - 28, screen.height - outer.height - 68};
    if (pos.x < 21) pos.x = 20;
    if (pos.y < 21) pos.y = 20;
  }
  std::optional<platform::Size> size;
  if (!s.x || !s.y || s.windowsDisplayId) {
    auto displays = app.services.pet->list_displays();
    if (auto p = petwindow::display_position_for(displays, s.windowsDisplayId, s, layered)) {
      pos = {p->x, p->y};
      size = platform::Size{p->width, p->height};
    }
  }
  (void)sh.set_always_on_top("main", s.alwaysOnTop);
  (void)sh.set_window_position("main", pos);
  if (size) (void)sh.set_window_size("main", *size, true);
}

// The pet drawn by the layered window, made at the pet's place. A window that cannot be made leaves the pet in its web
// view, as where a compositor runs, and says why.
void start_layered_path(App& app, const AppSettings& s) {
  petwindow::PetWindow* pet = app.services.pet;
  if (auto st = pet->start_layered_window(); !st) {
    std::fprintf(stderr, "[mewrix] layered window: %s; the pet stays in its own window\n", st.error().c_str());
    pet->abandon_win7_layered_mode();
    // The web view now shows the pet itself, see-through: its page is composited
    // again, since the engine's software painting leaves old pixels where a
    // see-through page turns transparent.
    (void)app.shell().set_window_composited("main", true);
    place_on_start(app, s);
    (void)app.shell().show_window("main");
  }
}

// The see-through pet's page hears when its window goes off the screen and comes
// back: a window manager that unmaps it (another workspace) leaves the page
// visible to the web engine, which would go on drawing it for nobody. The layered
// window tells its page itself.
void tell_page_of_mapping(App& app) {
  platform::Shell* sh = &app.shell();
  petwindow::PetWindow* pet = app.services.pet;
  (void)sh->set_window_event_handler("main", [sh, pet](platform::WindowEvent e) {
    if (e != platform::WindowEvent::mapped && e != platform::WindowEvent::unmapped) return;
    if (pet->win7_layered_mode()) return;
    (void)sh->emit("mewrix-window-mapped", e == platform::WindowEvent::mapped ? "true" : "false");
  });
}

}  // namespace

void start_input_threads(const Services& sv, const std::shared_ptr<AppState>& state) {
  sv.input->publish_input_channel();
  auto& start = thread_starter();
  start("hook-thread", [sv] { sv.input->run_hook_thread(relay_from(RelaySource::InputConsumer, sv.obs)); });
  start("privacy-guard", [sv, state] { sv.input->run_privacy_guard(state->paused); });
  start("game-detection", [sv, state] { sv.input->run_game_detection(state->paused); });
  start("cursor-watcher", [sv, state] { sv.input->run_cursor_watcher(state->paused); });
}

Status setup_app(App& app) {
  AppSettings s = app.state->settings->get();

  // Notices for the user wait until the pet page takes them; a nudge tells it.
  platform::Shell* shell = &app.shell();
  app.state->notices->set_announcer([shell] { (void)shell->emit("mewrix-notice", "null"); });
  // A settings file that had to be kept aside at start is said once, in the pet.
  if (auto notice = take_kept_aside_notice()) app.state->notices->post(*notice);
  // From here on every change of the live record is applied in one place.
  connect_settings_commits(*app.state, settings_effects(app));

  place_on_start(app, s);
  if (app.services.pet->win7_layered_mode()) start_layered_path(app, s);
  tell_page_of_mapping(app);

  if (auto st = app.services.tray->build(s); !st) return st;

  start_input_threads(app.services, app.state);

  auto& start = thread_starter();
  Services sv = app.services;
  auto state = app.state;
  App* a = &app;
  // A press the cursor watcher sees on the pet becomes a drag on a thread of its own.
  sv.input->set_native_drag_starter([sv](platform::Point press) {
    thread_starter()("native-drag", [sv, press] { sv.motion->run_native_drag(press); });
  });
  start("display-watcher", [sv] { sv.pet->run_display_watcher(); });
  start("settings-watch", [a] { watch_settings_files(*a); });
  start("show-existing", [a] { wait_show_existing(*a); });
  start("update-poll", [sv] { sv.updater->run_update_poll(); });
  std::uint16_t port = state::mcp_port_or_default(s.mcpPort);
  start("mcp-server", [sv, state, port] {
    sv.mcp->run_mcp_server_thread(state->mcp_enabled, port, relay_from(RelaySource::McpServer, sv.obs));
  });

  platform::Shell& sh = app.shell();
  for (const ObsRelay& r : kObsRelays)
    if (r.source == RelaySource::PageEvent) sh.listen(r.event, relay_of(r, sv.obs));

  // The menu's OBS row says when the server the settings ask for is not listening.
  sv.obs->set_obs_status_listener([&sh, sv] { (void)sh.emit("mewrix-obs-status", sv.obs->obs_status_json()); });
  sv.obs->sync_obs_server(s.obsEnabled, s.obsPort);
  if (s.liveCaptureEnabled) sv.obs->sync_live_capture_window(true, s.keyboardLayout);
  if (state::pet_hidden(s)) sv.pet->set_pet_visible(false);

  if (std::find(app.args.begin(), app.args.end(), "--demo") != app.args.end())
    start("demo-burst", [sv] { sv.input->run_demo_burst(); });
  return {};
}

}  // namespace mewrix::app
