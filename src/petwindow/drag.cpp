// The native drag loop: the pet follows the pointer while the primary button is
// held, may hang past the screen edges, and proposes peeking from a work-area side
// that it is dragged over; at the release it snaps flush to the previewed side.
#include <algorithm>
#include <cmath>
#include <limits>

#include "input/flags.h"
#include "petwindow/petwindow.h"

namespace mewrix::petwindow {

namespace {

constexpr std::int64_t kPollMs = 8;
constexpr std::int64_t kPreviewDelayMs = 200;
constexpr std::int32_t kEdgeZone = 8;
constexpr std::int32_t kCornerZone = 120;
// The hook may miss a release; once the polled button has read up for this long
// the drag ends even while the hook still reports it held.
constexpr std::int64_t kStuckButtonMs = 1000;
constexpr std::int64_t kReleaseWaitMs = 15000;

std::int32_t round_i32(double v) {
  if (std::isnan(v)) return 0;
  v = std::round(v);
  if (v <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (v >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

std::int32_t clamp_range(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  if (hi < lo) return static_cast<std::int32_t>(lo);
  return static_cast<std::int32_t>(std::clamp(v, lo, hi));
}

bool contains(const platform::Rect& r, platform::Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

std::string edge_json(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The committed edge before a drag; the cell becomes "none".
std::string take_peek_edge(state::Guarded<std::string>& cell) {
  return cell.with([](std::string& e) {
    std::string old = e == "left" || e == "right" ? e : "none";
    e = "none";
    return old;
  });
}

}  // namespace

DragLimits drag_limits(std::int32_t width, std::int32_t height) {
  DragLimits l;
  l.top_overhang = round_i32(0.17 * height);
  l.side_overhang = round_i32(0.28 * width);
  l.bottom_keep = round_i32(0.56 * height);
  l.wide = round_i32(0.24 * width);
  l.narrow = std::min(round_i32(0.08 * width), l.wide);
  return l;
}

platform::Point clamp_drag_target(platform::Point target, const platform::Rect& vs, std::int32_t width,
                                  const DragLimits& limits) {
  std::int64_t vw = std::max<std::int64_t>(vs.width(), 320), vh = std::max<std::int64_t>(vs.height(), 240);
  std::int64_t x =
      clamp_range(target.x, std::int64_t(vs.left) - limits.side_overhang, vs.left + vw + limits.side_overhang - width);
  std::int64_t y = clamp_range(target.y, std::int64_t(vs.top) - limits.top_overhang, vs.top + vh - limits.bottom_keep);
  return {std::int32_t(x), std::int32_t(y)};
}

std::string_view propose_peek_edge(const platform::Rect& work, platform::Point c, std::int32_t window_x,
                                   std::int32_t width, const DragLimits& limits) {
  std::int64_t wx = work.left, wy = work.top, ww = work.width(), wh = work.height();
  bool near_side = c.x - wx < kCornerZone || wx + ww - c.x < kCornerZone;
  bool near_end = c.y - wy < kCornerZone || wy + wh - c.y < kCornerZone;
  if (near_side && near_end) return "none";
  std::int64_t left_threshold = c.x <= wx + kEdgeZone ? limits.narrow : limits.wide;
  if (wx - window_x >= left_threshold) return "left";
  std::int64_t right_threshold = c.x >= wx + ww - kEdgeZone ? limits.narrow : limits.wide;
  if (std::int64_t(window_x) + width - (wx + ww) >= right_threshold) return "right";
  return "none";
}

bool DesktopPetWindow::native_drag_active() { return input_.native_drag_active.load(); }

bool DesktopPetWindow::primary_button_down() {
  return desktop_.key_down(desktop_.buttons_swapped() ? platform::VK_RBUTTON : platform::VK_LBUTTON);
}

bool DesktopPetWindow::wait_for_button_release() {
  std::int64_t end = clock_.now_ms() + kReleaseWaitMs;
  while (primary_button_down()) {
    if (clock_.now_ms() >= end) return false;
    clock_.sleep_ms(kPollMs);
  }
  return true;
}

bool DesktopPetWindow::run_native_drag(std::optional<platform::Point> press) {
  const bool by_watcher = press.has_value();
  bool expected = false;
  if (!input_.native_drag_active.compare_exchange_strong(expected, true)) {
    if (by_watcher) return false;
    // The running drag does the work; the page's drag ends with it.
    while (input_.native_drag_active.load()) clock_.sleep_ms(kPollMs);
    return true;
  }
  native_snap_done_.store(false);
  auto give_up = [this] {
    input_.native_drag_active.store(false);
    return false;
  };

  platform::WindowId win = pet_id();
  auto info = win ? desktop_.window_info(win) : std::nullopt;
  if (!info) return give_up();
  const std::int32_t w = info->rect.width(), h = info->rect.height();
  platform::Point start;
  if (by_watcher) {
    start = *press;
  } else if (auto c = desktop_.cursor_pos()) {
    start = *c;
  } else {
    return give_up();
  }
  bool prev_down = primary_button_down();
  if (!prev_down && !input_.left_button_down.load()) return give_up();

  state_->dragging->store(true);
  pet_changed();
  if (by_watcher) emit("mewrix-native-drag", "true");
  std::string blocked = take_peek_edge(*state_->peek_edge);
  if (blocked != "none") emit("mewrix-peek-edge", edge_json("none"));
  state_->peek_preview_edge->set("none");

  const auto monitors = desktop_.monitors();
  const std::int32_t dx = info->rect.left - start.x, dy = info->rect.top - start.y;
  const DragLimits limits = drag_limits(w, h);
  platform::Point current{info->rect.left, info->rect.top};
  std::string_view pending = "none", shown = "none";
  std::int64_t pending_since = clock_.now_ms();
  std::int64_t up_since = -1;
  bool first_move = true;

  auto finish = [&] {
    if (by_watcher) emit("mewrix-native-drag", "false");
    state_->dragging->store(false);
    input_.native_drag_active.store(false);
    pet_changed();
  };

  while (!state_->paused->load()) {
    bool down = primary_button_down();
    if (down) {
      up_since = -1;
    } else {
      if (prev_down || !input_.left_button_down.load()) break;
      std::int64_t now = clock_.now_ms();
      if (up_since < 0) up_since = now;
      if (now - up_since >= kStuckButtonMs) break;
    }
    prev_down = down;

    if (auto cursor = desktop_.cursor_pos()) {
      platform::Rect vs = desktop_.virtual_screen().value_or(platform::Rect{0, 0, 0, 0});
      platform::Point target = clamp_drag_target({cursor->x + dx, cursor->y + dy}, vs, w, limits);
      if (!(target == current)) {
        bool moved = move_pet(win, target);
        if (!moved && first_move && !by_watcher) {
          finish();
          return false;
        }
        first_move = false;
        current = target;
      }

      const platform::Rect* work = nullptr;
      for (const auto& m : monitors)
        if (contains(m.rect, *cursor)) {
          work = &m.work;
          break;
        }
      if (!work && !monitors.empty()) work = &monitors.front().work;
      std::string_view proposal = propose_peek_edge(work ? *work : vs, *cursor, current.x, w, limits);
      if (proposal == "none") {
        blocked = "none";  // a geometric "none" frees the edge the drag started from
      } else if (proposal == blocked) {
        proposal = "none";
      }

      if (proposal == "none") {
        if (shown != "none") {
          state_->peek_preview_edge->set("none");
          emit("mewrix-peek-preview", edge_json("none"));
          shown = "none";
          pet_changed();
        }
        pending = "none";
      } else {
        std::int64_t now = clock_.now_ms();
        if (proposal != pending) {
          pending = proposal;
          pending_since = now;
        }
        if (proposal != shown && now - pending_since >= kPreviewDelayMs) {
          state_->peek_preview_edge->set(std::string(proposal));
          emit("mewrix-peek-preview", edge_json(proposal));
          shown = proposal;
          pet_changed();
        }
      }
    }
    clock_.sleep_ms(kPollMs);
  }

  if (by_watcher) {
    snap_to_peek_edge();
    native_snap_done_.store(true);
  }
  finish();
  save_window_position();
  return true;
}

std::string DesktopPetWindow::snap_to_peek_edge() {
  std::string edge = state_->peek_preview_edge->with([](std::string& e) {
    std::string old = e == "left" || e == "right" ? e : "none";
    e = "none";
    return old;
  });
  emit("mewrix-peek-preview", edge_json("none"));

  platform::WindowId win = pet_id();
  auto info = win ? desktop_.window_info(win) : std::nullopt;
  if (info && edge != "none") {
    const platform::Rect& r = info->rect;
    platform::Point centre{std::int32_t((std::int64_t(r.left) * 2 + r.width()) / 2),
                           std::int32_t((std::int64_t(r.top) * 2 + r.height()) / 2)};
    platform::Point ref = desktop_.cursor_pos().value_or(centre);
    auto monitors = desktop_.monitors();
    const platform::MonitorInfo* m = nullptr;
    for (platform::Point p : {ref, centre}) {
      for (const auto& cand : monitors)
        if (!m && contains(cand.rect, p)) m = &cand;
    }
    if (!m) {
      if (auto near = desktop_.monitor_of(win))
        for (const auto& cand : monitors)
          if (!m && cand.rect == *near) m = &cand;
    }
    if (!m)
      for (const auto& cand : monitors)
        if (!m && cand.primary) m = &cand;
    if (m) {
      const platform::Rect& a = m->work.width() > 0 && m->work.height() > 0 ? m->work : m->rect;
      std::int32_t ny = clamp_range(r.top, a.top, std::max<std::int64_t>(a.top, std::int64_t(a.bottom) - r.height()));
      std::int32_t nx = edge == "left" ? a.left : static_cast<std::int32_t>(std::int64_t(a.right) - r.width());
      (void)move_pet(win, {nx, ny});
    }
  }
  state_->peek_edge->set(edge);
  emit("mewrix-peek-edge", edge_json(edge));
  pet_changed();
  return edge;
}

}  // namespace mewrix::petwindow
