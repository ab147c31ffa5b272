#pragma once
// The notification-area icon: its picture, tooltip and menu, and the clicks on
// them; and what the desktop offers for a launcher file of the program (its
// folder, where icons are installed, how it comes to be trusted).
//
// Threads: every call is made on the main thread; item and icon clicks arrive
// there too.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mewrix::platform {

// One menu entry. Ids are the program's own names ("quit", "scale_50"); the
// shell reports them back on a click.
struct TrayMenuEntry {
  enum class Kind { Plain, Check, Submenu, Separator };
  Kind kind = Kind::Plain;
  std::string id;  // empty for separators; submenus may have one
  std::string label;
  bool enabled = true;
  bool checked = false;                 // check entries only
  std::vector<TrayMenuEntry> children;  // submenus only
  bool operator==(const TrayMenuEntry&) const = default;
};
using TrayMenu = std::vector<TrayMenuEntry>;

// The icon's picture in one size: a square PNG file's bytes.
struct TrayIconImage {
  int size = 0;
  std::string png;
};

struct TrayConfig {
  std::string id;     // the application's name for its icon
  std::string title;  // the application's name as hosts list it
  std::vector<TrayIconImage> icon;
  std::string tooltip;
  TrayMenu menu;
  // A click on a menu entry (the entry's id). A check entry's mark is left as
  // the host shows it; the program sets it again.
  std::function<void(const std::string& id)> on_item;
  // The primary (left) click on the icon itself, once per click.
  std::function<void()> on_activate;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // Puts the icon up. Without any host for tray icons the program runs without
  // one (said once on the standard error stream) and the calls below only keep
  // the menu. Once only.
  virtual void show(TrayConfig config) = 0;
  // Replaces the whole menu.
  virtual void set_menu(TrayMenu menu) = 0;
  // Replaces the entries of the submenu with this id; false when there is none.
  virtual bool set_submenu(std::string_view id, std::vector<TrayMenuEntry> entries) = 0;
  // Sets the mark of a check entry. Never reported as a click.
  virtual void set_checked(std::string_view id, bool checked) = 0;
  virtual void set_tooltip(std::string text) = 0;
};

// The desktop's side of a launcher file.
class DesktopFolders {
 public:
  virtual ~DesktopFolders() = default;
  // The user's desktop folder (may not exist).
  virtual std::filesystem::path desktop_dir() = 0;
  // The user's data folder, where icons are installed ($XDG_DATA_HOME).
  virtual std::filesystem::path data_dir() = 0;
  // Marks a launcher file as trusted where the desktop asks for that; false when
  // it could not. Best effort.
  virtual bool mark_trusted(const std::filesystem::path& file) = 0;
};

}  // namespace mewrix::platform
