#include "platform/fake/fake_desktop.h"

#include <algorithm>

namespace mewrix::fake {

using Lock = std::lock_guard<std::recursive_mutex>;

platform::WindowInfo* FakeDesktop::find(platform::WindowId id) {
  for (auto& w : stack)
    if (w.id == id) return &w;
  return nullptr;
}

const FakeDesktop::PointerStep* FakeDesktop::pointer_step() {
  if (!path_clock || pointer_path.empty()) return nullptr;
  std::int64_t now = path_clock->now_ms();
  const PointerStep* at = &pointer_path.front();
  for (const auto& s : pointer_path)
    if (s.at <= now) at = &s;
  return at;
}

std::optional<platform::Point> FakeDesktop::cursor_pos() {
  Lock g(mu);
  ++pointer_reads;
  if (auto* s = pointer_step()) return s->p;
  return cursor;
}
bool FakeDesktop::key_down(std::uint32_t vk) {
  Lock g(mu);
  if (auto* s = pointer_step(); s && vk == platform::VK_LBUTTON) return s->down;
  return keys_down.count(vk) != 0;
}
bool FakeDesktop::buttons_swapped() {
  Lock g(mu);
  return swapped;
}
std::optional<platform::Rect> FakeDesktop::virtual_screen() {
  Lock g(mu);
  return screen;
}
std::vector<platform::MonitorInfo> FakeDesktop::monitors() {
  Lock g(mu);
  return monitor_list;
}
std::optional<platform::Rect> FakeDesktop::monitor_of(platform::WindowId window) {
  Lock g(mu);
  auto* w = find(window);
  if (!w || monitor_list.empty()) return std::nullopt;
  for (auto& m : monitor_list) {
    auto& r = m.rect;
    int cx = (w->rect.left + w->rect.right) / 2, cy = (w->rect.top + w->rect.bottom) / 2;
    if (cx >= r.left && cx < r.right && cy >= r.top && cy < r.bottom) return r;
  }
  return monitor_list.front().rect;
}
platform::WindowId FakeDesktop::foreground_window() {
  Lock g(mu);
  return foreground;
}
std::vector<platform::WindowInfo> FakeDesktop::windows_top_down() {
  Lock g(mu);
  return stack;
}
std::optional<platform::WindowInfo> FakeDesktop::window_info(platform::WindowId window) {
  Lock g(mu);
  if (auto* w = find(window)) return *w;
  return std::nullopt;
}
platform::WindowId FakeDesktop::window_at(platform::Point p) {
  Lock g(mu);
  ++window_at_calls;
  if (window_at_override) return *window_at_override;
  for (auto& w : stack)
    if (w.visible && !w.minimized && p.x >= w.rect.left && p.x < w.rect.right && p.y >= w.rect.top &&
        p.y < w.rect.bottom)
      return w.id;
  return 0;
}
platform::WindowId FakeDesktop::find_own_window(const std::string& title) {
  Lock g(mu);
  for (auto& w : stack)
    if (w.title == title) return w.id;
  return 0;
}
double FakeDesktop::scale_factor(platform::WindowId) {
  Lock g(mu);
  return scale;
}
bool FakeDesktop::set_click_through(platform::WindowId window, bool on) {
  Lock g(mu);
  actions.push_back("click_through:" + std::to_string(window) + ":" + (on ? "1" : "0"));
  click_through_state[window] = on;
  return true;
}
std::optional<bool> FakeDesktop::click_through(platform::WindowId window) {
  Lock g(mu);
  auto it = click_through_state.find(window);
  if (it == click_through_state.end()) return std::nullopt;
  return it->second;
}
bool FakeDesktop::make_topmost(platform::WindowId window) {
  Lock g(mu);
  actions.push_back("topmost:" + std::to_string(window));
  if (auto* w = find(window)) {
    w->topmost = true;
    auto copy = *w;
    stack.erase(std::remove_if(stack.begin(), stack.end(), [&](auto& x) { return x.id == window; }), stack.end());
    stack.insert(stack.begin(), copy);
  }
  return true;
}
bool FakeDesktop::move_window(platform::WindowId window, platform::Point p) {
  Lock g(mu);
  actions.push_back("move:" + std::to_string(window) + ":" + std::to_string(p.x) + "," + std::to_string(p.y));
  auto* w = find(window);
  if (fail_moves || !w) return false;
  w->rect = {p.x, p.y, p.x + w->rect.width(), p.y + w->rect.height()};
  return true;
}

bool FakeDesktop::place_below(platform::WindowId window, platform::WindowId sibling, bool leave_topmost) {
  Lock g(mu);
  actions.push_back("below:" + std::to_string(window) + ":" + std::to_string(sibling) + ":" +
                    (leave_topmost ? "1" : "0"));
  auto* w = find(window);
  if (!w) return false;
  if (leave_topmost) w->topmost = false;
  if (sibling && find(sibling)) {
    auto copy = *w;
    stack.erase(std::remove_if(stack.begin(), stack.end(), [&](auto& x) { return x.id == window; }), stack.end());
    auto it = std::find_if(stack.begin(), stack.end(), [&](auto& x) { return x.id == sibling; });
    stack.insert(it + 1, copy);
  }
  return true;
}

std::optional<bool> FakeDesktop::wait_monitors_changed(std::int64_t timeout_ms) {
  MonitorWait next;
  {
    Lock g(mu);
    monitor_wait_timeouts.push_back(timeout_ms);
    if (monitor_waits.empty()) return std::nullopt;
    next = std::move(monitor_waits.front());
    monitor_waits.pop_front();
  }
  if (next.step) next.step();
  return next.told;
}

}  // namespace mewrix::fake
