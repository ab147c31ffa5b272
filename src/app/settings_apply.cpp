#include "app/settings_apply.h"

#include <cmath>

#include "state/paths.h"
#include "petwindow/petwindow.h"
#include "util/fs.h"
#include "util/utf8.h"

namespace mewrix::app {

namespace {

bool replace_needed(const AppSettings& a, const AppSettings& b, double threshold) {
  return std::fabs(a.scale - b.scale) > threshold || a.keyboardLayout != b.keyboardLayout;
}

// The record's own cleaning, then the pet id, which only the catalogue can check:
// an id that names no pet becomes the default pet.
void clean_patch(App& app, AppSettings& s) {
  clean_settings_patch(s);
  cats::Cats& cats = *app.services.cats;
  std::string id = cats.normalize_cat_id(s.catBreed);
  s.catBreed = cats.is_known_cat_id(id) ? id : default_app_settings().catBreed;
}

}  // namespace

bool pet_hidden_by_settings(const AppSettings& s, bool live_window_open) {
  return (s.obsEnabled && s.obsHidePet) || (s.liveCaptureEnabled && s.liveHidePet && live_window_open);
}

Status set_autostart(App& app, bool enabled) { return app.platform.autostart->set_enabled(enabled); }

Result<AppSettings> update_settings(App& app, AppSettings next) {
  clean_patch(app, next);
  // The record is saved first: a change the file does not hold is no change, and
  // nothing of it is applied.
  AppSettings old;
  auto stored = change_settings(*app.state, [&](AppSettings& live) {
    old = live;
    next.windowsDisplayId = live.windowsDisplayId;
    next.x = live.x;
    next.y = live.y;
    live = next;
    return true;
  });
  if (!stored) return make_error(settings_save_failed_text(stored.error()));
  next = *stored;

  if (next.autostart != old.autostart) (void)set_autostart(app, next.autostart);
  app.state->mcp_enabled->store(next.mcpEnabled);
  Services& sv = app.services;
  sv.obs->sync_obs_server(next.obsEnabled, next.obsPort);
  // A live window that is not open (yet) hides nothing; switching live capture off closes it.
  bool live_open = app.shell().has_window("live");
  bool was_hidden = pet_hidden_by_settings(old, live_open);
  bool now_hidden = pet_hidden_by_settings(next, live_open);
  if (was_hidden != now_hidden && !app.state->paused->load()) sv.pet->set_pet_visible(!now_hidden);
  bool replace = replace_needed(old, next, 0.005);
  if (petwindow::win7_layered_mode()) sv.pet->post_win7_opacity(next.opacity);
  sv.pet->set_win7_always_on_top(next.alwaysOnTop);
  std::optional<platform::Point> placed;
  if (app.shell().has_window("main") && replace) placed = sv.pet->place_pet_window(next.keyboardLayout, next.scale);
  if (placed) {
    auto moved = change_settings(*app.state, [&](AppSettings& live) {
      live.x = placed->x;
      live.y = placed->y;
      return true;
    });
    if (!moved) return make_error(settings_save_failed_text(moved.error()));
    next.x = placed->x;
    next.y = placed->y;
  }

  if (next.liveCaptureEnabled != old.liveCaptureEnabled) {
    sv.obs->sync_live_capture_window(next.liveCaptureEnabled, next.keyboardLayout);
    // The window's end clears liveHidePet in the live record: report that record.
    if (!next.liveCaptureEnabled) next = app.state->settings->get();
  } else if (next.liveCaptureEnabled) {
    if (next.keyboardLayout != old.keyboardLayout || !app.shell().has_window("live"))
      sv.obs->sync_live_capture_window(true, next.keyboardLayout);
  }
  sv.tray->sync_tray_checks(next);
  (void)emit_settings(app.shell(), next);
  if (next.language != old.language) sv.tray->refresh_tray();
  if (replace && app.shell().has_window("menu") && app.shell().is_window_visible("menu").value_or(false)) {
    if (auto g = sv.tray->side_menu_geometry()) {
      (void)app.shell().set_window_size("menu", g->logical_size, false);
      (void)app.shell().set_window_position("menu", g->position);
    }
  }
  return next;
}

void reload_and_apply_settings(App& app) {
  Services sv = app.services;
  std::string cats = sv.cats->list_all_cats_json();

  AppSettings old, next;
  // A damaged file is kept aside and the live record written in its place (the
  // rule every reader shares), so a typo in a hand edit resets nothing.
  bool kept_aside = app.state->settings->with([&](AppSettings& live) {
    old = live;
    SettingsRead read = read_settings([&] { return live; });
    next = read.record;
    live = next;
    return read.kept_aside.has_value();
  });
  if (kept_aside)
    if (auto notice = take_kept_aside_notice()) app.state->notices->post(*notice);

  bool replace = replace_needed(old, next, 0.01);
  bool live_open = app.shell().has_window("live");
  bool hide_change = pet_hidden_by_settings(old, live_open) != pet_hidden_by_settings(next, live_open);
  bool live_change = old.liveCaptureEnabled != next.liveCaptureEnabled ||
                     (next.liveCaptureEnabled && old.keyboardLayout != next.keyboardLayout);
  bool language_change = old.language != next.language;
  bool display_change = old.windowsDisplayId != next.windowsDisplayId;
  bool top_change = old.alwaysOnTop != next.alwaysOnTop;

  app.state->mcp_enabled->store(next.mcpEnabled);
  sv.obs->sync_obs_server(next.obsEnabled, next.obsPort);
  if (live_change)
    sv.obs->sync_live_capture_window(next.liveCaptureEnabled, next.keyboardLayout);
  else if (next.liveCaptureEnabled && !app.shell().has_window("live"))
    sv.obs->sync_live_capture_window(true, next.keyboardLayout);
  if (hide_change && !app.state->paused->load()) sv.pet->set_pet_visible(!pet_hidden_by_settings(next, live_open));
  sv.tray->sync_tray_checks(next);
  if (language_change) sv.tray->refresh_tray();
  if (top_change) sv.pet->set_win7_always_on_top(next.alwaysOnTop);
  if (petwindow::win7_layered_mode()) sv.pet->post_win7_opacity(next.opacity);
  platform::Shell& sh = app.shell();
  if (display_change) sh.run_on_main([sv] { sv.pet->move_to_display(); });
  if (replace) {
    std::string layout = next.keyboardLayout;
    double scale = next.scale;
    sh.run_on_main([sv, &sh, layout, scale] {
      if (sh.has_window("main")) (void)sv.pet->place_pet_window(layout, scale);
    });
  }
  (void)sh.emit("mewrix-cats", cats);
  (void)emit_settings(sh, next);
}

}  // namespace mewrix::app
