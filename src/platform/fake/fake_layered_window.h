#pragma once
// A scriptable layered window: posted tasks wait until the test runs them (as the
// window's thread would), and every window operation is recorded.
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/layered_window.h"

namespace mewrix::fake {

class FakeLayeredWindow : public platform::LayeredWindow {
 public:
  // Script
  bool compositor = false;
  std::string open_error;  // non-empty: open fails with it
  bool present_fails = false;
  bool refuse_posts = false;  // the window's queue takes nothing (as when it just went away)

  // Record
  platform::LayeredWindowConfig config;
  bool opened = false;
  bool closed = false;
  bool shown = true;
  bool topmost = false;
  bool click_through = false;
  bool hand = false;
  int raises = 0;
  int click_through_changes = 0;
  platform::Point position;
  struct Frame {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0, height = 0;
    platform::RowBand changed;
    std::uint8_t alpha = 0;
  };
  std::vector<Frame> frames;

  bool compositor_present() override { return compositor; }
  Status open(const platform::LayeredWindowConfig& c, platform::LayeredPointerHandler on_pointer,
              platform::LayeredMapHandler on_mapped) override {
    if (!open_error.empty()) return make_error(open_error);
    config = c;
    position = c.position;
    topmost = c.topmost;
    handler = std::move(on_pointer);
    map_handler = std::move(on_mapped);
    opened = true;
    return {};
  }
  bool post(std::function<void()> task) override { return post_after(std::chrono::milliseconds(0), std::move(task)); }
  bool post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    std::lock_guard<std::mutex> g(mu_);
    if (!opened || closed || refuse_posts) return false;
    queue_.push_back({std::max(delay, std::chrono::milliseconds(0)), std::move(task)});
    return true;
  }
  platform::WindowId id() override { return opened && !closed ? 77 : 0; }
  std::optional<platform::Rect> rect() override {
    if (!opened || closed) return std::nullopt;
    std::uint32_t w = frames.empty() ? std::uint32_t(config.width) : frames.back().width;
    std::uint32_t h = frames.empty() ? std::uint32_t(config.height) : frames.back().height;
    return platform::Rect{position.x, position.y, position.x + std::int32_t(w), position.y + std::int32_t(h)};
  }

  bool present(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h, platform::RowBand changed,
               std::uint8_t alpha) override {
    if (present_fails) return false;
    frames.push_back({std::vector<std::uint8_t>(rgba, rgba + std::size_t(w) * h * 4), w, h, changed, alpha});
    return true;
  }
  // Mapped or unmapped as asked, reported when that changes, as the X server would.
  void set_visible(bool v) override {
    shown = v;
    mapped(v);
  }
  void move(platform::Point p) override { position = p; }
  void set_topmost(bool on) override { topmost = on; }
  void raise() override { ++raises; }
  void set_click_through(bool on) override {
    click_through = on;
    ++click_through_changes;
  }
  void set_hand_cursor(bool h) override { hand = h; }
  void close() override { closed = true; }

  // Runs the posted tasks as the window's thread would, those posted for later
  // once `time` has passed as many milliseconds since they were posted (by
  // default all of them), each in the order they are due; how many ran.
  std::size_t run_posted(std::chrono::milliseconds time = std::chrono::milliseconds::max()) {
    std::size_t n = 0;
    for (;;) {
      std::function<void()> t;
      {
        std::lock_guard<std::mutex> g(mu_);
        auto first = std::min_element(queue_.begin(), queue_.end(),
                                      [](const Posted& a, const Posted& b) { return a.delay < b.delay; });
        if (first == queue_.end() || first->delay > time) return n;
        t = std::move(first->task);
        queue_.erase(first);
      }
      t();
      ++n;
    }
  }
  std::size_t posted() {
    std::lock_guard<std::mutex> g(mu_);
    return queue_.size();
  }
  // The delays of the tasks waiting, in the order they were posted.
  std::vector<std::chrono::milliseconds> posted_delays() {
    std::lock_guard<std::mutex> g(mu_);
    std::vector<std::chrono::milliseconds> out;
    for (auto& p : queue_) out.push_back(p.delay);
    return out;
  }
  // The pointer as the window's thread reports it.
  void pointer(platform::LayeredPointerEvent::Kind kind, platform::Point client) {
    if (handler) handler({kind, client, {position.x + client.x, position.y + client.y}});
  }

  // The window mapped or unmapped (by a window manager when the program did not
  // ask), reported as the window's thread would when that changes.
  void mapped(bool on) {
    if (on_screen == on) return;
    on_screen = on;
    if (map_handler) map_handler(on);
  }
  bool on_screen = true;

  platform::LayeredPointerHandler handler;
  platform::LayeredMapHandler map_handler;

 private:
  struct Posted {
    std::chrono::milliseconds delay;
    std::function<void()> task;
  };
  std::mutex mu_;
  std::deque<Posted> queue_;
};

}  // namespace mewrix::fake
