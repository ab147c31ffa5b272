#include "petwindow/petwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "state/settings.h"
#include "util/utf8.h"

namespace mewrix::petwindow {

platform::Size pet_window_size(std::string_view keyboard_layout, double scale) {
  const platform::Size base = state::pet_window_base_size(keyboard_layout);
  const double s = state::apply_scale_rule(scale);
  int w = static_cast<int>(std::lround(base.width * s));
  int h = static_cast<int>(std::lround(base.height * s));
  int min_w = 100, min_h = 100;
  if (win7_layered_mode()) min_w = 260, min_h = 410;
  return {std::max(w, min_w), std::max(h, min_h)};
}

bool decide_win7_layered_mode(const std::function<const char*(const char*)>& getenv, bool os_below_10) {
  for (const char* name : {"MEWRIX_WIN7_ULW", "MEWRIX_WIN7_MASK"}) {
    const char* raw = getenv(name);
    if (!raw) continue;
    std::string v = utf8::ascii_lower(utf8::trim(raw));
    if (v == "1" || v == "true") return true;
    if (v == "0" || v == "false") return false;
  }
  return os_below_10;
}

bool win7_layered_mode() {
  static const bool mode = decide_win7_layered_mode([](const char* n) { return std::getenv(n); }, false);
  return mode;
}

std::vector<DisplayInfo> sort_displays(const std::vector<platform::Monitor>& monitors) {
  std::vector<DisplayInfo> out = monitors;
  std::stable_sort(out.begin(), out.end(), [](const DisplayInfo& a, const DisplayInfo& b) {
    if (a.primary != b.primary) return a.primary;
    if (a.x != b.x) return a.x < b.x;
    return a.y < b.y;
  });
  return out;
}

std::optional<Placement> display_position_for(const std::vector<DisplayInfo>& displays,
                                              const std::optional<std::string>& display_id,
                                              const state::AppSettings& settings) {
  if (displays.empty()) return std::nullopt;
  const DisplayInfo* d = &displays.front();
  if (display_id) {
    for (const auto& cand : displays)
      if (cand.name == *display_id) {
        d = &cand;
        break;
      }
  }
  platform::Size logical = pet_window_size(settings.keyboardLayout, settings.scale);
  double f = d->scale > 0 && std::isfinite(d->scale) ? d->scale : 1.0;
  Placement p;
  p.width = static_cast<int>(std::lround(logical.width * f));
  p.height = static_cast<int>(std::lround(logical.height * f));
  int margin_x = static_cast<int>(std::lround(28 * f));
  int margin_y = static_cast<int>(std::lround(16 * f));
  p.x = d->x + std::max(0, d->width - (p.width + margin_x));
  p.y = d->y + std::max(0, d->height - (p.height + margin_y));
  return p;
}

// ---------------------------------------------------------------------------------

DesktopPetWindow::DesktopPetWindow(platform::Shell& shell, platform::Displays& displays,
                                   std::shared_ptr<state::AppState> state)
    : shell_(shell), displays_(displays), state_(std::move(state)) {}

std::vector<DisplayInfo> DesktopPetWindow::list_displays() { return sort_displays(displays_.list()); }

std::optional<platform::Point> DesktopPetWindow::place_pet_window(const std::string& keyboard_layout,
                                                                  double scale) {
  if (!shell_.has_window("main")) return std::nullopt;
  state::AppSettings s = state_->settings->get();
  s.keyboardLayout = keyboard_layout;
  s.scale = scale;
  std::string edge = state_->peek_edge->get();
  auto displays = list_displays();
  bool named = false;
  if (s.windowsDisplayId)
    for (auto& d : displays) named = named || d.name == *s.windowsDisplayId;
  if (named && edge != "left" && edge != "right") {
    auto p = display_position_for(displays, s.windowsDisplayId, s);
    if (!p) return std::nullopt;
    if (!shell_.set_window_size("main", {p->width, p->height}, true)) return std::nullopt;
    if (!shell_.set_window_position("main", {p->x, p->y})) return std::nullopt;
    return platform::Point{p->x, p->y};
  }
  // Keep the window's anchor: its bottom-right corner stays where it is, or the
  // edge it peeks at stays touched.
  auto pos = shell_.window_position("main");
  auto old_size = shell_.window_outer_size("main");
  auto factor = shell_.window_scale_factor("main").value_or(1.0);
  if (!pos || !old_size) return std::nullopt;
  platform::Size logical = pet_window_size(keyboard_layout, scale);
  platform::Size phys{static_cast<int>(std::lround(logical.width * factor)),
                      static_cast<int>(std::lround(logical.height * factor))};
  platform::Point np{pos->x + old_size->width - phys.width, pos->y + old_size->height - phys.height};
  if (edge == "left") np.x = pos->x;
  if (!shell_.set_window_size("main", phys, true)) return std::nullopt;
  if (!shell_.set_window_position("main", np)) return std::nullopt;
  return np;
}

void DesktopPetWindow::set_pet_visible(bool visible) {
  bool on_top = state_->settings->get().alwaysOnTop;
  shell_.run_on_main([this, visible, on_top] {
    if (!shell_.has_window("main")) return;
    if (visible) {
      (void)shell_.show_window("main");
      if (on_top) (void)shell_.set_always_on_top("main", true);
    } else {
      (void)shell_.hide_window("main");
    }
  });
}

void DesktopPetWindow::set_win7_always_on_top(bool on) {
  shell_.run_on_main([this, on] {
    if (shell_.has_window("main")) (void)shell_.set_always_on_top("main", on);
  });
}

// Only the layered path has a window alpha of its own; the web view draws the
// opacity itself otherwise.
void DesktopPetWindow::post_win7_opacity(double) {}

void DesktopPetWindow::move_to_display() {
  if (!shell_.has_window("main")) return;
  state::AppSettings s = state_->settings->get();
  auto p = display_position_for(list_displays(), s.windowsDisplayId, s);
  if (!p) return;
  (void)shell_.set_window_size("main", {p->width, p->height}, true);
  (void)shell_.set_window_position("main", {p->x, p->y});
}

void DesktopPetWindow::reset_pet_position() {
  shell_.run_on_main([this] {
    state_->peek_edge->set("none");
    state_->peek_preview_edge->set("none");
    move_to_display();
    (void)shell_.emit("mewrix-peek-edge", "\"none\"");
  });
}

}  // namespace mewrix::petwindow
