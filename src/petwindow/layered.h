#pragma once
// The layered path: on desktops where the see-through web view cannot be
// see-through, the pet page hands each drawn frame to a window of our own that
// shows only the pet's pixels. This file holds that window's shared state, the
// frame conversion, the operations other threads steer it with (each only stores
// a value and posts a task to the window's thread), and what the window does on
// its thread: paint, show and hide, keep on top, take or pass clicks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/flags.h"
#include "platform/desktop.h"
#include "platform/layered_window.h"
#include "platform/shell.h"
#include "state/app_state.h"

namespace mewrix::petwindow {

// ---- values --------------------------------------------------------------------------

// The constant alpha for an opacity setting: the opacity rule (not finite: 1;
// 10..100 read as a percentage; clamped to 0.2..1), times 255, rounded, 51..255.
std::uint8_t win7_alpha_for_opacity(double opacity);
// The alpha the window takes from a posted value: held to 51..255.
std::uint8_t win7_alpha_from_message(std::int64_t value);
// A frame header's width or height: decimal digits with an optional "+", printable
// ASCII only, no overflow of 32 bits; 0 for anything else or when missing.
std::uint32_t parse_frame_dimension(const std::map<std::string, std::string>& headers, const std::string& name);

// The latest frame: red, green, blue, alpha, straight, as the page sent it, rows
// top-down; `changed`: the rows, and the columns within them, that changed
// since the window last showed it.
struct FrameState {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool ready = false;
  platform::RowBand changed;
};
// Stores straight-alpha RGBA rows in `frame`: a whole frame (sides 1..4096,
// exactly width x height x 4 bytes from row 0) replaces what it holds; whole rows
// from row `top` on, of a frame of the size it holds, replace those rows; with
// `columns` (1..width - left; 0 means the whole width) the body holds only
// columns left.. of each of those rows, and only they are replaced. The rows
// and columns stored join `frame.changed`. False, and `frame` unchanged, for
// anything else.
bool store_frame(FrameState& frame, std::string_view rgba, std::uint32_t width, std::uint32_t height,
                 std::uint32_t top = 0, std::uint32_t left = 0, std::uint32_t columns = 0);
// Stores the changed pixels of a frame of the size `frame` holds, coded as ops
// against the pixels it holds, over columns left..left + columns (0: the whole
// width) of the rows from `top` on, one pixel after the other, row after row:
// each op's first byte says what it is (the page's changedOps lists them: a
// pixel from the table of the last 64 by their hash, the pixel held there moved a
// little in red, green and blue or given a new alpha, the last pixel again or
// given a new alpha, a whole pixel, or pixels left as they are). The rows and
// columns the coded pixels lie in join `frame.changed`. False, and `frame`
// unchanged, for a body that codes no pixel, an unknown op or one cut short, ops past the last
// row, or when no whole frame of that size is held.
bool store_ops(FrameState& frame, std::string_view body, std::uint32_t width, std::uint32_t height, std::uint32_t top,
               std::uint32_t left, std::uint32_t columns);
// Where a frame's body lies within the frame: the first row ("x-y") and column
// ("x-x"), 0 when the header is absent, none when it is not a number; and how
// many columns each row holds ("x-cw"), 0 (the whole width) when absent, none
// when it is not a number above 0.
std::optional<std::uint32_t> parse_frame_top(const std::map<std::string, std::string>& headers);
std::optional<std::uint32_t> parse_frame_left(const std::map<std::string, std::string>& headers);
std::optional<std::uint32_t> parse_frame_columns(const std::map<std::string, std::string>& headers);

// The overlay's pieces from the page's flat list of groups of five: left, top,
// right, bottom, radius in the page's device pixels, right and bottom exclusive
// (the edge the page rounds up to). Empty groups are left out, a trailing
// incomplete group is ignored; the corners are twice the radius across, at most
// the piece's width and height.
std::vector<platform::ShapePiece> overlay_pieces(const std::vector<std::int32_t>& ints);

// ---- the window ----------------------------------------------------------------------

class LayeredPet {
 public:
  // `start_drag` moves the pet with the pointer from a press point (screen
  // pixels) until the release, on a thread of its own.
  LayeredPet(platform::LayeredWindow& window, platform::Shell& shell, platform::Desktop& desktop,
             input::InputFlags& input, std::shared_ptr<state::AppState> state,
             std::function<void(platform::Point)> start_drag);

  // Makes the window (shown, at `position` with `size`), kept above when `topmost`;
  // with per-pixel alpha when a compositor draws. The error text when it failed.
  Status open(platform::Point position, platform::Size size, bool topmost);
  bool exists() { return window_.id() != 0; }
  platform::WindowId window_id() { return window_.id(); }

  // ---- any thread: store and post ----
  void post_move(platform::Point p);
  void post_topmost_flag(bool on);
  void post_reassert_topmost();
  void post_opacity(double opacity);
  void post_click_through(bool on);
  void post_visible(bool visible);
  void close();
  // The window's rectangle, width and height at least 1; none without a window.
  std::optional<platform::Rect> window_rect();
  // Whether the program shows the window (whether or not a window manager has it
  // mapped now).
  bool window_visible();
  // The pointer is over the pet (the cursor watcher says so on every tick).
  void set_hover(bool over);
  bool click_through() const { return click_through_.load(); }

  // ---- main thread: frames and the overlay ----
  // Stores a frame (or rows of one, or its changes coded as ops: header "x-ops") sent by the page and asks the window
  // to repaint, at most one repaint waiting however fast frames come. False when the body was not stored.
  bool present_frame(std::string_view body, bool raw, const std::map<std::string, std::string>& headers);
  std::atomic<bool> overlay_active{false};

  // ---- the window's thread ----
  void paint();
  void pointer(const platform::LayeredPointerEvent& e);
  // The window was mapped or unmapped, by this program or by a window manager: the page is told.
  void mapped(bool on);

  // For tests and the frame dump.
  std::uint64_t paint_count() const { return paints_.load(); }
  std::uint8_t alpha() const { return alpha_.load(); }
  bool repaint_pending() const { return repaint_pending_.load(); }

 private:
  bool accepts_mouse();
  bool post(std::function<void()> task);

  platform::LayeredWindow& window_;
  platform::Shell& shell_;
  platform::Desktop& desktop_;
  input::InputFlags& input_;
  std::shared_ptr<state::AppState> state_;
  std::function<void(platform::Point)> start_drag_;

  std::mutex frame_mu_;
  FrameState frame_;

  std::atomic<bool> visible_{true};
  std::atomic<bool> always_on_top_{true};
  std::atomic<bool> click_through_{false};
  std::atomic<bool> hover_{false};
  std::atomic<std::uint8_t> alpha_{255};
  std::atomic<bool> repaint_pending_{false};
  std::atomic<bool> dump_written_{false};
  std::atomic<std::uint64_t> paints_{0};
  std::atomic<std::uint64_t> dump_counter_{0};

  // the window's thread
  std::vector<std::uint8_t> paint_copy_;  // the frame as last handed to the window
  std::uint32_t paint_w_ = 0;
  std::uint32_t presented_w_ = 0, presented_h_ = 0;  // the size last shown
  std::optional<bool> applied_click_through_;
  bool applied_hand_ = false;
};

}  // namespace mewrix::petwindow
