#pragma once
// A window that shows the pet's pixels alone, for desktops where a see-through web
// view cannot be see-through (no compositing manager). It lives on a thread of its
// own: other threads reach it only by posting tasks, which run on that thread in
// the order they were posted; the drawing and window operations below are called
// only from that thread (inside a posted task or an event callback).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/desktop.h"  // Point, Rect, WindowId
#include "util/result.h"

namespace mewrix::platform {

struct LayeredWindowConfig {
  std::string title;
  Point position;          // physical pixels
  std::int32_t width = 1;  // below 1 counts as 1
  std::int32_t height = 1;
  bool topmost = true;
  // Per-pixel alpha through a 32-bit visual; only where a compositing manager
  // draws it. Without one the window shows the opaque pixels inside a shape.
  bool translucent = false;
};

// What the pointer did on the window; points in physical pixels.
struct LayeredPointerEvent {
  enum class Kind { left_press, right_press, right_release };
  Kind kind = Kind::left_press;
  Point client;  // relative to the window's top-left corner (may be negative)
  Point root;    // on the screen
};
using LayeredPointerHandler = std::function<void(const LayeredPointerEvent&)>;
// The window was mapped (true) or unmapped (false) on the screen: by this program
// or by a window manager (another workspace, minimised).
using LayeredMapHandler = std::function<void(bool mapped)>;

// Rows [top, bottom) of a frame and, within them, columns [left, right): by
// default every column (a right edge past the frame's means its last column).
// Empty when bottom is not past top.
struct RowBand {
  static constexpr std::uint32_t kRowEnd = 0xffffffffu;
  std::uint32_t top = 0;
  std::uint32_t bottom = 0;
  std::uint32_t left = 0;
  std::uint32_t right = kRowEnd;
  bool empty() const { return bottom <= top; }
  // The smallest band holding both.
  RowBand merged(RowBand o) const {
    if (o.empty()) return *this;
    if (empty()) return o;
    return {std::min(top, o.top), std::max(bottom, o.bottom), std::min(left, o.left), std::max(right, o.right)};
  }
  // The columns within a frame `width` pixels wide, [first, end); end past first.
  std::uint32_t first_column(std::uint32_t width) const { return left < width ? left : 0; }
  std::uint32_t end_column(std::uint32_t width) const {
    return right > first_column(width) && right < width ? right : width;
  }
  bool operator==(const RowBand&) const = default;
};

class LayeredWindow {
 public:
  virtual ~LayeredWindow() = default;

  // Whether a compositing manager draws the screen now (it owns the screen's
  // compositing-manager selection). False when the display cannot be reached.
  virtual bool compositor_present() = 0;

  // Creates the window, shown without taking the focus, on a thread of its own
  // with its own display connection, and returns once it exists; the error text
  // when it could not be made. `on_pointer` and `on_mapped` are called on the
  // window's thread. At most one window per object.
  virtual Status open(const LayeredWindowConfig& config, LayeredPointerHandler on_pointer,
                      LayeredMapHandler on_mapped) = 0;
  // Runs `task` on the window's thread after the tasks posted before it. False,
  // and the task is dropped, when no window is running.
  virtual bool post(std::function<void()> task) = 0;
  // Runs `task` on the window's thread once `delay` has passed (tasks due at the
  // same time in the order they were posted). False, and the task is dropped,
  // when no window is running.
  virtual bool post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;

  // ---- any thread ----
  // The window's id on the desktop (as platform::Desktop knows it); 0 when none.
  virtual WindowId id() = 0;
  // Outer rectangle on the screen; none without a window.
  virtual std::optional<Rect> rect() = 0;

  // ---- the window's thread only ----
  // Shows a frame: `rgba` holds width x height pixels, rows top-down, red, green,
  // blue, alpha with straight (not premultiplied) colours; `alpha` is a constant
  // opacity on top. Only the pixels in `changed` differ from the frame shown
  // before (the window redraws the whole frame when it shows none of this size yet).
  // The window takes the frame's size. False when nothing could be drawn.
  virtual bool present(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height, RowBand changed,
                       std::uint8_t alpha) = 0;
  virtual void set_visible(bool visible) = 0;
  virtual void move(Point position) = 0;
  // Keep above ordinary windows, or not.
  virtual void set_topmost(bool on) = 0;
  // Back to the top of the stack (kept above).
  virtual void raise() = 0;
  // On: every click passes through. Off: the drawn pixels take clicks.
  virtual void set_click_through(bool on) = 0;
  // The hand pointer while the pointer is over the pet, else the arrow.
  virtual void set_hand_cursor(bool hand) = 0;
  // Destroys the window; its thread ends after this task.
  virtual void close() = 0;
};

}  // namespace mewrix::platform
