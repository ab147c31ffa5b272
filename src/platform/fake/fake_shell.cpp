#include <cmath>

#include "platform/fake/fake.h"

namespace mewrix::fake {

namespace {

class FakeReply : public platform::Reply {
 public:
  explicit FakeReply(std::shared_ptr<FakeAnswer> out) : out_(std::move(out)) {}

 protected:
  void deliver(bool ok, std::string text) override {
    out_->answered = true;
    out_->ok = ok;
    out_->text = std::move(text);
  }

 private:
  std::shared_ptr<FakeAnswer> out_;
};

}  // namespace

Status FakeShell::emit(std::string_view event, std::string payload) {
  std::vector<Listener> to_call;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!fail_.empty()) return make_error(fail_);
    if (!platform::is_valid_event_name(event)) return make_error("invalid event name");
    events_.push_back({std::string(event), payload});
    for (auto& [id, entry] : listeners_)
      if (entry.first == event) to_call.push_back(entry.second);
  }
  // Listeners run without the lock, as they may emit themselves.
  for (auto& l : to_call) l(payload);
  return {};
}

platform::Shell::ListenerId FakeShell::listen(std::string event, Listener listener) {
  std::lock_guard<std::mutex> g(mu_);
  ListenerId id = next_id_++;
  listeners_[id] = {std::move(event), std::move(listener)};
  return id;
}

void FakeShell::unlisten(ListenerId id) {
  std::lock_guard<std::mutex> g(mu_);
  listeners_.erase(id);
}

void FakeShell::run_on_main(std::function<void()> fn) { fn(); }

void FakeShell::set_command_handler(platform::CommandHandler handler) {
  std::lock_guard<std::mutex> g(mu_);
  handler_ = std::move(handler);
}

void FakeShell::log(std::string line) {
  std::lock_guard<std::mutex> g(mu_);
  window_log_.push_back(std::move(line));
}

Status FakeShell::create_window(const platform::WindowConfig& config) {
  if (create_hook_) create_hook_(config);
  std::lock_guard<std::mutex> g(mu_);
  if (windows_.count(config.label)) return make_error("a window labelled " + config.label + " already exists");
  if (auto it = create_failures_.find(config.label); it != create_failures_.end()) {
    std::string error = std::move(it->second);
    create_failures_.erase(it);
    return make_error(error);
  }
  FakeWindow w;
  w.config = config;
  w.visible = config.visible;
  w.always_on_top = config.always_on_top;
  w.composited = config.composited;
  w.size = {config.width, config.height};
  if (config.position) w.position = *config.position;
  windows_[config.label] = w;
  window_log_.push_back(config.label + ":create");
  return {};
}

bool FakeShell::has_window(std::string_view label) {
  std::lock_guard<std::mutex> g(mu_);
  return windows_.find(label) != windows_.end();
}

#define WITH_WINDOW(label, ...)                                      \
  {                                                                  \
    std::lock_guard<std::mutex> g(mu_);                              \
    auto it = windows_.find(label);                                  \
    if (it == windows_.end()) return make_error("window not found"); \
    FakeWindow& w = it->second;                                      \
    __VA_ARGS__;                                                     \
  }

Status FakeShell::show_window(std::string_view label) {
  WITH_WINDOW(label, w.visible = true);
  log(std::string(label) + ":show");
  return {};
}
Status FakeShell::hide_window(std::string_view label) {
  WITH_WINDOW(label, w.visible = false);
  log(std::string(label) + ":hide");
  return {};
}
Status FakeShell::close_window(std::string_view label) {
  platform::WindowEventHandler handler;
  {
    std::lock_guard<std::mutex> g(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return make_error("window not found");
    windows_.erase(it);
    if (auto h = window_handlers_.find(label); h != window_handlers_.end()) {
      handler = std::move(h->second);
      window_handlers_.erase(h);
    }
  }
  log(std::string(label) + ":close");
  // As the real shell: the owner hears of it once the label is free.
  if (handler) handler(platform::WindowEvent::destroyed);
  return {};
}

void FakeShell::request_close(std::string_view label) {
  platform::WindowEventHandler handler;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (windows_.find(label) == windows_.end()) return;
    if (auto h = window_handlers_.find(label); h != window_handlers_.end()) handler = h->second;
  }
  log(std::string(label) + ":close-request");
  if (label == "main") return;
  if (handler) handler(platform::WindowEvent::close_requested);
  auto w = window(label);
  if (w && !w->config.hide_on_close) (void)close_window(label);
}

void FakeShell::fail_next_create(std::string label, std::string error) {
  std::lock_guard<std::mutex> g(mu_);
  create_failures_[std::move(label)] = std::move(error);
}

Status FakeShell::set_window_shape(std::string_view label,
                                   const std::optional<std::vector<platform::ShapePiece>>& pieces) {
  WITH_WINDOW(label, w.shape = pieces);
  log(std::string(label) + ":shape " + (pieces ? std::to_string(pieces->size()) : std::string("whole")));
  return {};
}

Status FakeShell::unminimize_window(std::string_view label) {
  WITH_WINDOW(label, (void)w);
  log(std::string(label) + ":unminimize");
  return {};
}

Status FakeShell::set_window_composited(std::string_view label, bool composited) {
  WITH_WINDOW(label, w.composited = composited);
  log(std::string(label) + ":composited " + (composited ? "true" : "false"));
  return {};
}

Status FakeShell::set_window_event_handler(std::string_view label, platform::WindowEventHandler handler) {
  std::lock_guard<std::mutex> g(mu_);
  if (windows_.find(label) == windows_.end()) return make_error("window not found");
  window_handlers_[std::string(label)] = std::move(handler);
  return {};
}

bool FakeShell::is_window_foreground(std::string_view label) {
  std::lock_guard<std::mutex> g(mu_);
  return foreground_ && *foreground_ == label && windows_.find(label) != windows_.end();
}

void FakeShell::set_foreground(std::optional<std::string> label) {
  std::lock_guard<std::mutex> g(mu_);
  foreground_ = std::move(label);
}

void FakeShell::send_window_event(std::string_view label, platform::WindowEvent event) {
  platform::WindowEventHandler handler;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (auto h = window_handlers_.find(label); h != window_handlers_.end()) handler = h->second;
  }
  if (handler) handler(event);
}

void FakeShell::send_focus(std::string_view label, bool focused) {
  send_window_event(label, focused ? platform::WindowEvent::focus_gained : platform::WindowEvent::focus_lost);
}

void FakeShell::send_mapped(std::string_view label, bool mapped) {
  send_window_event(label, mapped ? platform::WindowEvent::mapped : platform::WindowEvent::unmapped);
}
Status FakeShell::focus_window(std::string_view label) {
  WITH_WINDOW(label, w.focused = true);
  return {};
}
std::optional<bool> FakeShell::is_window_visible(std::string_view label) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.visible;
}
Status FakeShell::set_window_size(std::string_view label, platform::Size size, bool physical) {
  WITH_WINDOW(label, {
    if (physical) w.size = size;
    else
      w.size = {static_cast<int>(std::lround(size.width * w.scale)),
                static_cast<int>(std::lround(size.height * w.scale))};
  });
  log(std::string(label) + ":size " + std::to_string(size.width) + "x" + std::to_string(size.height) +
      (physical ? " physical" : " logical"));
  return {};
}
Status FakeShell::set_window_position(std::string_view label, platform::Point p) {
  WITH_WINDOW(label, w.position = p);
  log(std::string(label) + ":position " + std::to_string(p.x) + "," + std::to_string(p.y));
  return {};
}
std::optional<platform::Point> FakeShell::window_position(std::string_view label) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.position;
}
std::optional<platform::Size> FakeShell::window_outer_size(std::string_view label) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.size;
}
std::optional<double> FakeShell::window_scale_factor(std::string_view label) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.scale;
}
Status FakeShell::set_always_on_top(std::string_view label, bool on) {
  WITH_WINDOW(label, w.always_on_top = on);
  log(std::string(label) + ":on-top " + (on ? "true" : "false"));
  return {};
}
#undef WITH_WINDOW

std::optional<platform::Size> FakeShell::primary_screen_size() {
  std::lock_guard<std::mutex> g(mu_);
  return screen_;
}

Status FakeShell::write_clipboard(std::string text) {
  std::lock_guard<std::mutex> g(mu_);
  clipboard_ = std::move(text);
  return {};
}

std::optional<std::string> FakeShell::clipboard() const {
  std::lock_guard<std::mutex> g(mu_);
  return clipboard_;
}

int FakeShell::run_event_loop(std::vector<platform::WindowConfig> windows, std::function<Status()> on_ready) {
  for (auto& w : windows)
    if (auto st = create_window(w); !st) return 1;
  on_ready_ran_ = true;
  if (auto st = on_ready(); !st) {
    on_ready_error_ = st.error();
    return 1;
  }
  std::lock_guard<std::mutex> g(mu_);
  return exit_status_.value_or(loop_status_);
}

void FakeShell::exit(int status) {
  std::lock_guard<std::mutex> g(mu_);
  if (!exit_status_) exit_status_ = status;
}

FakeAnswer FakeShell::send(platform::Invocation call) {
  auto out = std::make_shared<FakeAnswer>();
  call.reply = std::make_shared<FakeReply>(out);
  platform::CommandHandler h;
  {
    std::lock_guard<std::mutex> g(mu_);
    h = handler_;
  }
  if (!h || !h(call)) call.reply->error(platform::command_not_found_text(call.name));
  return *out;
}

FakeAnswer FakeShell::invoke(std::string name, std::string json_payload, std::string window) {
  platform::Invocation call;
  call.window = std::move(window);
  call.name = std::move(name);
  call.json = std::move(json_payload);
  return send(std::move(call));
}

FakeAnswer FakeShell::invoke_raw(std::string name, std::string body, std::map<std::string, std::string> headers,
                                 std::string window) {
  platform::Invocation call;
  call.window = std::move(window);
  call.name = std::move(name);
  call.is_raw = true;
  call.raw = std::move(body);
  call.headers = std::move(headers);
  return send(std::move(call));
}

std::optional<FakeWindow> FakeShell::window(std::string_view label) const {
  std::lock_guard<std::mutex> g(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

void FakeShell::set_primary_screen(std::optional<platform::Size> s) {
  std::lock_guard<std::mutex> g(mu_);
  screen_ = s;
}

std::vector<std::string> FakeShell::window_log() const {
  std::lock_guard<std::mutex> g(mu_);
  return window_log_;
}

void FakeShell::clear_window_log() {
  std::lock_guard<std::mutex> g(mu_);
  window_log_.clear();
}

std::optional<int> FakeShell::exit_status() const {
  std::lock_guard<std::mutex> g(mu_);
  return exit_status_;
}

std::vector<EmittedEvent> FakeShell::events() const {
  std::lock_guard<std::mutex> g(mu_);
  return events_;
}

std::vector<EmittedEvent> FakeShell::events_named(std::string_view name) const {
  std::lock_guard<std::mutex> g(mu_);
  std::vector<EmittedEvent> out;
  for (auto& e : events_)
    if (e.name == name) out.push_back(e);
  return out;
}

void FakeShell::clear_events() {
  std::lock_guard<std::mutex> g(mu_);
  events_.clear();
}

void FakeShell::fail_emits(std::string error) {
  std::lock_guard<std::mutex> g(mu_);
  fail_ = std::move(error);
}

}  // namespace mewrix::fake
