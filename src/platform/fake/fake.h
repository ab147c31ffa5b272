#pragma once
// The scriptable backend used by tests: in-memory shell with windows, recorded
// events and a command driver; a virtual clock.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/shell.h"

namespace mewrix::fake {

struct EmittedEvent {
  std::string name;
  std::string payload;
};

struct FakeWindow {
  platform::WindowConfig config;
  bool visible = true;
  bool always_on_top = false;
  bool focused = false;
  platform::Point position;  // physical
  platform::Size size;       // physical
  double scale = 1.0;
  std::optional<std::vector<platform::ShapePiece>> shape;  // none: the whole window
  bool composited = true;                                  // as created, then as last set
};

// What a command answered.
struct FakeAnswer {
  bool answered = false;
  bool ok = false;
  std::string text;  // JSON text on success, error text on failure
};

class FakeShell : public platform::Shell {
 public:
  Status emit(std::string_view event, std::string payload) override;
  ListenerId listen(std::string event, Listener listener) override;
  void unlisten(ListenerId id) override;
  void run_on_main(std::function<void()> fn) override;
  void set_command_handler(platform::CommandHandler handler) override;

  Status create_window(const platform::WindowConfig& config) override;
  bool has_window(std::string_view label) override;
  Status show_window(std::string_view label) override;
  Status hide_window(std::string_view label) override;
  Status close_window(std::string_view label) override;
  Status focus_window(std::string_view label) override;
  std::optional<bool> is_window_visible(std::string_view label) override;
  Status set_window_size(std::string_view label, platform::Size size, bool physical) override;
  Status set_window_position(std::string_view label, platform::Point physical) override;
  std::optional<platform::Point> window_position(std::string_view label) override;
  std::optional<platform::Size> window_outer_size(std::string_view label) override;
  std::optional<double> window_scale_factor(std::string_view label) override;
  Status set_always_on_top(std::string_view label, bool on) override;
  Status set_window_shape(std::string_view label,
                          const std::optional<std::vector<platform::ShapePiece>>& pieces) override;
  Status unminimize_window(std::string_view label) override;
  Status set_window_composited(std::string_view label, bool composited) override;
  Status set_window_event_handler(std::string_view label, platform::WindowEventHandler handler) override;
  bool is_window_foreground(std::string_view label) override;
  std::optional<platform::Size> primary_screen_size() override;
  Status write_clipboard(std::string text) override;

  int run_event_loop(std::vector<platform::WindowConfig> windows, std::function<Status()> on_ready) override;
  void exit(int status) override;
  void set_quit_request_handler(std::function<void()> handler) override { quit_handler_ = std::move(handler); }
  // Acts as the system asking the program to end.
  void request_quit() {
    if (quit_handler_) quit_handler_();
  }

  // ---- test driver ----
  // Every event delivered to the pages, in order.
  std::vector<EmittedEvent> events() const;
  std::vector<EmittedEvent> events_named(std::string_view name) const;
  void clear_events();
  // When set, emit fails with this text (delivery errors).
  void fail_emits(std::string error);

  // Sends a command as page `window` would, with a JSON payload or a raw body.
  // Returns the answer given by the time the handler returns; an answer a command
  // gives later from another thread is not seen here.
  FakeAnswer invoke(std::string name, std::string json_payload = "{}", std::string window = "main");
  FakeAnswer invoke_raw(std::string name, std::string body, std::map<std::string, std::string> headers = {},
                        std::string window = "main");
  std::optional<FakeWindow> window(std::string_view label) const;
  // What the clipboard holds (nothing until something was written).
  std::optional<std::string> clipboard() const;
  // Acts as the window manager's close button: the close request, then (unless
  // the window is "main" or hides on close) the destruction, each to the window's
  // event handler.
  void request_close(std::string_view label);
  // The next create_window of `label` fails with `error`.
  void fail_next_create(std::string label, std::string error);
  // Runs inside every create_window, before the window exists.
  void on_create(std::function<void(const platform::WindowConfig&)> hook) { create_hook_ = std::move(hook); }
  void set_primary_screen(std::optional<platform::Size> s);
  // Acts as the desktop moving the focus to or from a window.
  void send_focus(std::string_view label, bool focused);
  // Acts as the server putting a window on the screen or taking it off.
  void send_mapped(std::string_view label, bool mapped);
  // The window that has the focus now (none: another program's).
  void set_foreground(std::optional<std::string> label);
  // Window calls made, one line each (e.g. "main:position 10,20").
  std::vector<std::string> window_log() const;
  void clear_window_log();
  std::optional<int> exit_status() const;
  // The status run_event_loop returns when nothing called exit.
  void set_loop_status(int s) { loop_status_ = s; }
  bool on_ready_ran() const { return on_ready_ran_; }
  std::optional<std::string> on_ready_error() const { return on_ready_error_; }

 private:
  FakeAnswer send(platform::Invocation call);
  void log(std::string line);
  void send_window_event(std::string_view label, platform::WindowEvent event);

  mutable std::mutex mu_;
  std::vector<EmittedEvent> events_;
  std::map<ListenerId, std::pair<std::string, Listener>> listeners_;
  ListenerId next_id_ = 1;
  std::string fail_;
  platform::CommandHandler handler_;
  std::map<std::string, FakeWindow, std::less<>> windows_;
  std::optional<platform::Size> screen_ = platform::Size{1920, 1080};
  std::vector<std::string> window_log_;
  std::optional<std::string> clipboard_;
  std::optional<int> exit_status_;
  int loop_status_ = 0;
  bool on_ready_ran_ = false;
  std::optional<std::string> on_ready_error_;
  std::function<void()> quit_handler_;
  std::map<std::string, platform::WindowEventHandler, std::less<>> window_handlers_;
  std::map<std::string, std::string, std::less<>> create_failures_;
  std::function<void(const platform::WindowConfig&)> create_hook_;
  std::optional<std::string> foreground_;
};

// Virtual time: sleeping advances the clock at once.
class FakeClock : public platform::Clock {
 public:
  explicit FakeClock(std::int64_t start_ms = 1'000'000, std::int64_t unix_start_ms = 1'800'000'000'000)
      : now_(start_ms), unix_offset_(unix_start_ms - start_ms) {}
  std::int64_t now_ms() override { return now_.load(); }
  std::int64_t unix_ms() override { return now_.load() + unix_offset_; }
  void sleep_ms(std::int64_t ms) override {
    if (ms > 0) now_ += ms;
    sleeps_ += 1;
    std::lock_guard<std::mutex> g(mu_);
    sleep_log_.push_back(ms);
  }
  void advance(std::int64_t ms) { now_ += ms; }
  std::uint64_t sleep_count() const { return sleeps_.load(); }
  std::vector<std::int64_t> sleep_log() const {
    std::lock_guard<std::mutex> g(mu_);
    return sleep_log_;
  }

 private:
  std::atomic<std::int64_t> now_;
  std::int64_t unix_offset_;
  std::atomic<std::uint64_t> sleeps_{0};
  mutable std::mutex mu_;
  std::vector<std::int64_t> sleep_log_;
};

}  // namespace mewrix::fake
