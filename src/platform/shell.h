#pragma once
// The application shell: windows with web views by label ("main", "menu", "live"),
// pages served from the executable, named commands from pages, named events to
// pages and native listeners, the main thread, the event loop and exit.
//
// Events go to every web view first, then to the native listeners of that name,
// in the order they were emitted. Payloads are JSON texts.
//
// Threads: window calls and command handling happen on the main thread. Calls made
// from another thread are handed to the main thread by the backend itself.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"  // Point
#include "util/result.h"

namespace mewrix::platform {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// How a window is built. Sizes are logical pixels.
struct WindowConfig {
  std::string label;
  std::string page;  // path in the page table, e.g. "index.html"
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<Point> position;  // physical pixels
  bool transparent = false;       // see-through background (RGBA visual, clear page background)
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool resizable = true;
  bool visible = true;
  bool focus = true;             // take the focus when first shown
  std::optional<Size> min_size;  // the window manager keeps the window at least this big
  bool hide_on_close = false;    // a close request is only reported: the window stays
  // Whether the web engine composites the page: its layers drawn with GL on
  // threads of their own (in both processes). Without it the engine paints the
  // page in software into one backing store, which costs less memory and fewer
  // threads, but updates it rectangle by rectangle over what it held: where a
  // see-through page turns transparent the old pixels stay.
  bool composited = true;
};

// A rectangle with round corners (ellipses `corner` pixels across) in a window's
// physical pixels from its top-left corner; right and bottom exclusive.
struct ShapePiece {
  Rect rect;
  std::int32_t corner = 0;
  bool operator==(const ShapePiece&) const = default;
};

// What happens to a window that its owner may want to hear of.
enum class WindowEvent {
  close_requested,  // its close button, the window manager or its own page asked to close it
  destroyed,        // it is gone, whatever ended it (a close request, or close_window)
  focus_gained,     // it became the window with the keyboard focus
  focus_lost,       // it stopped being that window
  mapped,           // it came on the screen: shown by its owner, or by a window manager (its workspace shown again)
  unmapped,         // it went off the screen: hidden by its owner, or by a window manager (another workspace)
};
using WindowEventHandler = std::function<void(WindowEvent)>;

// The answer channel of one page command: takes exactly one answer. Later answers
// are ignored. Answers may come from any thread.
class Reply {
 public:
  virtual ~Reply() = default;
  // `json` is the JSON text of the success value.
  void ok(std::string json);
  void error(std::string text);
  bool answered() const;

 protected:
  virtual void deliver(bool ok, std::string text) = 0;

 private:
  mutable std::mutex mu_;
  bool done_ = false;
};
using ReplyPtr = std::shared_ptr<Reply>;

// One command as a page sent it.
struct Invocation {
  std::string window;       // label of the calling window
  std::string name;         // command name, matched exactly
  std::string json = "{}";  // payload as JSON text (when not raw)
  bool is_raw = false;      // the page sent a byte body instead of named arguments
  std::string raw;          // that body
  std::map<std::string, std::string> headers;
  ReplyPtr reply;
};

// Returns false for a name it does not know, leaving the call unanswered; the shell
// then answers "Command {name} not found".
using CommandHandler = std::function<bool(Invocation&)>;

class Shell {
 public:
  using ListenerId = std::uint64_t;
  using Listener = std::function<void(const std::string& payload)>;

  virtual ~Shell() = default;

  // ---- events ----
  // Delivers `payload` (a JSON text) as event `event` to all web views and then to
  // all native listeners of that name. Error text when the event name is invalid
  // or delivery cannot start.
  virtual Status emit(std::string_view event, std::string payload) = 0;

  // Native listener for one event name; called on the emitting thread.
  virtual ListenerId listen(std::string event, Listener listener) = 0;
  virtual void unlisten(ListenerId id) = 0;

  // ---- threads ----
  // Runs `fn` on the main thread: inline when called there, else queued.
  virtual void run_on_main(std::function<void()> fn) = 0;

  // The operations below have do-nothing defaults (windows report "not
  // available", queries none), so a shell that only carries events, such as a
  // benchmark's or a probe's, need not spell them out.

  // ---- commands ----
  virtual void set_command_handler(CommandHandler handler);

  // ---- windows (main thread) ----
  virtual Status create_window(const WindowConfig& config);
  virtual bool has_window(std::string_view label);
  virtual Status show_window(std::string_view label);
  virtual Status hide_window(std::string_view label);
  virtual Status close_window(std::string_view label);
  virtual Status focus_window(std::string_view label);
  virtual std::optional<bool> is_window_visible(std::string_view label);
  virtual Status set_window_size(std::string_view label, Size size, bool physical);
  virtual Status set_window_position(std::string_view label, Point physical);
  virtual std::optional<Point> window_position(std::string_view label);   // physical
  virtual std::optional<Size> window_outer_size(std::string_view label);  // physical
  virtual std::optional<double> window_scale_factor(std::string_view label);
  virtual Status set_always_on_top(std::string_view label, bool on);
  // Cuts the window to the union of `pieces`, both where it shows and where it
  // takes clicks: an empty list leaves nothing of it (it stays mapped, so its page
  // goes on rendering); none gives it back its whole area.
  virtual Status set_window_shape(std::string_view label, const std::optional<std::vector<ShapePiece>>& pieces);
  // Brings a minimised window back.
  virtual Status unminimize_window(std::string_view label);
  // Composites the window's page or stops doing so (WindowConfig::composited),
  // while the page stays loaded.
  virtual Status set_window_composited(std::string_view label, bool composited);
  // Calls `handler` on the main thread with the window's events until it is
  // destroyed; replaces an earlier handler. A close request that is not refused
  // (the window "main" refuses one, and a window built with `hide_on_close`) is
  // followed by the destruction.
  virtual Status set_window_event_handler(std::string_view label, WindowEventHandler handler);
  // Whether the focus is in the window now: the window itself or one of its own
  // pop-ups (such as an open drop-down list of its page).
  virtual bool is_window_foreground(std::string_view label);
  // The primary screen's size in physical pixels (the system metrics).
  virtual std::optional<Size> primary_screen_size();

  // ---- clipboard ----
  // Puts `text` (UTF-8) on the system clipboard, replacing what it held. Pages
  // copy through this: the web view's own clipboard writer leaves the system
  // clipboard empty in the program's windows.
  virtual Status write_clipboard(std::string text);

  // ---- event loop ----
  // Starts the loop, creates `windows` in order and then calls `on_ready` once on
  // the main thread. A window that cannot be created, or an error from `on_ready`,
  // ends the loop with status 1 and the text on the standard error stream. Returns
  // the exit status once `exit` was called.
  virtual int run_event_loop(std::vector<WindowConfig> windows, std::function<Status()> on_ready);
  // Asks the loop to end with `status`. Callable from any thread.
  virtual void exit(int status);
  // Calls `handler` on the main thread when the system asks the program to end
  // (on Linux: SIGTERM, SIGINT, SIGHUP), so it can end as its own Quit does.
  virtual void set_quit_request_handler(std::function<void()> handler);
};

// Event names: ASCII letters, digits and "-", "/", ":", "_", not empty.
bool is_valid_event_name(std::string_view name);

// Whether an event is one of a small set of texts: the input events of keys,
// buttons, the wheel and typing in a password field (pointer moves carry
// coordinates, so nearly each one is new). The pages get a batch of these as a
// script of its own, which the web engine compiles once per distinct text and
// keeps: a few dozen scripts however much is typed.
bool event_of_few_forms(std::string_view event, std::string_view payload);

// The text the shell answers for a name no handler knows.
std::string command_not_found_text(std::string_view name);

}  // namespace mewrix::platform
