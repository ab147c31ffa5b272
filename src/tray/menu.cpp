#include "tray/menu.h"

#include <cmath>

#include "tray/i18n.h"

namespace mewrix::tray {

namespace {

using Entry = platform::TrayMenuEntry;
using Kind = Entry::Kind;

struct ScaleItem {
  const char* id;
  double value;
};
constexpr ScaleItem kScaleItems[] = {{"scale_25", 0.25}, {"scale_50", 0.5},   {"scale_75", 0.75},
                                     {"scale_100", 1.0}, {"scale_125", 1.25}, {"scale_150", 1.5}};

// Each language entry shows the language's own name whatever the menu's language.
struct LanguageItem {
  const char* code;
  const char* name;
};
constexpr LanguageItem kLanguages[] = {
    {"zh-CN", "简体中文"}, {"zh-TW", "繁體中文"}, {"en-US", "English"}, {"ja-JP", "日本語"}, {"ko-KR", "한국어"}};

bool scale_checked(double scale, double value) { return std::fabs(scale - value) < 0.015; }

Entry separator() { return Entry{Kind::Separator, "", "", true, false, {}}; }

}  // namespace

std::vector<std::pair<std::string, bool>> tray_check_marks(const state::AppSettings& s) {
  std::vector<std::pair<std::string, bool>> m = {
      {"click_through", s.clickThroughLocked},
      {"key_bubbles", s.showKeyBubbles},
      {"privacy_guard", s.privacyPasswordGuard},
      {"sound_toggle", s.soundEnabled},
      {"typing_sound_toggle", s.typingSoundEnabled},
      {"always_on_top", s.alwaysOnTop},
      {"autostart", s.autostart},
      {"obs_toggle", s.obsEnabled},
      {"obs_hide_pet", s.obsEnabled && s.obsHidePet},
      {"live_capture_toggle", s.liveCaptureEnabled},
      {"live_hide_pet", s.liveCaptureEnabled && s.liveHidePet},
      {"mcp_toggle", s.mcpEnabled},
  };
  for (const ScaleItem& it : kScaleItems) m.emplace_back(it.id, scale_checked(s.scale, it.value));
  m.emplace_back("fps_60", s.fpsCap != 30);
  m.emplace_back("fps_30", s.fpsCap == 30);
  m.emplace_back("lang_auto", s.language == "auto");
  for (const LanguageItem& l : kLanguages) m.emplace_back(std::string("lang_") + l.code, s.language == l.code);
  return m;
}

std::string tray_tooltip_text(std::string_view language, bool elevated) {
  return i18n_text(language, elevated ? "tray.tooltip_admin" : "tray.tooltip");
}

std::string paused_tooltip_text(std::string_view language) {
  return "Mewrix (" + i18n_text(language, "tray.pause_guard") + ")";
}

std::vector<platform::TrayMenuEntry> display_menu_entries(const std::vector<DisplayEntry>& items) {
  std::vector<Entry> out;
  for (const DisplayEntry& d : items) out.push_back(Entry{Kind::Check, d.id, d.label, true, d.checked, {}});
  return out;
}

platform::TrayMenu build_tray_menu(const state::AppSettings& s, const TrayMenuInputs& in) {
  const std::string& lang = s.language;
  auto marks = tray_check_marks(s);
  auto mark = [&](std::string_view id) {
    for (const auto& [k, v] : marks)
      if (k == id) return v;
    return false;
  };
  auto text = [&](std::string_view key) { return i18n_text(lang, key); };
  auto plain = [&](const char* id, const char* key) { return Entry{Kind::Plain, id, text(key), true, false, {}}; };
  auto check = [&](const char* id, const char* key) { return Entry{Kind::Check, id, text(key), true, mark(id), {}}; };
  auto submenu = [&](const char* key, std::vector<Entry> children) {
    return Entry{Kind::Submenu, "", text(key), true, false, std::move(children)};
  };

  platform::TrayMenu menu;
  menu.push_back(plain("toggle_show", "tray.toggle_show"));
  menu.push_back(Entry{Kind::Check, "pause_guard", text("tray.pause_guard"), true, in.paused, {}});
  if (in.elevated_restart_supported)
    menu.push_back(Entry{Kind::Plain,
                         "restart_as_admin",
                         text(in.elevated ? "tray.admin_ready" : "tray.admin_restart"),
                         !in.elevated,
                         false,
                         {}});
  menu.push_back(separator());
  menu.push_back(check("click_through", "tray.click_through_windows"));
  menu.push_back(submenu("tray.breed_menu", {
                                                plain("breed_black", "breeds.black"),
                                                plain("breed_ragdoll", "breeds.ragdoll"),
                                                plain("breed_orange", "breeds.orange-tabby"),
                                                plain("breed_calico", "breeds.calico"),
                                                plain("breed_tuxedo", "breeds.tuxedo"),
                                                plain("breed_siamese", "breeds.siamese"),
                                                plain("breed_nerimo", "breeds.nerimo"),
                                            }));
  std::vector<Entry> scales;
  for (const ScaleItem& it : kScaleItems) scales.push_back(check(it.id, (std::string("tray.") + it.id).c_str()));
  menu.push_back(submenu("tray.scale_menu", std::move(scales)));
  menu.push_back(submenu("tray.kb_menu", {
                                             plain("kb_65", "tray.kb_65"),
                                             plain("kb_108", "tray.kb_108"),
                                             separator(),
                                             plain("kb_cat", "tray.kb_cat"),
                                             plain("kb_viewer", "tray.kb_viewer"),
                                         }));
  menu.push_back(submenu("tray.tail_menu", {
                                               plain("tail_smart", "tray.tail_smart"),
                                               plain("tail_custom", "tray.tail_custom"),
                                               plain("tail_edge", "tray.tail_edge"),
                                               plain("tail_off", "tray.tail_off"),
                                               separator(),
                                               plain("tail_pick_keys", "tray.tail_pick"),
                                           }));
  menu.push_back(submenu("tray.interact_menu", {
                                                   check("privacy_guard", "tray.privacy_guard"),
                                                   check("key_bubbles", "tray.key_bubbles"),
                                                   check("sound_toggle", "tray.sound_toggle"),
                                                   check("typing_sound_toggle", "tray.typing_sound_toggle"),
                                                   check("always_on_top", "tray.always_on_top"),
                                               }));
  std::string port = std::to_string(state::obs_port_or_default(s.obsPort));
  menu.push_back(submenu("tray.obs_menu", {
                                              Entry{Kind::Check,
                                                    "obs_toggle",
                                                    i18n_text_with_arg(lang, "tray.obs_toggle", "port", port),
                                                    true,
                                                    mark("obs_toggle"),
                                                    {}},
                                              check("obs_hide_pet", "tray.obs_hide_pet"),
                                              plain("obs_open_browser", "tray.obs_open_browser"),
                                              separator(),
                                              check("live_capture_toggle", "tray.live_capture_toggle"),
                                              check("live_hide_pet", "tray.live_hide_pet"),
                                          }));
  std::vector<Entry> languages = {check("lang_auto", "tray.lang_auto"), separator()};
  for (const LanguageItem& l : kLanguages) {
    std::string id = std::string("lang_") + l.code;
    languages.push_back(Entry{Kind::Check, id, l.name, true, mark(id), {}});
  }
  menu.push_back(submenu("tray.system_menu",
                         {
                             submenu("tray.fps_menu", {check("fps_60", "tray.fps_60"), check("fps_30", "tray.fps_30")}),
                             submenu("tray.lang_menu", std::move(languages)),
                             Entry{Kind::Submenu, kDisplayMenuId, kDisplayMenuLabel, true, false, in.display_entries},
                             separator(),
                             check("autostart", "tray.autostart"),
                             check("mcp_toggle", "tray.mcp_toggle"),
                             plain("desktop_shortcut", "tray.desktop_shortcut"),
                             plain("reset_pos", "tray.reset_pos"),
                         }));
  menu.push_back(separator());
  menu.push_back(Entry{
      Kind::Plain, "check_update", i18n_text_with_arg(lang, "tray.check_update", "ver", in.version), true, false, {}});
  menu.push_back(plain("quit", "tray.quit"));
  return menu;
}

}  // namespace mewrix::tray
