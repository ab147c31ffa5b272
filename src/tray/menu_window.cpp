#include "tray/menu_window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "util/thread.h"

namespace mewrix::tray {

namespace {

// The answer of an open: the menu window shows (or another open is showing it).
constexpr const char* kShown = R"({"menuWindow":true})";

// Rounded half away from zero into 32 bits, saturating; not-a-number gives 0.
std::int32_t round_i32(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

std::int64_t overlap(const platform::Rect& a, const MenuArea& b) {
  std::int64_t w = std::min<std::int64_t>(a.right, std::int64_t{b.x} + b.width) - std::max<std::int64_t>(a.left, b.x);
  std::int64_t h = std::min<std::int64_t>(a.bottom, std::int64_t{b.y} + b.height) - std::max<std::int64_t>(a.top, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

std::optional<MenuArea> area_under(const platform::Rect& pet, const std::vector<MenuArea>& areas) {
  const MenuArea* best = nullptr;
  std::int64_t best_overlap = 0;
  for (const auto& a : areas) {
    std::int64_t o = overlap(pet, a);
    if (o > best_overlap) best = &a, best_overlap = o;
  }
  if (!best)
    for (const auto& a : areas)
      if (a.primary) {
        best = &a;
        break;
      }
  if (!best && !areas.empty()) best = &areas.front();
  if (!best) return std::nullopt;
  return *best;
}

SideMenuRect side_menu_rect(const platform::Rect& pet, double t, const std::optional<MenuArea>& area) {
  std::int64_t mx = 0, my = 0, mw = 0, h = 0;
  if (area) {
    mx = area->x, my = area->y, mw = area->width;
    h = std::max<std::int64_t>(area->height, 320);
  } else {
    mw = round_i32(1920 * t);
    h = round_i32(1030 * t);
  }
  double d = std::clamp(static_cast<double>(h) / std::max(t, 0.5) - 24, 360.0, 608.0);
  std::int64_t w = round_i32(MENU_LOGICAL_WIDTH * t), hm = round_i32(t * d), g = round_i32(10 * t);

  std::int64_t min_x = mx + g, max_x = std::max(mx + mw - w - g, min_x);
  std::int64_t min_y = my + g, max_y = std::max(my + h - hm - g, min_y);
  std::int64_t px = pet.left, py = pet.top, pw = pet.width(), ph = pet.height();
  std::int64_t left = px - mx - 2 * g, right = (mx + mw) - (px + pw) - 2 * g, above = py - my - 2 * g;

  std::int64_t x = 0, y = py + ph - hm;
  if (left >= w) {
    x = px - w - g;
  } else if (right >= w) {
    x = px + pw + g;
  } else if (above >= hm) {
    x = px + (pw - w) / 2;
    y = py - hm - g;
  } else {
    x = left < right ? max_x : min_x;
  }
  x = x < min_x ? min_x : std::min(x, max_x);
  y = y < min_y ? min_y : std::min(y, max_y);
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<double>(MENU_LOGICAL_WIDTH), d};
}

DesktopMenuWindow::DesktopMenuWindow(MenuWindowDeps deps) : d_(std::move(deps)) {
  if (!d_.start_thread)
    d_.start_thread = [](std::function<void()> body) { util::start_detached("menu-closer", std::move(body)); };
  if (!d_.opaque_windows) d_.opaque_windows = [] { return false; };
  if (!d_.areas) d_.areas = [] { return std::vector<MenuArea>{}; };
}

std::optional<SideMenuRect> DesktopMenuWindow::side_menu_place() {
  platform::Shell& sh = *d_.shell;
  if (!sh.has_window("main")) return std::nullopt;
  double t = sh.window_scale_factor("main").value_or(1.0);
  auto pos = sh.window_position("main");
  auto size = sh.window_outer_size("main");
  if (!pos || !size) return std::nullopt;
  platform::Rect pet{pos->x, pos->y, pos->x + size->width, pos->y + size->height};
  return side_menu_rect(pet, t, area_under(pet, d_.areas()));
}

std::optional<MenuGeometry> DesktopMenuWindow::side_menu_geometry() {
  auto r = side_menu_place();
  if (!r) return std::nullopt;
  return MenuGeometry{{r->x, r->y}, {round_i32(r->width), round_i32(r->height)}};
}

platform::WindowConfig DesktopMenuWindow::window_config(const SideMenuRect& r) const {
  platform::WindowConfig c;
  c.label = MENU_LABEL;
  c.page = "menu.html";
  c.title = "Mewrix Menu";
  c.width = round_i32(r.width);
  c.height = round_i32(r.height);
  c.position = platform::Point{r.x, r.y};
  bool opaque = d_.opaque_windows();
  c.transparent = !opaque;
  c.decorations = false;
  c.always_on_top = true;
  c.skip_taskbar = true;
  c.resizable = false;
  c.visible = false;
  c.hide_on_close = true;
  return c;
}

void DesktopMenuWindow::open_context_menu(platform::Invocation call) {
  d_.shell->run_on_main([this, call]() mutable {
    try {
      open_on_main(call);
    } catch (const std::exception& e) {
      call.reply->error(e.what());
    }
  });
}

void DesktopMenuWindow::open_on_main(platform::Invocation& call) {
  platform::Shell& sh = *d_.shell;
  state::AppState& st = *d_.state;
  auto rect = side_menu_place();
  if (!rect) {
    call.reply->error("side_menu_geometry returned None");
    return;
  }
  st.menu_generation->fetch_add(1);
  if (!sh.has_window(MENU_LABEL)) {
    bool expected = false;
    if (!st.menu_building->compare_exchange_strong(expected, true)) {
      call.reply->ok(kShown);
      return;
    }
    if (!sh.has_window(MENU_LABEL)) {
      auto built = sh.create_window(window_config(*rect));
      if (!built) {
        std::fprintf(stderr, "[mewrix] open_context_menu: failed to build menu window: %s\n", built.error().c_str());
        st.menu_building->store(false);
        call.reply->error(built.error());
        return;
      }
      (void)sh.set_window_event_handler(MENU_LABEL, [this](platform::WindowEvent e) { handle_menu_window_event(e); });
    }
    st.menu_building->store(false);
  }
  st.last_menu_toggle->set(std::chrono::steady_clock::time_point(std::chrono::milliseconds(d_.clock->now_ms())));
  st.menu_open->store(true);
  if (d_.pet_changed) d_.pet_changed();
  (void)sh.set_window_size(MENU_LABEL, {round_i32(rect->width), round_i32(rect->height)}, false);
  (void)sh.set_window_position(MENU_LABEL, {rect->x, rect->y});
  (void)sh.set_always_on_top(MENU_LABEL, true);
  (void)sh.show_window(MENU_LABEL);
  (void)sh.focus_window(MENU_LABEL);
  (void)sh.emit("mewrix-menu-opened", "null");
  call.reply->ok(kShown);
}

void DesktopMenuWindow::close_sequence() {
  d_.state->menu_open->store(false);
  if (d_.pet_changed) d_.pet_changed();
  spawn_menu_close_watcher();
}

void DesktopMenuWindow::handle_menu_window_event(platform::WindowEvent e) {
  platform::Shell& sh = *d_.shell;
  if (e == platform::WindowEvent::close_requested) {
    (void)sh.hide_window(MENU_LABEL);
    close_sequence();
    return;
  }
  if (e != platform::WindowEvent::focus_lost) return;
  auto opened = d_.state->last_menu_toggle->get();
  auto now = std::chrono::steady_clock::time_point(std::chrono::milliseconds(d_.clock->now_ms()));
  auto elapsed = now > opened ? now - opened : std::chrono::steady_clock::duration::zero();
  if (elapsed < std::chrono::milliseconds(MENU_FOCUS_GRACE_MS)) return;
  if (sh.has_window(MENU_LABEL)) {
    if (sh.is_window_foreground(MENU_LABEL)) return;
    (void)sh.hide_window(MENU_LABEL);
  }
  close_sequence();
}

void DesktopMenuWindow::hide_menu() {
  platform::Shell& sh = *d_.shell;
  if (!sh.has_window(MENU_LABEL) || !sh.is_window_visible(MENU_LABEL).value_or(false)) return;
  (void)sh.hide_window(MENU_LABEL);
  close_sequence();
}

void DesktopMenuWindow::spawn_menu_close_watcher() {
  std::uint64_t generation = d_.state->menu_generation->fetch_add(1) + 1;
  d_.start_thread([this, generation] { run_menu_close_watcher(generation); });
}

void DesktopMenuWindow::run_menu_close_watcher(std::uint64_t generation) {
  d_.clock->sleep_ms(MENU_DESTROY_DELAY_MS);
  state::AppState& st = *d_.state;
  if (st.menu_open->load() || st.menu_building->load() || st.menu_generation->load() != generation) return;
  platform::Shell* sh = d_.shell;
  // The generation is checked again on the main thread: an open may have been
  // queued there meanwhile.
  auto state = d_.state;
  sh->run_on_main([sh, state, generation] {
    if (state->menu_open->load() || state->menu_building->load() || state->menu_generation->load() != generation)
      return;
    if (sh->has_window(MENU_LABEL)) (void)sh->close_window(MENU_LABEL);
  });
}

}  // namespace mewrix::tray
