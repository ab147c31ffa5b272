// The tray menu model: every entry in order with its kind, id and label in the
// five languages, the check rules, the restart entry, the tooltips and the
// display submenu.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tray/menu.h"
#include "util/json.h"

using namespace mewrix;
using namespace mewrix::tray;
using Kind = platform::TrayMenuEntry::Kind;

namespace {

// One line per entry: depth, kind, id, the locale key of its label ("=" and the
// text for a fixed label) and the en-US label.
struct Row {
  int depth;
  Kind kind;
  const char* id;
  const char* key;
  const char* en;
};

constexpr Kind P = Kind::Plain, C = Kind::Check, S = Kind::Submenu, X = Kind::Separator;

const Row kGolden[] = {
    {0, P, "toggle_show", "tray.toggle_show", "Show / Hide Mewrix"},
    {0, C, "pause_guard", "tray.pause_guard", "Pause Hooks & Hide (Anti-Cheat Safe)"},
    {0, P, "restart_as_admin", "tray.admin_restart", "Restart as Administrator (For Games)"},
    {0, X, "", "", ""},
    {0, C, "click_through", "tray.click_through_windows", "Lock Click-Through (Hold Alt to Interact)"},
    {0, S, "", "tray.breed_menu", "Pet Skin"},
    {1, P, "breed_black", "breeds.black", "Black Cat"},
    {1, P, "breed_ragdoll", "breeds.ragdoll", "Ragdoll"},
    {1, P, "breed_orange", "breeds.orange-tabby", "Orange Tabby"},
    {1, P, "breed_calico", "breeds.calico", "Calico"},
    {1, P, "breed_tuxedo", "breeds.tuxedo", "Tuxedo"},
    {1, P, "breed_siamese", "breeds.siamese", "Siamese"},
    {1, P, "breed_nerimo", "breeds.nerimo", "🐳 Nerimo"},
    {0, S, "", "tray.scale_menu", "Pet Scale"},
    {1, C, "scale_25", "tray.scale_25", "25% (Tiny)"},
    {1, C, "scale_50", "tray.scale_50", "50% (Small)"},
    {1, C, "scale_75", "tray.scale_75", "75% (Compact)"},
    {1, C, "scale_100", "tray.scale_100", "100% (Default)"},
    {1, C, "scale_125", "tray.scale_125", "125% (Large)"},
    {1, C, "scale_150", "tray.scale_150", "150% (Extra Large)"},
    {0, S, "", "tray.kb_menu", "Keyboard Layout & View"},
    {1, P, "kb_65", "tray.kb_65", "65% Compact Keyboard"},
    {1, P, "kb_108", "tray.kb_108", "108-Key Full Size (Numpad)"},
    {1, X, "", "", ""},
    {1, P, "kb_cat", "tray.kb_cat", "Cat-Facing (180° Natural)"},
    {1, P, "kb_viewer", "tray.kb_viewer", "Viewer-Facing (Readable Keys)"},
    {0, S, "", "tray.tail_menu", "Tail Key Patting"},
    {1, P, "tail_smart", "tray.tail_smart", "Smart 3rd Paw"},
    {1, P, "tail_custom", "tray.tail_custom", "Custom Tail Keys"},
    {1, P, "tail_edge", "tray.tail_edge", "Right Edge Keys"},
    {1, P, "tail_off", "tray.tail_off", "Sway Only (Off)"},
    {1, X, "", "", ""},
    {1, P, "tail_pick_keys", "tray.tail_pick", "🐾 Pick Tail Keys on Keyboard…"},
    {0, S, "", "tray.interact_menu", "Companion"},
    {1, C, "privacy_guard", "tray.privacy_guard", "Password Privacy Guard"},
    {1, C, "key_bubbles", "tray.key_bubbles", "Floating Key Bubbles"},
    {1, C, "sound_toggle", "tray.sound_toggle", "Head-Pet Purr Sound"},
    {1, C, "typing_sound_toggle", "tray.typing_sound_toggle", "Typing & Click Sounds"},
    {1, C, "always_on_top", "tray.always_on_top", "Always on Top"},
    {0, S, "", "tray.obs_menu", "OBS Transparent Source"},
    {1, C, "obs_toggle", "tray.obs_toggle", "Enable OBS Source (127.0.0.1:27421)"},
    {1, C, "obs_hide_pet", "tray.obs_hide_pet", "OBS Only (Hide Desktop Pet)"},
    {1, P, "obs_open_browser", "tray.obs_open_browser", "Preview OBS Source in Browser"},
    {1, X, "", "", ""},
    {1, C, "live_capture_toggle", "tray.live_capture_toggle", "Open Live Capture Window (Mewrix Live)"},
    {1, C, "live_hide_pet", "tray.live_hide_pet", "Live Window Only (Hide Desktop Cat)"},
    {0, S, "", "tray.system_menu", "Preferences"},
    {1, S, "", "tray.fps_menu", "Frame Rate Limit"},
    {2, C, "fps_60", "tray.fps_60", "Smooth 60 FPS (Default)"},
    {2, C, "fps_30", "tray.fps_30", "Eco 30 FPS (Lower CPU/GPU)"},
    {1, S, "", "tray.lang_menu", "Language"},
    {2, C, "lang_auto", "tray.lang_auto", "Follow System Language"},
    {2, X, "", "", ""},
    {2, C, "lang_zh-CN", "=简体中文", "简体中文"},
    {2, C, "lang_zh-TW", "=繁體中文", "繁體中文"},
    {2, C, "lang_en-US", "=English", "English"},
    {2, C, "lang_ja-JP", "=日本語", "日本語"},
    {2, C, "lang_ko-KR", "=한국어", "한국어"},
    {1, S, "win_display_menu", "=选择显示器", "选择显示器"},
    {2, C, "win_display:DP-1", "=主显示器", "主显示器"},
    {2, C, "win_display_free", "=自由摆放", "自由摆放"},
    {1, X, "", "", ""},
    {1, C, "autostart", "tray.autostart", "Launch at Startup"},
    {1, C, "mcp_toggle", "tray.mcp_toggle", "Enable MCP Server"},
    {1, P, "desktop_shortcut", "tray.desktop_shortcut", "Create Desktop Shortcut (Mewrix)"},
    {1, P, "reset_pos", "tray.reset_pos", "Reset to Bottom-Right"},
    {0, X, "", "", ""},
    {0, P, "check_update", "tray.check_update", "Check for Updates (v5.1.3)"},
    {0, P, "quit", "tray.quit", "Quit Mewrix"},
};

struct Flat {
  int depth;
  Kind kind;
  std::string id;
  std::string label;
  bool enabled;
  bool checked;
};

void flatten(const platform::TrayMenu& menu, int depth, std::vector<Flat>& out) {
  for (const auto& e : menu) {
    out.push_back({depth, e.kind, e.id, e.label, e.enabled, e.checked});
    flatten(e.children, depth + 1, out);
  }
}

std::vector<Flat> flat(const platform::TrayMenu& menu) {
  std::vector<Flat> out;
  flatten(menu, 0, out);
  return out;
}

TrayMenuInputs inputs() {
  TrayMenuInputs in;
  in.version = "5.1.3";
  in.display_entries =
      display_menu_entries({{"win_display:DP-1", "主显示器", false}, {"win_display_free", "自由摆放", true}});
  return in;
}

// The locale document of `code` from the source tree, looked up by dotted key.
std::string locale_text(const std::string& code, const std::string& key) {
  auto root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  std::ifstream in(root / "locales" / (code + ".json"));
  std::stringstream ss;
  ss << in.rdbuf();
  json::Value doc = json::Value::parse(ss.str());
  const json::Value* v = &doc;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = key.find('.', start);
    std::string part = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    v = &(*v)[part];
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return v->get<std::string>();
}

std::string replace(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TEST(TrayMenu, EntriesInOrderWithTheirLabelsInFiveLanguages) {
  for (const char* code : {"en-US", "zh-CN", "zh-TW", "ja-JP", "ko-KR"}) {
    SCOPED_TRACE(code);
    state::AppSettings s;
    s.language = code;
    auto got = flat(build_tray_menu(s, inputs()));
    ASSERT_EQ(got.size(), std::size(kGolden));
    for (std::size_t i = 0; i < got.size(); ++i) {
      const Row& r = kGolden[i];
      SCOPED_TRACE(r.id[0] ? r.id : r.key);
      EXPECT_EQ(got[i].depth, r.depth);
      EXPECT_EQ(got[i].kind, r.kind);
      EXPECT_EQ(got[i].id, r.id);
      std::string want;
      if (r.kind == Kind::Separator) want = "";
      else if (r.key[0] == '=') want = r.key + 1;
      else want = replace(replace(locale_text(code, r.key), "{port}", "27421"), "{ver}", "5.1.3");
      EXPECT_EQ(got[i].label, want);
      if (std::string(code) == "en-US") EXPECT_EQ(got[i].label, r.en);
      EXPECT_TRUE(got[i].enabled);
    }
  }
  // The top level holds fifteen entries.
  EXPECT_EQ(build_tray_menu(state::AppSettings{}, inputs()).size(), 15u);
}

TEST(TrayMenu, CheckMarksFollowTheSettings) {
  struct Case {
    const char* name;
    void (*set)(state::AppSettings&);
    std::vector<std::string> checked;  // every checked entry, in menu order
  };
  const std::vector<std::string> defaults = {"key_bubbles", "privacy_guard", "sound_toggle", "always_on_top",
                                             "scale_100",   "fps_60",        "lang_auto",    "mcp_toggle"};
  const Case cases[] = {
      {"defaults", [](state::AppSettings&) {}, defaults},
      {"every flag flipped",
       [](state::AppSettings& s) {
         s.clickThroughLocked = true;
         s.showKeyBubbles = false;
         s.privacyPasswordGuard = false;
         s.soundEnabled = false;
         s.typingSoundEnabled = true;
         s.alwaysOnTop = false;
         s.autostart = true;
         s.mcpEnabled = false;
         s.obsEnabled = true;
         s.obsHidePet = true;
         s.liveCaptureEnabled = true;
         s.liveHidePet = true;
       },
       {"click_through", "scale_100", "typing_sound_toggle", "obs_toggle", "obs_hide_pet", "live_capture_toggle",
        "live_hide_pet", "fps_60", "lang_auto", "autostart"}},
      {"hide options without their feature",
       [](state::AppSettings& s) {
         s.obsHidePet = true;
         s.liveHidePet = true;
       },
       defaults},
      {"scale 1.01", [](state::AppSettings& s) { s.scale = 1.01; }, defaults},
      {"scale 1.02 checks none",
       [](state::AppSettings& s) { s.scale = 1.02; },
       {"key_bubbles", "privacy_guard", "sound_toggle", "always_on_top", "fps_60", "lang_auto", "mcp_toggle"}},
      {"scale 0.3 checks none",
       [](state::AppSettings& s) { s.scale = 0.3; },
       {"key_bubbles", "privacy_guard", "sound_toggle", "always_on_top", "fps_60", "lang_auto", "mcp_toggle"}},
      {"scale not a number",
       [](state::AppSettings& s) { s.scale = std::nan(""); },
       {"key_bubbles", "privacy_guard", "sound_toggle", "always_on_top", "fps_60", "lang_auto", "mcp_toggle"}},
      {"scale 0.5",
       [](state::AppSettings& s) { s.scale = 0.5; },
       {"key_bubbles", "privacy_guard", "scale_50", "sound_toggle", "always_on_top", "fps_60", "lang_auto",
        "mcp_toggle"}},
      {"fps 60 counts as uncapped", [](state::AppSettings& s) { s.fpsCap = 60; }, defaults},
      {"fps 30",
       [](state::AppSettings& s) { s.fpsCap = 30; },
       {"key_bubbles", "privacy_guard", "scale_100", "sound_toggle", "always_on_top", "fps_30", "lang_auto",
        "mcp_toggle"}},
      {"a language by its code",
       [](state::AppSettings& s) { s.language = "ja-JP"; },
       {"key_bubbles", "privacy_guard", "scale_100", "sound_toggle", "always_on_top", "fps_60", "lang_ja-JP",
        "mcp_toggle"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state::AppSettings s;
    c.set(s);
    std::vector<std::string> got;
    for (const auto& f : flat(build_tray_menu(s, inputs())))
      if (f.kind == Kind::Check && f.checked && !f.id.starts_with("win_display")) got.push_back(f.id);
    auto sorted = [](std::vector<std::string> v) {
      std::sort(v.begin(), v.end());
      return v;
    };
    EXPECT_EQ(sorted(got), sorted(c.checked));
    // The sync's marks are the build's: every check entry but the pause.
    std::vector<std::string> synced;
    for (const auto& [id, on] : tray_check_marks(s))
      if (on) synced.push_back(id);
    EXPECT_EQ(sorted(synced), sorted(c.checked));
  }
  // The sync covers the check entries in their fixed order, the pause excepted.
  std::vector<std::string> order;
  for (const auto& [id, on] : tray_check_marks(state::AppSettings{})) order.push_back(id);
  EXPECT_EQ(order, std::vector<std::string>(kTrayCheckItems.begin() + 1, kTrayCheckItems.end()));
}

TEST(TrayMenu, PauseRestartEntryTooltipsAndPort) {
  state::AppSettings s;
  s.language = "en-US";
  s.obsPort = 28000;
  TrayMenuInputs in = inputs();
  in.paused = true;
  in.elevated = true;
  auto m = build_tray_menu(s, in);
  EXPECT_TRUE(m[1].checked);  // pause_guard from the paused state
  EXPECT_EQ(m[2].id, "restart_as_admin");
  EXPECT_EQ(m[2].label, "✓ Running as Administrator");
  EXPECT_FALSE(m[2].enabled);
  EXPECT_EQ(m[10].children[0].label, "Enable OBS Source (127.0.0.1:28000)");

  // Where restarting with raised rights does not exist, the entry is left out.
  in.elevated_restart_supported = false;
  auto without = build_tray_menu(s, in);
  ASSERT_EQ(without.size(), 14u);
  EXPECT_EQ(without[1].id, "pause_guard");
  EXPECT_EQ(without[2].kind, Kind::Separator);

  EXPECT_EQ(tray_tooltip_text("en-US", false), "Mewrix");
  EXPECT_EQ(tray_tooltip_text("en-US", true), "Mewrix (Admin · Game Input Ready)");
  EXPECT_EQ(paused_tooltip_text("en-US"), "Mewrix (Pause Hooks & Hide (Anti-Cheat Safe))");
  EXPECT_EQ(paused_tooltip_text("ja-JP"), "Mewrix (" + locale_text("ja-JP", "tray.pause_guard") + ")");
}
