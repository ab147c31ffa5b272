#include "platform/shell.h"

namespace mewrix::platform {

void Reply::ok(std::string json) {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (done_) return;
    done_ = true;
  }
  deliver(true, std::move(json));
}

void Reply::error(std::string text) {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (done_) return;
    done_ = true;
  }
  deliver(false, std::move(text));
}

bool Reply::answered() const {
  std::lock_guard<std::mutex> g(mu_);
  return done_;
}

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

namespace {
Status no_windows() { return make_error("this shell has no windows"); }
}  // namespace

void Shell::set_command_handler(CommandHandler) {}
Status Shell::create_window(const WindowConfig&) { return no_windows(); }
bool Shell::has_window(std::string_view) { return false; }
Status Shell::show_window(std::string_view) { return no_windows(); }
Status Shell::hide_window(std::string_view) { return no_windows(); }
Status Shell::close_window(std::string_view) { return no_windows(); }
Status Shell::focus_window(std::string_view) { return no_windows(); }
std::optional<bool> Shell::is_window_visible(std::string_view) { return std::nullopt; }
Status Shell::set_window_size(std::string_view, Size, bool) { return no_windows(); }
Status Shell::set_window_position(std::string_view, Point) { return no_windows(); }
std::optional<Point> Shell::window_position(std::string_view) { return std::nullopt; }
std::optional<Size> Shell::window_outer_size(std::string_view) { return std::nullopt; }
std::optional<double> Shell::window_scale_factor(std::string_view) { return std::nullopt; }
Status Shell::set_always_on_top(std::string_view, bool) { return no_windows(); }
Status Shell::set_window_shape(std::string_view, const std::optional<std::vector<ShapePiece>>&) { return no_windows(); }
Status Shell::unminimize_window(std::string_view) { return no_windows(); }
Status Shell::set_window_composited(std::string_view, bool) { return no_windows(); }
Status Shell::set_window_event_handler(std::string_view, WindowEventHandler) { return no_windows(); }
bool Shell::is_window_foreground(std::string_view) { return false; }
std::optional<Size> Shell::primary_screen_size() { return std::nullopt; }
Status Shell::write_clipboard(std::string) { return make_error("this shell has no clipboard"); }
int Shell::run_event_loop(std::vector<WindowConfig>, std::function<Status()>) { return 1; }
void Shell::exit(int) {}
void Shell::set_quit_request_handler(std::function<void()>) {}

}  // namespace mewrix::platform
