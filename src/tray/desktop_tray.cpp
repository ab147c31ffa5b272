#include "tray/desktop_tray.h"

#include <algorithm>
#include <unordered_map>

#include "petwindow/petwindow.h"
#include "tray/icon.h"
#include "tray/shortcut.h"

namespace mewrix::tray {

namespace {

constexpr std::string_view kDisplayPrefix = "win_display:";
constexpr const char* kDisplayFree = "win_display_free";

}  // namespace

DesktopTray::DesktopTray(TrayParts parts) : p_(std::move(parts)) {}

// ---- menu, marks and tooltip ---------------------------------------------------------

std::vector<platform::TrayMenuEntry> DesktopTray::display_entries(const std::vector<petwindow::DisplayInfo>& displays,
                                                                  const std::optional<std::string>& bound) {
  std::vector<DisplayEntry> items;
  for (const auto& it : petwindow::display_menu_items(displays, bound)) items.push_back({it.id, it.text, it.checked});
  return display_menu_entries(items);
}

TrayMenuInputs DesktopTray::inputs(const state::AppSettings& s) {
  TrayMenuInputs in;
  in.paused = p_.state->paused->load();
  in.elevated = p_.elevated;
  in.elevated_restart_supported = p_.elevated_restart_supported;
  in.version = p_.version;
  // Without a pet window the display submenu stays empty.
  if (p_.shell->has_window("main")) in.display_entries = display_entries(p_.pet->list_displays(), s.windowsDisplayId);
  return in;
}

std::string DesktopTray::tooltip(const std::string& language) {
  if (p_.state->paused->load()) return paused_tooltip_text(language);
  // "Running elevated" only means something where the program can restart so.
  return tray_tooltip_text(language, p_.elevated && p_.elevated_restart_supported);
}

void DesktopTray::set_tooltip_for(const std::string& language) { p_.tray->set_tooltip(tooltip(language)); }

Status DesktopTray::build(const state::AppSettings& settings) {
  platform::TrayConfig config;
  config.id = kTrayIconId;
  config.title = "Mewrix";
  config.icon = icon_images();
  config.menu = build_tray_menu(settings, inputs(settings));
  config.tooltip = tooltip(settings.language);
  config.on_item = [this](const std::string& id) { handle_menu_event(id); };
  config.on_activate = [this] { handle_tray_icon_event(); };
  p_.tray->show(std::move(config));
  built_ = true;

  // The display submenu follows the binding and the monitor layout.
  p_.pet->set_display_menu_builder([this](const std::vector<petwindow::DisplayInfo>& displays) {
    p_.shell->run_on_main([this, displays] { rebuild_display_menu(displays); });
  });
  return {};
}

void DesktopTray::apply_marks(const state::AppSettings& s) {
  if (!built_) return;
  for (const auto& [id, on] : tray_check_marks(s)) p_.tray->set_checked(id, on);
}

void DesktopTray::sync_tray_checks(const state::AppSettings& settings) {
  p_.shell->run_on_main([this, settings] { apply_marks(settings); });
}

void DesktopTray::rebuild_now() {
  if (!built_) return;
  state::AppSettings s = p_.state->settings->get();
  p_.tray->set_menu(build_tray_menu(s, inputs(s)));
  set_tooltip_for(s.language);
}

void DesktopTray::refresh_tray() {
  p_.shell->run_on_main([this] { rebuild_now(); });
}

void DesktopTray::rebuild_display_menu(const std::vector<petwindow::DisplayInfo>& displays) {
  if (!built_) return;
  auto bound = p_.state->settings->get().windowsDisplayId;
  (void)p_.tray->set_submenu(kDisplayMenuId, display_entries(displays, bound));
}

// ---- the menu window's half ------------------------------------------------------------

std::optional<MenuGeometry> DesktopTray::side_menu_geometry() { return p_.menu_window->side_menu_geometry(); }
void DesktopTray::open_context_menu(platform::Invocation call) { p_.menu_window->open_context_menu(std::move(call)); }
void DesktopTray::spawn_menu_close_watcher() { p_.menu_window->spawn_menu_close_watcher(); }

// ---- shortcut and restart ----------------------------------------------------------------

Result<std::string> DesktopTray::create_desktop_shortcut() {
  return tray::create_desktop_shortcut(*p_.folders, p_.exe, largest_icon_png());
}

void DesktopTray::restart_as_admin_once() {
  if (p_.elevated || !p_.elevated_restart_supported) return;
  p_.host->restart_elevated();
}

// ---- settings changes ----------------------------------------------------------------------

std::optional<state::AppSettings> DesktopTray::change_if(const std::function<bool(state::AppSettings&)>& fn,
                                                         bool autostart_written) {
  auto saved = state::change_settings(*p_.state, fn, autostart_written);
  if (saved) return *saved;
  // Nothing changed: the clicked entry's mark goes back, and the user is told
  // where they look, in the pet.
  apply_marks(p_.state->settings->get());
  state::tell_failed_save(*p_.state, saved);
  return std::nullopt;
}

std::optional<state::AppSettings> DesktopTray::change(const std::function<void(state::AppSettings&)>& fn) {
  return change_if([&](state::AppSettings& s) {
    fn(s);
    return true;
  });
}

void DesktopTray::toggle_flag(bool state::AppSettings::*flag) {
  (void)change([&](state::AppSettings& s) { s.*flag = !(s.*flag); });
}

void DesktopTray::toggle_autostart() {
  // The system's entry first: when it cannot be changed, nothing else is.
  bool next = !p_.state->settings->get().autostart;
  if (!p_.host->set_autostart(next)) {
    // The clicked entry still shows the flipped mark: put it back.
    apply_marks(p_.state->settings->get());
    return;
  }
  auto copy = change_if(
      [&](state::AppSettings& live) {
        live.autostart = next;
        return true;
      },
      true);
  // The file keeps the old choice, so the system's entry does too.
  if (!copy) (void)p_.host->set_autostart(!next);
}

void DesktopTray::obs_toggle() {
  (void)change([](state::AppSettings& s) {
    bool was_on = s.obsEnabled;
    s.obsEnabled = !was_on;
    if (was_on) s.obsHidePet = false;
    s.obsPort = state::obs_port_or_default(s.obsPort);
  });
}

void DesktopTray::obs_hide_pet() {
  (void)change([](state::AppSettings& s) {
    if (s.obsEnabled) {
      s.obsHidePet = !s.obsHidePet;
    } else {
      s.obsEnabled = true;
      s.obsHidePet = true;
    }
    s.obsPort = state::obs_port_or_default(s.obsPort);
  });
}

void DesktopTray::obs_open_browser() {
  bool was_on = false;
  auto copy = change_if([&](state::AppSettings& s) {
    was_on = s.obsEnabled;
    if (was_on) return false;
    s.obsEnabled = true;
    s.obsPort = state::obs_port_or_default(s.obsPort);
    return true;
  });
  if (!copy) return;
  const std::uint16_t port = state::obs_port_or_default(copy->obsPort);
  // Turning OBS on started its server; one already on is asked to be listening.
  if (was_on) p_.host->sync_obs_server(true, port);
  p_.host->shell_open("http://127.0.0.1:" + std::to_string(port) + "/obs");
}

void DesktopTray::live_capture_toggle() {
  (void)change([&](state::AppSettings& s) {
    if (s.obsEnabled && s.obsHidePet) {
      bool was_on = s.liveCaptureEnabled;
      s.liveCaptureEnabled = !was_on;
      if (was_on) s.liveHidePet = false;
    } else if (s.liveCaptureEnabled) {
      s.liveCaptureEnabled = false;
      s.liveHidePet = false;
    } else {
      s.liveCaptureEnabled = true;
    }
  });
}

void DesktopTray::live_hide_pet() {
  (void)change([&](state::AppSettings& s) {
    if (s.liveCaptureEnabled) {
      s.liveHidePet = !s.liveHidePet;
    } else {
      s.liveCaptureEnabled = true;
      s.liveHidePet = true;
    }
  });
}

void DesktopTray::set_breed(const std::string& id) {
  std::string breed = p_.host->normalize_cat_id(id);
  if (!p_.host->is_known_cat_id(breed)) breed = "black";
  (void)change([&](state::AppSettings& s) { s.catBreed = breed; });
}

// The window is re-placed for the new size when the change is applied.
void DesktopTray::set_scale(double scale) {
  scale = std::min(std::max(scale, state::kScaleMin), state::kScaleMax);
  (void)change([&](state::AppSettings& s) { s.scale = scale; });
}

void DesktopTray::set_keyboard_layout(const std::string& value) {
  std::string layout = state::sanitize_keyboard_layout(value);
  (void)change([&](state::AppSettings& s) { s.keyboardLayout = layout; });
}

void DesktopTray::set_keyboard_orientation(const std::string& value) {
  std::string v = state::sanitize_keyboard_orientation(value);
  (void)change([&](state::AppSettings& s) { s.keyboardOrientation = v; });
}

void DesktopTray::set_tail_mode(const std::string& value) {
  std::string v = state::sanitize_tail_key_mode(value);
  (void)change([&](state::AppSettings& s) { s.tailKeyMode = v; });
}

void DesktopTray::set_fps_cap(std::uint16_t cap) {
  (void)change([&](state::AppSettings& s) { s.fpsCap = cap == 30 ? 30 : 0; });
}

// Applying the change rebuilds the menu in the new language before the pages hear of it.
void DesktopTray::set_language(const std::string& value) {
  std::string v = state::sanitize_language(value);
  (void)change([&](state::AppSettings& s) { s.language = v; });
}

void DesktopTray::choose_display(const std::string& item) {
  std::optional<std::string> name;
  if (item != kDisplayFree) name = item.substr(kDisplayPrefix.size());
  if (!p_.shell->has_window("main")) {
    rebuild_display_menu({});
    return;
  }
  auto displays = p_.pet->list_displays();
  state::AppSettings copy = p_.state->settings->get();
  std::optional<platform::Point> pos;
  if (name) {
    auto it = std::find_if(displays.begin(), displays.end(), [&](const auto& d) { return d.id == *name; });
    std::optional<petwindow::Placement> home;
    if (it != displays.end()) home = petwindow::display_position_for({*it}, it->id, copy, p_.pet->win7_layered_mode());
    bool moved = home && p_.shell->set_window_position("main", {home->x, home->y}) &&
                 p_.shell->set_window_size("main", {int(home->width), int(home->height)}, true);
    if (!moved) {
      // Nothing changes; the clicked entry's mark goes back.
      rebuild_display_menu(displays);
      return;
    }
    pos = platform::Point{home->x, home->y};
  } else {
    pos = p_.shell->window_position("main");
  }
  (void)change([&](state::AppSettings& s) {
    s.windowsDisplayId = name;
    if (pos) {
      s.x = pos->x;
      s.y = pos->y;
    }
  });
  rebuild_display_menu(displays);
}

void DesktopTray::check_update() {
  std::string language = p_.state->settings->get().language;
  p_.pet->set_pet_visible(true);
  p_.host->check_for_updates(language);
}

void DesktopTray::show_tail_picker() {
  p_.pet->set_pet_visible(true);
  (void)p_.shell->emit("mewrix-open-tail-picker", "null");
}

// ---- pause, show and hide ---------------------------------------------------------------

bool DesktopTray::is_pet_visible() {
  if (auto layered = p_.pet->layered_window_visible()) return *layered;
  if (!p_.shell->has_window("main")) return true;
  return p_.shell->is_window_visible("main").value_or(true);
}

void DesktopTray::pause_guard() {
  bool now = !p_.state->paused->load();
  p_.state->paused->store(now);
  p_.host->set_input_hooks_paused(now);
  p_.tray->set_checked("pause_guard", now);
  set_tooltip_for(p_.state->settings->get().language);
  if (now) p_.menu_window->hide_menu();
  p_.pet->set_pet_visible(!now);
}

void DesktopTray::resume_from_pause() {
  p_.state->paused->store(false);
  p_.host->set_input_hooks_paused(false);
  p_.tray->set_checked("pause_guard", false);
  set_tooltip_for(p_.state->settings->get().language);
  p_.pet->set_pet_visible(true);
}

void DesktopTray::toggle_pet_shown() {
  if (is_pet_visible()) {
    // A click on a panel's icon does not take the focus from the menu window,
    // which would close it: it would stay behind, beside no pet.
    p_.menu_window->hide_menu();
    p_.pet->set_pet_visible(false);
    return;
  }
  // Showing the pet drops the options that hid it (which shows it); OBS and the
  // live window stay.
  (void)change_if([&](state::AppSettings& s) {
    bool hid = s.obsHidePet || s.liveHidePet;
    s.obsHidePet = false;
    s.liveHidePet = false;
    return hid;
  });
  if (!is_pet_visible()) p_.pet->set_pet_visible(true);
}

void DesktopTray::toggle_show() {
  if (p_.state->paused->load()) resume_from_pause();
  else toggle_pet_shown();
}

void DesktopTray::handle_tray_icon_event() { toggle_show(); }

// ---- the menu's entries ----------------------------------------------------------------------

void DesktopTray::handle_menu_event(const std::string& id) {
  using Action = std::function<void(DesktopTray&)>;
  static const std::unordered_map<std::string, Action> actions = [] {
    std::unordered_map<std::string, Action> a = {
        {"toggle_show", [](DesktopTray& t) { t.toggle_show(); }},
        {"pause_guard", [](DesktopTray& t) { t.pause_guard(); }},
        {"restart_as_admin", [](DesktopTray& t) { t.restart_as_admin_once(); }},
        {"click_through", [](DesktopTray& t) { t.toggle_flag(&state::AppSettings::clickThroughLocked); }},
        {"key_bubbles", [](DesktopTray& t) { t.toggle_flag(&state::AppSettings::showKeyBubbles); }},
        {"privacy_guard", [](DesktopTray& t) { t.toggle_flag(&state::AppSettings::privacyPasswordGuard); }},
        {"sound_toggle", [](DesktopTray& t) { t.toggle_flag(&state::AppSettings::soundEnabled); }},
        {"typing_sound_toggle", [](DesktopTray& t) { t.toggle_flag(&state::AppSettings::typingSoundEnabled); }},
        {"always_on_top", [](DesktopTray& t) { t.toggle_flag(&state::AppSettings::alwaysOnTop); }},
        {"autostart", [](DesktopTray& t) { t.toggle_autostart(); }},
        {"mcp_toggle", [](DesktopTray& t) { t.toggle_flag(&state::AppSettings::mcpEnabled); }},
        {"obs_toggle", [](DesktopTray& t) { t.obs_toggle(); }},
        {"obs_hide_pet", [](DesktopTray& t) { t.obs_hide_pet(); }},
        {"obs_open_browser", [](DesktopTray& t) { t.obs_open_browser(); }},
        {"live_capture_toggle", [](DesktopTray& t) { t.live_capture_toggle(); }},
        {"live_hide_pet", [](DesktopTray& t) { t.live_hide_pet(); }},
        {"kb_65", [](DesktopTray& t) { t.set_keyboard_layout("65"); }},
        {"kb_108", [](DesktopTray& t) { t.set_keyboard_layout("108"); }},
        {"kb_cat", [](DesktopTray& t) { t.set_keyboard_orientation("cat"); }},
        {"kb_viewer", [](DesktopTray& t) { t.set_keyboard_orientation("viewer"); }},
        {"tail_pick_keys", [](DesktopTray& t) { t.show_tail_picker(); }},
        {"fps_60", [](DesktopTray& t) { t.set_fps_cap(0); }},
        {"fps_30", [](DesktopTray& t) { t.set_fps_cap(30); }},
        {"desktop_shortcut", [](DesktopTray& t) { (void)t.create_desktop_shortcut(); }},
        {"reset_pos", [](DesktopTray& t) { t.p_.pet->reset_pet_position(); }},
        {"check_update", [](DesktopTray& t) { t.check_update(); }},
        {"quit", [](DesktopTray& t) { t.p_.host->quit(); }},
    };
    const std::pair<const char*, const char*> breeds[] = {
        {"breed_black", "black"},   {"breed_ragdoll", "ragdoll"}, {"breed_orange", "orange-tabby"},
        {"breed_calico", "calico"}, {"breed_tuxedo", "tuxedo"},   {"breed_siamese", "siamese"},
        {"breed_nerimo", "nerimo"}};
    for (auto [item, breed] : breeds) a[item] = [b = std::string(breed)](DesktopTray& t) { t.set_breed(b); };
    const std::pair<const char*, double> scales[] = {{"scale_25", 0.25}, {"scale_50", 0.5},   {"scale_75", 0.75},
                                                     {"scale_100", 1.0}, {"scale_125", 1.25}, {"scale_150", 1.5}};
    for (auto [item, v] : scales) a[item] = [v](DesktopTray& t) { t.set_scale(v); };
    for (const char* mode : {"smart", "custom", "edge", "off"})
      a[std::string("tail_") + mode] = [m = std::string(mode)](DesktopTray& t) { t.set_tail_mode(m); };
    for (const char* lang : {"auto", "zh-CN", "zh-TW", "en-US", "ja-JP", "ko-KR"})
      a[std::string("lang_") + lang] = [l = std::string(lang)](DesktopTray& t) { t.set_language(l); };
    return a;
  }();
  if (auto it = actions.find(id); it != actions.end()) {
    it->second(*this);
    return;
  }
  if (id == kDisplayFree || id.starts_with(kDisplayPrefix)) choose_display(id);
}

}  // namespace mewrix::tray
