#pragma once
// Scriptable desktop for tests: a window stack, monitors, cursor and key state,
// and a log of the window operations asked of it.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/desktop.h"

namespace mewrix::fake {

class FakeDesktop : public platform::Desktop {
 public:
  std::optional<platform::Point> cursor_pos() override;
  bool key_down(std::uint32_t vk) override;
  bool buttons_swapped() override;
  std::optional<platform::Rect> virtual_screen() override;
  std::vector<platform::MonitorInfo> monitors() override;
  std::optional<platform::Rect> monitor_of(platform::WindowId window) override;
  platform::WindowId foreground_window() override;
  std::vector<platform::WindowInfo> windows_top_down() override;
  std::optional<platform::WindowInfo> window_info(platform::WindowId window) override;
  platform::WindowId window_at(platform::Point p) override;
  platform::WindowId find_own_window(const std::string& title) override;
  double scale_factor(platform::WindowId window) override;
  bool set_click_through(platform::WindowId window, bool on) override;
  std::optional<bool> click_through(platform::WindowId window) override;
  bool make_topmost(platform::WindowId window) override;
  bool move_window(platform::WindowId window, platform::Point p) override;
  bool place_below(platform::WindowId window, platform::WindowId sibling, bool leave_topmost) override;
  // The next scripted wait: its step runs, then its answer; with none left, none
  // (a desktop that does not tell of monitor changes).
  std::optional<bool> wait_monitors_changed(std::int64_t timeout_ms) override;

  // Script.
  std::optional<platform::Point> cursor{platform::Point{0, 0}};
  std::set<std::uint32_t> keys_down;
  bool swapped = false;
  std::optional<platform::Rect> screen{platform::Rect{0, 0, 1920, 1080}};
  std::vector<platform::MonitorInfo> monitor_list{{"M1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true, ""}};
  platform::WindowId foreground = 0;
  std::vector<platform::WindowInfo> stack;  // topmost first
  std::map<platform::WindowId, bool> click_through_state;
  double scale = 1.0;
  // A window that answers window_at whatever the point (0: hit-test the stack).
  std::optional<platform::WindowId> window_at_override;
  // A pointer moving over time: from `at` (ms of `path_clock`) on, the cursor is at
  // `p` and the physical left button is `down`. While set it replaces `cursor` and
  // the left button of `keys_down`.
  struct PointerStep {
    std::int64_t at;
    platform::Point p;
    bool down;
  };
  std::vector<PointerStep> pointer_path;
  platform::Clock* path_clock = nullptr;
  std::uint64_t pointer_reads = 0;
  // Moves fail while set.
  bool fail_moves = false;
  // Operations, in order: "click_through:<id>:<0|1>", "topmost:<id>", "below:<id>:<sibling>:<0|1>",
  // "move:<id>:<x>,<y>".
  std::vector<std::string> actions;
  std::uint64_t window_at_calls = 0;
  struct MonitorWait {
    std::function<void()> step;
    std::optional<bool> told;
  };
  std::deque<MonitorWait> monitor_waits;
  std::vector<std::int64_t> monitor_wait_timeouts;

  platform::WindowInfo* find(platform::WindowId id);
  const PointerStep* pointer_step();
  mutable std::recursive_mutex mu;
};

}  // namespace mewrix::fake
