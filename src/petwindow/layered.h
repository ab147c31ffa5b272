#pragma once
// The layered path: on desktops where the see-through web view cannot be
// see-through, the pet page hands each drawn frame to a window of our own that
// shows only the pet's pixels. This file holds that window's shared state, the
// frame conversion, the operations other threads steer it with (each only stores
// a value and posts a task to the window's thread), and what the window does on
// its thread: paint, show and hide, keep on top, take or pass clicks.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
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

// One frame's part of a body that carries several (header "x-parts": the parts
// separated by ";", each six decimal numbers separated by ","): its length in
// bytes, the first row, the first column, how many columns (0: the whole width),
// whether it is ops (1) or pixels (0), and the milliseconds after the first part
// at which it is to be shown. The parts follow each other in the body.
struct FramePart {
  std::size_t offset = 0;
  std::size_t size = 0;
  std::uint32_t top = 0;
  std::uint32_t left = 0;
  std::uint32_t columns = 0;
  bool ops = false;
  std::uint32_t at_ms = 0;
};
// The parts of a body `body_size` bytes long; none when the list is not as above,
// or when the parts' lengths do not add up to the body's.
std::optional<std::vector<FramePart>> parse_frame_parts(std::string_view list, std::size_t body_size);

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
  // to repaint, at most one repaint waiting however fast frames come. A body of several frames' parts ("x-parts")
  // of the frame held is checked whole, then each part is stored and shown at its time; a frame that comes while
  // parts wait is stored after them, all shown at once. False when the body was not stored (none of it).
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
  bool present_parts(std::string_view body, const std::map<std::string, std::string>& headers, std::string_view list);
  // Stores the waiting parts up to `seq` (all: the largest), under frame_mu_; whether any was.
  bool store_waiting(std::uint64_t seq);
  // The window's thread: stores the waiting parts up to `seq` and shows them.
  void show_waiting(std::uint64_t seq);

  platform::LayeredWindow& window_;
  platform::Shell& shell_;
  platform::Desktop& desktop_;
  input::InputFlags& input_;
  std::shared_ptr<state::AppState> state_;
  std::function<void(platform::Point)> start_drag_;

  std::mutex frame_mu_;
  FrameState frame_;
  // Parts of frames checked against frame_ and not yet stored, in order (under frame_mu_).
  struct WaitingPart {
    std::string body;
    FramePart part;
    std::uint32_t width = 0, height = 0;
    std::uint64_t seq = 0;
  };
  std::deque<WaitingPart> waiting_;
  std::uint64_t last_seq_ = 0;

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
