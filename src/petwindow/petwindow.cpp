#include "petwindow/petwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "util/thread.h"

#include "input/cursor.h"
#include "input/flags.h"
#include "state/settings.h"
#include "util/utf8.h"

namespace mewrix::petwindow {

namespace {

// Rounded half away from zero and held to 0..UINT32_MAX.
std::uint32_t round_u32(double v) {
  if (!(v > 0)) return 0;
  v = std::round(v);
  return v >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(v);
}

std::string edge_text(std::string_view e) { return e == "left" || e == "right" ? std::string(e) : "none"; }

std::string edge_json(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

platform::Size pet_window_size(std::string_view keyboard_layout, double scale, bool layered) {
  const platform::Size base = state::pet_window_base_size(keyboard_layout);
  const double s = state::apply_scale_rule(scale);
  int w = static_cast<int>(std::lround(base.width * s));
  int h = static_cast<int>(std::lround(base.height * s));
  int min_w = 100, min_h = 100;
  if (layered) min_w = 260, min_h = 410;
  return {std::max(w, min_w), std::max(h, min_h)};
}

bool decide_win7_layered_mode(const std::function<const char*(const char*)>& getenv,
                              const std::function<bool()>& no_compositor) {
  for (const char* name : {"MEWRIX_WIN7_ULW", "MEWRIX_WIN7_MASK"}) {
    const char* raw = getenv(name);
    if (!raw) continue;
    std::string v = utf8::ascii_lower(utf8::trim(raw));
    if (v == "1" || v == "true") return true;
    if (v == "0" || v == "false") return false;
  }
  return no_compositor();
}

// ---- displays ----------------------------------------------------------------------

std::vector<DisplayInfo> displays_from_monitors(const std::vector<platform::MonitorInfo>& monitors) {
  std::vector<DisplayInfo> out;
  for (const auto& m : monitors) {
    if (m.name.empty()) continue;
    const platform::Rect& r = m.work.width() > 0 && m.work.height() > 0 ? m.work : m.rect;
    DisplayInfo d;
    d.id = m.name;
    d.friendlyName = m.description;
    d.x = r.left;
    d.y = r.top;
    d.width = static_cast<std::uint32_t>(std::max(0, r.width()));
    d.height = static_cast<std::uint32_t>(std::max(0, r.height()));
    d.scale = m.scale;
    d.primary = m.primary;
    out.push_back(std::move(d));
  }
  std::stable_sort(out.begin(), out.end(), [](const DisplayInfo& a, const DisplayInfo& b) {
    if (a.primary != b.primary) return a.primary;
    if (a.x != b.x) return a.x < b.x;
    return a.y < b.y;
  });
  return out;
}

const DisplayInfo* find_display_by_name(const std::vector<DisplayInfo>& displays,
                                        const std::optional<std::string>& display_id) {
  if (displays.empty()) return nullptr;
  if (display_id)
    for (const auto& d : displays)
      if (d.id == *display_id) return &d;
  return &displays.front();
}

std::vector<DisplayMenuItem> display_menu_items(const std::vector<DisplayInfo>& displays,
                                                const std::optional<std::string>& display_id) {
  const DisplayInfo* bound = display_id ? find_display_by_name(displays, display_id) : nullptr;
  std::vector<DisplayMenuItem> items;
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const DisplayInfo& d = displays[i];
    std::string text = d.primary ? "主显示器" : "显示器 " + std::to_string(i + 1);
    if (!d.friendlyName.empty()) text += "（" + d.friendlyName + "）";
    items.push_back({"win_display:" + d.id, text, bound && bound->id == d.id});
  }
  items.push_back({"win_display_free", "自由摆放", !display_id});
  return items;
}

std::optional<Placement> display_position_for(const std::vector<DisplayInfo>& displays,
                                              const std::optional<std::string>& display_id,
                                              const state::AppSettings& settings, bool layered) {
  const DisplayInfo* d = find_display_by_name(displays, display_id);
  if (!d) return std::nullopt;
  platform::Size logical = pet_window_size(settings.keyboardLayout, settings.scale, layered);
  double f = d->scale;
  Placement p;
  p.width = round_u32(logical.width * f);
  p.height = round_u32(logical.height * f);
  std::int64_t mr = round_u32(28 * f), mb = round_u32(16 * f);
  std::int64_t room_x = std::int64_t(d->width) - (std::int64_t(p.width) + mr);
  std::int64_t room_y = std::int64_t(d->height) - (std::int64_t(p.height) + mb);
  p.x = static_cast<std::int32_t>(d->x + std::max<std::int64_t>(0, room_x));
  p.y = static_cast<std::int32_t>(d->y + std::max<std::int64_t>(0, room_y));
  return p;
}

platform::Point resize_anchor(std::string_view peek_edge, const platform::Rect& old_rect, platform::Size new_size) {
  std::int64_t x = old_rect.left, y = old_rect.top, ow = old_rect.width(), oh = old_rect.height();
  std::int64_t half_dy = (oh - new_size.height) / 2;  // toward zero, also below zero
  if (peek_edge == "left") return {std::int32_t(x), std::int32_t(y + half_dy)};
  if (peek_edge == "right") return {std::int32_t(x + ow - new_size.width), std::int32_t(y + half_dy)};
  return {std::int32_t(x + ow - new_size.width), std::int32_t(y + oh - new_size.height)};
}

// ---- the pet window ------------------------------------------------------------------

DesktopPetWindow::DesktopPetWindow(platform::Shell& shell, platform::Desktop& desktop, platform::Clock& clock,
                                   input::InputFlags& input, std::shared_ptr<state::AppState> state,
                                   std::string window_title)
    : shell_(shell),
      desktop_(desktop),
      clock_(clock),
      input_(input),
      state_(std::move(state)),
      title_(std::move(window_title)) {}

std::vector<DisplayInfo> DesktopPetWindow::list_displays() { return displays_from_monitors(desktop_.monitors()); }

void DesktopPetWindow::emit(std::string_view event, const std::string& payload) { (void)shell_.emit(event, payload); }

void DesktopPetWindow::use_layered_window(platform::LayeredWindow& window) {
  layered_ = std::make_unique<LayeredPet>(window, shell_, desktop_, input_, state_, [this](platform::Point press) {
    util::start_detached("native-drag", [this, press] {
      // The press was just seen on the window; the readings of the button can lag
      // behind it for a moment.
      for (int i = 0; i < 25 && !primary_button_down() && !input_.left_button_down.load(); ++i) clock_.sleep_ms(8);
      (void)run_native_drag(press);
    });
  });
  layered_on_.store(true);
}

LayeredPet* DesktopPetWindow::active_layered() { return layered_on_.load() ? layered_.get() : nullptr; }

// The web view goes wherever the layered window goes, shown or parked, so that
// it lies over the pet whenever the page's controls appear and whatever reads the
// pet window's place (the menu window beside it) finds the pet.
bool DesktopPetWindow::move_pet(platform::WindowId win, platform::Point p) {
  bool moved = desktop_.move_window(win, p);
  if (active_layered()) shell_.run_on_main([this, p] { (void)shell_.set_window_position("main", p); });
  pet_changed();
  return moved;
}

platform::WindowId DesktopPetWindow::pet_id() {
  if (LayeredPet* l = active_layered()) return l->window_id();
  platform::WindowId id = pet_.load();
  if (id && desktop_.window_info(id)) return id;
  id = desktop_.find_own_window(title_);
  pet_.store(id);
  return id;
}

void DesktopPetWindow::set_display_menu_builder(DisplayMenuBuilder builder) {
  std::lock_guard<std::mutex> g(menu_mu_);
  menu_builder_ = std::move(builder);
}

void DesktopPetWindow::build_display_menu(const std::vector<DisplayInfo>& displays) {
  DisplayMenuBuilder b;
  {
    std::lock_guard<std::mutex> g(menu_mu_);
    b = menu_builder_;
  }
  if (b) b(displays);
}

Status DesktopPetWindow::set_pet_window_position(const Placement& p) {
  struct Told {
    DesktopPetWindow& w;
    ~Told() { w.pet_changed(); }
  } told{*this};
  if (LayeredPet* l = active_layered()) {
    if (auto st = shell_.set_window_size("main", {int(p.width), int(p.height)}, true); !st) return st;
    l->post_move({p.x, p.y});
    (void)shell_.set_window_position("main", {p.x, p.y});
    return {};
  }
  if (auto st = shell_.set_window_position("main", {p.x, p.y}); !st) return st;
  return shell_.set_window_size("main", {int(p.width), int(p.height)}, true);
}

// A pet that leaves its edge for a home spot comes out into the open.
void DesktopPetWindow::leave_peek() {
  state_->peek_preview_edge->set("none");
  std::string old = state_->peek_edge->with([](std::string& e) { return std::exchange(e, "none"); });
  if (old == "left" || old == "right") {
    emit("mewrix-peek-preview", edge_json("none"));
    emit("mewrix-peek-edge", edge_json("none"));
    pet_changed();
  }
}

std::optional<platform::Point> DesktopPetWindow::place_pet_window(const std::string& keyboard_layout, double scale) {
  platform::Size logical = pet_window_size(keyboard_layout, scale, win7_layered_mode());
  std::string edge = edge_text(state_->peek_edge->get());
  std::optional<std::string> bound = state_->settings->get().windowsDisplayId;
  if (bound && edge == "none") {
    auto displays = list_displays();
    const DisplayInfo* d = find_display_by_name(displays, bound);
    if (!d) return std::nullopt;
    state::AppSettings s = state_->settings->get();
    s.keyboardLayout = keyboard_layout;
    s.scale = scale;
    auto p = display_position_for({*d}, d->id, s, win7_layered_mode());
    if (!p || !set_pet_window_position(*p)) return std::nullopt;
    return platform::Point{p->x, p->y};
  }
  double factor = shell_.window_scale_factor("main").value_or(1.0);
  if (!(factor > 0)) factor = 1.0;
  LayeredPet* layered = active_layered();
  std::optional<platform::Point> pos;
  std::optional<platform::Size> old_size;
  if (layered) {
    if (auto r = layered->window_rect())
      pos = platform::Point{r->left, r->top}, old_size = platform::Size{r->width(), r->height()};
  } else {
    pos = shell_.window_position("main");
    old_size = shell_.window_outer_size("main");
  }
  (void)shell_.set_window_size("main", logical, false);
  pet_changed();
  if (!pos || !old_size) return std::nullopt;
  // The window takes its new size asynchronously, so the size it will have is
  // worked out here rather than read back.
  platform::Size now{static_cast<int>(std::lround(logical.width * factor)),
                     static_cast<int>(std::lround(logical.height * factor))};
  platform::Rect old_rect{pos->x, pos->y, pos->x + old_size->width, pos->y + old_size->height};
  platform::Point np = resize_anchor(edge, old_rect, now);
  if (!(np == *pos)) {
    if (layered) {
      layered->post_move(np);
      (void)shell_.set_window_position("main", np);
    } else {
      (void)shell_.set_window_position("main", np);
    }
    pet_changed();
  }
  return np;
}

void DesktopPetWindow::set_pet_visible(bool visible) {
  bool on_top = state_->settings->get().alwaysOnTop;
  if (LayeredPet* l = active_layered()) {
    l->post_visible(visible);
    if (visible && on_top) l->post_reassert_topmost();
    pet_changed();
    if (!visible) {
      emit("mewrix-win7-close-menu", "null");
      l->overlay_active.store(false);
      shell_.run_on_main([this] { park_web_view(); });
    }
    emit("mewrix-win7-visibility", visible ? "true" : "false");
    return;
  }
  shell_.run_on_main([this, visible, on_top] {
    if (!shell_.has_window("main")) return;
    if (!visible) {
      (void)shell_.hide_window("main");
      pet_changed();
      return;
    }
    (void)shell_.show_window("main");
    if (on_top)
      if (platform::WindowId id = pet_id()) desktop_.make_topmost(id);
    pet_changed();
  });
}

void DesktopPetWindow::set_win7_always_on_top(bool on) {
  if (LayeredPet* l = active_layered()) l->post_topmost_flag(on);
  shell_.run_on_main([this, on] {
    if (shell_.has_window("main")) (void)shell_.set_always_on_top("main", on);
    pet_changed();
  });
}

// Only the layered path has a window alpha of its own; the web view draws the
// opacity itself otherwise.
void DesktopPetWindow::post_win7_opacity(double opacity) {
  if (LayeredPet* l = active_layered()) l->post_opacity(opacity);
}

// The web view stays the source of the frames, out of sight and letting every
// click through: cut to nothing rather than unmapped, since a page whose window is
// unmapped stops drawing. It comes back over the layered window only for the
// page's controls.
void DesktopPetWindow::park_web_view() { (void)shell_.set_window_shape("main", std::vector<platform::ShapePiece>{}); }

Status DesktopPetWindow::start_layered_window() {
  if (!active_layered()) return {};
  state::AppSettings s = state_->settings->get();
  if (layered_->exists()) {
    if (auto r = layered_->window_rect()) layered_->post_move({r->left, r->top});
    layered_->post_topmost_flag(s.alwaysOnTop);
  } else {
    auto pos = shell_.window_position("main").value_or(platform::Point{0, 0});
    auto size = shell_.window_outer_size("main").value_or(pet_window_size(s.keyboardLayout, s.scale, true));
    if (auto st = layered_->open(pos, size, s.alwaysOnTop); !st) {
      layered_on_.store(false);
      return st;
    }
    // The cursor watcher steers this window from now on.
    LayeredPet* l = layered_.get();
    input::LayeredPetHooks hooks;
    hooks.window = [l] { return l->window_id(); };
    hooks.hover = [l](bool over) { l->set_hover(over); };
    hooks.set_click_through = [l](bool on) { l->post_click_through(on); };
    hooks.click_through = [l] { return l->click_through(); };
    input_.set_layered_pet_hooks(std::move(hooks));
    (void)shell_.set_always_on_top("main", s.alwaysOnTop);
    park_web_view();
  }
  layered_->post_opacity(s.opacity);
  layered_->post_click_through(s.clickThroughLocked);
  pet_changed();
  return {};
}

bool DesktopPetWindow::present_layered_frame(std::string_view body, bool raw,
                                             const std::map<std::string, std::string>& headers) {
  if (LayeredPet* l = active_layered()) return l->present_frame(body, raw, headers);
  return true;
}

void DesktopPetWindow::sync_layered_overlay(const std::vector<std::int32_t>& rects, bool focus_menu) {
  LayeredPet* l = active_layered();
  if (!l) return;
  auto pieces = overlay_pieces(rects);
  if (pieces.empty()) {
    l->overlay_active.store(false);
    park_web_view();
    pet_changed();
    return;
  }
  auto r = l->window_rect();
  if (!r) return;
  l->overlay_active.store(true);
  (void)shell_.set_window_shape("main", pieces);
  (void)shell_.set_window_position("main", {r->left, r->top});
  (void)shell_.show_window("main");
  (void)shell_.set_always_on_top("main", true);
  if (focus_menu) (void)shell_.focus_window("main");
  pet_changed();
}

std::optional<bool> DesktopPetWindow::layered_window_visible() {
  if (LayeredPet* l = active_layered()) return l->window_visible();
  return std::nullopt;
}

void DesktopPetWindow::close_layered_window() {
  if (layered_) layered_->close();
}

void DesktopPetWindow::move_to_configured_display(const std::vector<DisplayInfo>& displays) {
  state::AppSettings s = state_->settings->get();
  if (s.windowsDisplayId) {
    if (auto p = display_position_for(displays, s.windowsDisplayId, s, win7_layered_mode())) {
      (void)set_pet_window_position(*p);
      leave_peek();
    }
  }
  build_display_menu(displays);
}

void DesktopPetWindow::move_to_display() {
  if (!shell_.has_window("main")) return;
  move_to_configured_display(list_displays());
}

void DesktopPetWindow::reset_pet_position() {
  shell_.run_on_main([this] {
    state_->peek_preview_edge->set("none");
    state_->peek_edge->set("none");
    emit("mewrix-peek-preview", edge_json("none"));
    emit("mewrix-peek-edge", edge_json("none"));
    pet_changed();
    if (!shell_.has_window("main")) return;
    bool placed = false;
    state::tell_failed_save(*state_, state::change_settings(*state_, [&](state::AppSettings& live) {
      auto p = display_position_for(list_displays(), live.windowsDisplayId, live, win7_layered_mode());
      placed = p && set_pet_window_position(*p);
      if (!placed) return false;
      live.x = p->x;
      live.y = p->y;
      return true;
    }));
    if (placed) return;
    // No display could be had: the primary screen's corner.
    platform::Size size = shell_.window_outer_size("main").value_or(platform::Size{420, 440});
    platform::Size screen = shell_.primary_screen_size().value_or(platform::Size{0, 0});
    if (LayeredPet* l = active_layered())
      if (auto r = l->window_rect()) size = {r->width(), r->height()};
    platform::Point p{screen.width - size.width - 28, screen.height - size.height - 68};
    if (p.x < 21) p.x = 20;
    if (p.y < 21) p.y = 20;
    if (LayeredPet* l = active_layered()) {
      l->post_move(p);
      (void)shell_.set_window_position("main", p);
    } else {
      (void)shell_.set_window_position("main", p);
    }
    pet_changed();
    state::tell_failed_save(*state_, state::change_settings(*state_, [&](state::AppSettings& live) {
      live.x = p.x;
      live.y = p.y;
      return true;
    }));
  });
}

void DesktopPetWindow::save_window_position() {
  platform::WindowId id = pet_id();
  auto info = id ? desktop_.window_info(id) : std::nullopt;
  if (!info) return;
  std::int32_t x = info->rect.left, y = info->rect.top;
  shell_.run_on_main([this, x, y] { apply_recorded_position(x, y); });
}

void DesktopPetWindow::apply_recorded_position(std::int32_t x, std::int32_t y) {
  if (!shell_.has_window("main")) return;
  state::AppSettings copy = state_->settings->get();
  bool left_home = false;
  if (copy.windowsDisplayId) {
    if (auto home = display_position_for(list_displays(), copy.windowsDisplayId, copy, win7_layered_mode()))
      left_home = std::llabs(std::int64_t(x) - home->x) > 1 || std::llabs(std::int64_t(y) - home->y) > 1;
  }
  bool cleared = false;
  auto saved = state::change_settings(*state_, [&](state::AppSettings& live) {
    if (left_home && live.windowsDisplayId == copy.windowsDisplayId) {
      live.windowsDisplayId.reset();
      cleared = true;
    } else if (live.x && live.y && *live.x == x && *live.y == y) {
      return false;
    }
    live.x = x;
    live.y = y;
    return true;
  });
  state::tell_failed_save(*state_, saved);
  if (saved && cleared) build_display_menu(list_displays());
}

// ---- display watcher -------------------------------------------------------------------

bool DesktopPetWindow::display_watcher_round(std::vector<DisplayInfo>& last) {
  if (!shell_.has_window("main")) return false;
  if (state_->dragging->load()) return true;
  auto now = list_displays();
  if (now.empty() || now == last) return true;
  last = now;
  shell_.run_on_main([this, now] {
    if (shell_.has_window("main")) move_to_configured_display(now);
  });
  return true;
}

void DesktopPetWindow::run_display_watcher() {
  if (watcher_running_.exchange(true)) return;
  std::vector<DisplayInfo> last = list_displays();
  // Where the desktop tells of monitor changes, the watcher waits for them (and
  // looks again after a minute all the same); a change seen during a drag is
  // looked at again each second until the drag has ended. Elsewhere it looks
  // every second.
  bool held_back = false;
  for (;;) {
    auto told = desktop_.wait_monitors_changed(held_back ? 1000 : 60'000);
    if (!told) clock_.sleep_ms(1000);
    bool pending = held_back || told.value_or(true);
    bool dragging = state_->dragging->load();
    if (!display_watcher_round(last)) break;
    held_back = pending && (dragging || state_->dragging->load());
  }
  watcher_running_.store(false);
}

}  // namespace mewrix::petwindow
