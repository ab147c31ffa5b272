#pragma once
// In-memory tray: the menu as the host would show it, clicks as a user makes
// them, and the desktop's folders inside a test folder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace mewrix::fake {

class FakeTray : public platform::Tray {
 public:
  void show(platform::TrayConfig config) override {
    shown = true;
    ++show_calls;
    id = config.id;
    title = config.title;
    icon = config.icon;
    tooltip = config.tooltip;
    menu = std::move(config.menu);
    on_item_ = std::move(config.on_item);
    on_activate_ = std::move(config.on_activate);
  }
  void set_menu(platform::TrayMenu m) override {
    ++menu_sets;
    menu = std::move(m);
  }
  bool set_submenu(std::string_view sub, std::vector<platform::TrayMenuEntry> entries) override {
    platform::TrayMenuEntry* e = find(menu, sub);
    if (!e || e->kind != platform::TrayMenuEntry::Kind::Submenu) return false;
    e->children = std::move(entries);
    return true;
  }
  void set_checked(std::string_view item, bool checked) override {
    if (platform::TrayMenuEntry* e = find(menu, item)) e->checked = checked;
  }
  void set_tooltip(std::string text) override { tooltip = std::move(text); }

  // ---- test driver ----
  // A user's click on an entry: a check entry flips its own mark first, as the
  // hosts do, then the program hears of it.
  void click(std::string_view item) {
    if (platform::TrayMenuEntry* e = find(menu, item); e && e->kind == platform::TrayMenuEntry::Kind::Check)
      e->checked = !e->checked;
    if (on_item_) on_item_(std::string(item));
  }
  void activate() {
    if (on_activate_) on_activate_();
  }
  const platform::TrayMenuEntry* entry(std::string_view item) { return find(menu, item); }
  std::optional<bool> checked(std::string_view item) {
    const platform::TrayMenuEntry* e = entry(item);
    if (!e) return std::nullopt;
    return e->checked;
  }

  bool shown = false;
  int show_calls = 0;
  int menu_sets = 0;
  std::string id;
  std::string title;
  std::vector<platform::TrayIconImage> icon;
  std::string tooltip;
  platform::TrayMenu menu;

 private:
  static platform::TrayMenuEntry* find(std::vector<platform::TrayMenuEntry>& list, std::string_view item) {
    for (auto& e : list) {
      if (!e.id.empty() && e.id == item) return &e;
      if (platform::TrayMenuEntry* c = find(e.children, item)) return c;
    }
    return nullptr;
  }
  std::function<void(const std::string&)> on_item_;
  std::function<void()> on_activate_;
};

class FakeDesktopFolders : public platform::DesktopFolders {
 public:
  explicit FakeDesktopFolders(std::filesystem::path root) : desktop(root / "Desktop"), data(root / "share") {}
  std::filesystem::path desktop_dir() override { return desktop; }
  std::filesystem::path data_dir() override { return data; }
  bool mark_trusted(const std::filesystem::path& file) override {
    trusted.push_back(file);
    return trust_ok;
  }

  std::filesystem::path desktop;
  std::filesystem::path data;
  bool trust_ok = true;
  std::vector<std::filesystem::path> trusted;
};

}  // namespace mewrix::fake
