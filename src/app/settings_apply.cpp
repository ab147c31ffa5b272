#include "app/settings_apply.h"

#include <cmath>

#include "petwindow/petwindow.h"
#include "state/paths.h"
#include "util/fs.h"
#include "util/utf8.h"

namespace mewrix::app {

namespace {

// A change of this much scale re-places the window: the program's own changes
// come in steps of the slider, a hand edit of the file in hundredths.
constexpr double kReplaceThreshold = 0.005;
constexpr double kReplaceThresholdFromFile = 0.01;

bool replace_needed(const AppSettings& a, const AppSettings& b, double threshold) {
  return std::fabs(a.scale - b.scale) > threshold || a.keyboardLayout != b.keyboardLayout;
}

// Whether `a` and `b` differ in the pet's position and in nothing else.
bool only_moved(const AppSettings& a, const AppSettings& b) {
  if (a.x == b.x && a.y == b.y) return false;
  AppSettings same = b;
  same.x = a.x;
  same.y = a.y;
  return state::serialize_app_settings(same) == state::serialize_app_settings(a);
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

Status set_autostart(App& app, bool enabled) { return app.platform.autostart->set_enabled(enabled); }

SettingsEffects settings_effects(App& app) {
  App* a = &app;
  SettingsEffects fx;
  fx.shell = &app.shell();
  fx.state = app.state.get();
  fx.pet = app.services.pet;
  fx.tray = app.services.tray;
  fx.sync_obs_server = [a](bool on, std::uint16_t port) { a->services.obs->sync_obs_server(on, port); };
  fx.sync_live_capture_window = [a](bool on, const std::string& layout) {
    a->services.obs->sync_live_capture_window(on, layout);
  };
  fx.set_autostart = [a](bool on) { return set_autostart(*a, on); };
  fx.cats_json = [a] { return a->services.cats->list_all_cats_json(); };
  return fx;
}

void apply_settings_commit(const SettingsEffects& fx, const state::SettingsCommit& c) {
  const AppSettings& old = c.old;
  const AppSettings& next = c.next;
  const bool from_file = c.origin == state::CommitOrigin::File;
  // A drag's end or a re-placing stores where the pet is; nobody else needs it.
  if (!from_file && only_moved(old, next)) return;
  platform::Shell& sh = *fx.shell;

  // The start entry follows the program's own changes; a hand edit of the file
  // does not write it.
  if (!from_file && next.autostart != old.autostart && !c.autostart_written) (void)fx.set_autostart(next.autostart);
  fx.state->mcp_enabled->store(next.mcpEnabled);
  // After a file change the server is checked again whatever changed (a port
  // that was taken may be free now).
  if (from_file || next.obsEnabled != old.obsEnabled || next.obsPort != old.obsPort)
    fx.sync_obs_server(next.obsEnabled, next.obsPort);

  bool live_change = old.liveCaptureEnabled != next.liveCaptureEnabled ||
                     (next.liveCaptureEnabled && old.keyboardLayout != next.keyboardLayout);
  if (live_change) fx.sync_live_capture_window(next.liveCaptureEnabled, next.keyboardLayout);
  else if (next.liveCaptureEnabled && !sh.has_window("live")) fx.sync_live_capture_window(true, next.keyboardLayout);

  if (state::pet_hidden(old) != state::pet_hidden(next) && !fx.state->paused->load())
    fx.pet->set_pet_visible(!state::pet_hidden(next));
  fx.tray->sync_tray_checks(next);
  if (next.language != old.language) fx.tray->refresh_tray();
  if (next.alwaysOnTop != old.alwaysOnTop) fx.pet->set_win7_always_on_top(next.alwaysOnTop);
  if (fx.pet->win7_layered_mode()) fx.pet->post_win7_opacity(next.opacity);
  if (from_file && next.windowsDisplayId != old.windowsDisplayId) fx.pet->move_to_display();

  bool replace = replace_needed(old, next, from_file ? kReplaceThresholdFromFile : kReplaceThreshold);
  if (replace && sh.has_window("main")) {
    auto placed = fx.pet->place_pet_window(next.keyboardLayout, next.scale);
    // Where the program re-placed the pet is stored; a hand edit keeps its own place.
    if (placed && !from_file)
      state::tell_failed_save(*fx.state, state::change_settings(*fx.state, [&](AppSettings& live) {
        live.x = placed->x;
        live.y = placed->y;
        return true;
      }));
    if (!from_file && sh.has_window("menu") && sh.is_window_visible("menu").value_or(false)) {
      if (auto g = fx.tray->side_menu_geometry()) {
        (void)sh.set_window_size("menu", g->logical_size, false);
        (void)sh.set_window_position("menu", g->position);
      }
    }
  }
  // Scale, layout, the click-through lock and keeping on top decide where the
  // pet takes clicks.
  fx.pet->pet_changed();
  if (from_file) (void)sh.emit("mewrix-cats", fx.cats_json());
  // The record as it stands now: with the pet's new place, when it was re-placed.
  (void)emit_settings(sh, fx.state->settings->get());
}

void connect_settings_commits(AppState& state, SettingsEffects fx) {
  platform::Shell* shell = fx.shell;
  state.commits->set_applier([fx](const state::SettingsCommit& c) { apply_settings_commit(fx, c); },
                             [shell](std::function<void()> fn) { shell->run_on_main(std::move(fn)); });
}

Result<AppSettings> update_settings(App& app, AppSettings next) {
  clean_patch(app, next);
  // The record is saved first: a change the file does not hold is no change, and
  // nothing of it is applied.
  auto stored = change_settings(*app.state, [&](AppSettings& live) {
    next.windowsDisplayId = live.windowsDisplayId;
    next.x = live.x;
    next.y = live.y;
    live = next;
    return true;
  });
  if (!stored) return make_error(settings_save_failed_text(stored.error()));
  // Applied by now (this runs on the main thread): the record as it stands,
  // with the pet's new place and what closing the live window cleared.
  return app.state->settings->get();
}

void reload_and_apply_settings(App& app) {
  bool kept_aside = false;
  // A damaged file is kept aside and the live record written in its place (the
  // rule every reader shares), so a typo in a hand edit resets nothing.
  adopt_file_settings(*app.state, [&](const AppSettings& live) {
    SettingsRead read = read_settings([&] { return live; });
    kept_aside = read.kept_aside.has_value();
    return read.record;
  });
  if (kept_aside)
    if (auto notice = take_kept_aside_notice()) app.state->notices->post(*notice);
}

}  // namespace mewrix::app
