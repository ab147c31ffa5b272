#pragma once
// The tray menu: its entries in order with their labels in the settings'
// language, the check marks the settings decide, and the icon's tooltip.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tray.h"
#include "state/settings.h"

namespace mewrix::tray {

inline constexpr const char* kTrayIconId = "mewrix-tray";
inline constexpr const char* kDisplayMenuId = "win_display_menu";
inline constexpr const char* kDisplayMenuLabel = "选择显示器";

// The check entries of one menu, in this order; the first one (the pause) is
// marked from the paused state, the others from the settings.
inline constexpr std::array<const char*, 27> kTrayCheckItems = {
    "pause_guard",   "click_through", "key_bubbles", "privacy_guard", "sound_toggle",        "typing_sound_toggle",
    "always_on_top", "autostart",     "obs_toggle",  "obs_hide_pet",  "live_capture_toggle", "live_hide_pet",
    "mcp_toggle",    "scale_25",      "scale_50",    "scale_75",      "scale_100",           "scale_125",
    "scale_150",     "fps_60",        "fps_30",      "lang_auto",     "lang_zh-CN",          "lang_zh-TW",
    "lang_en-US",    "lang_ja-JP",    "lang_ko-KR"};

// What the menu is built from besides the settings.
struct TrayMenuInputs {
  bool paused = false;
  // The process runs with raised rights: the restart entry reads "ready" and is
  // greyed out.
  bool elevated = false;
  // Whether restarting with raised rights exists on this system at all; where it
  // does not, the menu has no restart entry (the pages hide theirs too).
  bool elevated_restart_supported = true;
  // The program's version, shown in the update entry.
  std::string version;
  // The entries of the display submenu.
  std::vector<platform::TrayMenuEntry> display_entries;
};

// The whole menu, top-level entries in order.
platform::TrayMenu build_tray_menu(const state::AppSettings& s, const TrayMenuInputs& in);

// The marks of the 26 settings-driven check entries (every check entry but the
// pause), in the order of kTrayCheckItems.
std::vector<std::pair<std::string, bool>> tray_check_marks(const state::AppSettings& s);

// The tooltip: the elevated text when the process runs elevated, else the plain
// one; while paused "Mewrix (<pause label>)".
std::string tray_tooltip_text(std::string_view language, bool elevated);
std::string paused_tooltip_text(std::string_view language);

// The entries of the display submenu: one check entry per display, then free
// placement.
struct DisplayEntry {
  std::string id;
  std::string label;
  bool checked = false;
};
std::vector<platform::TrayMenuEntry> display_menu_entries(const std::vector<DisplayEntry>& items);

}  // namespace mewrix::tray
