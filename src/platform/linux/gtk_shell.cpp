#include "platform/linux/gtk_shell.h"
#include "platform/linux/x_errors.h"
#include "platform/linux/x_shape.h"

#include <dlfcn.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/linux/session_bus.h"
#include "platform/linux/web_memory.h"
#include "platform/system.h"
#include "util/json.h"
#include "util/pages.h"

namespace mewrix::platform::linuxdesk {

namespace {

std::once_flag g_init_once;
bool g_ready = false;
std::string g_init_error;
std::thread::id g_main_thread;

constexpr const char* kScheme = "mewrix";
constexpr const char* kOrigin = "mewrix://app/";
// Commands with a byte body are requests to this path of the scheme, the
// command's name after it.
constexpr const char* kBodyPath = "/__command/";

// The page side of the channel: one bridge object, installed before any page
// script runs. Commands travel as JSON text and come back as JSON text with either
// "ok" (the value) or "err" (the error text).
constexpr const char* kBridgeTemplate = R"JS((function () {
  if (window.__MEWRIX_BRIDGE__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.mewrix;
  const listeners = new Map();
  // Page errors go to the program's standard error stream.
  const report = (text) => { try { handler.postMessage(JSON.stringify({ log: String(text) })); } catch (e) {} };
  window.addEventListener('error', (e) => report(`${e.message} (${e.filename}:${e.lineno})`));
  window.addEventListener('unhandledrejection', (e) => report(`unhandled rejection: ${e.reason}`));
  let nextId = 1;
  const answered = (text) => {
    const answer = JSON.parse(text);
    if ('err' in answer) throw answer.err;
    return answer.ok;
  };
  const bridge = {
    label: __LABEL__,
    invoke(cmd, args, options) {
      // A byte body goes as it is, in a request to the program's own scheme;
      // named arguments go as a message.
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        const headers = (options && options.headers) || {};
        return fetch(__BODY_PATH__ + encodeURIComponent(String(cmd)), { method: 'POST', body: args, headers })
          .then((r) => r.text()).then(answered);
      }
      const msg = { cmd: String(cmd), args: args === undefined ? {} : args };
      if (options && options.headers) msg.headers = options.headers;
      return handler.postMessage(JSON.stringify(msg)).then(answered);
    },
    listen(event, fn) {
      const id = nextId++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, fn);
      return () => { const m = listeners.get(event); if (m) m.delete(id); };
    },
    dispatch(event, payloadText) {
      const m = listeners.get(event);
      if (!m) return;
      let payload = null;
      try { payload = JSON.parse(payloadText); } catch (e) { payload = payloadText; }
      for (const fn of Array.from(m.values())) {
        try { fn({ event, payload }); } catch (e) { console.error(e); }
      }
    },
    startDragging() { return handler.postMessage(JSON.stringify({ drag: true })).then(() => undefined); },
    close() { return handler.postMessage(JSON.stringify({ close: true })).then(() => undefined); },
    // Present only while the frame trace is on.
    traceFrames: __TRACE_FRAMES__ ? (text) => { handler.postMessage(JSON.stringify({ frames: String(text) })); } : undefined,
    // Whether WebGL is drawn on the CPU here (no GPU render node): the 3D pet
    // then draws a lighter picture at slower paces.
    softwareGl: __SOFTWARE_GL__,
  };
  Object.defineProperty(window, '__MEWRIX_BRIDGE__', { value: Object.freeze(bridge), enumerable: false });
})();)JS";

// The body of the function that hands a batch of events to a page: `events` is
// the JSON text of a list of [name, payload text] pairs.
constexpr const char* kDispatchEvents =
    "const bridge = window.__MEWRIX_BRIDGE__;"
    "if (bridge) for (const [event, payload] of JSON.parse(events)) bridge.dispatch(event, payload);";

class GtkShell;

// Timing trace of the events sent to the pages (MEWRIX_TRACE_EVENTS): one
// standard-error line per event and window with three monotonic stamps in
// microseconds: when the event was emitted, when the main thread handed it to
// the web view, and when the page had run its listeners.
bool trace_events() {
  static const bool on = std::getenv("MEWRIX_TRACE_EVENTS") != nullptr;
  return on;
}
// Frame timing of the pages (MEWRIX_TRACE_FRAMES): the pages' bridge gets a way to
// report their frames, one standard-error line per report.
bool trace_frames() {
  static const bool on = std::getenv("MEWRIX_TRACE_FRAMES") != nullptr;
  return on;
}
std::int64_t monotonic_us() { return g_get_monotonic_time(); }
bool software_gl();

struct EventTrace {
  struct Sent {
    std::string event, payload;
    std::int64_t emitted;
  };
  std::string window;
  std::vector<Sent> events;
  std::int64_t handed;
  bool as_script = false;  // handed as a script of its own, not as the argument of the dispatch function
  static void finished(GObject* view, GAsyncResult* result, gpointer data) {
    auto* t = static_cast<EventTrace*>(data);
    std::int64_t handled = monotonic_us();
    JSCValue* v = t->as_script
                      ? webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)
                      : webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (v) g_object_unref(v);
    for (const auto& e : t->events)
      std::fprintf(stderr, "mewrix: event %s %s emitted %lld handed %lld handled %lld %.80s\n", t->window.c_str(),
                   e.event.c_str(), static_cast<long long>(e.emitted), static_cast<long long>(t->handed),
                   static_cast<long long>(handled), e.payload.c_str());
    delete t;
  }
};

struct Win {
  GtkShell* shell = nullptr;
  WindowConfig config;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* ucm = nullptr;
  // The engine's own choice of acceleration, which a composited page goes back to.
  WebKitHardwareAccelerationPolicy composited_policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  // Logical size last asked for, until the server reports the window at that
  // size: GTK's own size lags a resize until its configure event arrives, and
  // whoever places something beside the window right after a resize needs the
  // new size.
  std::optional<Size> requested;
  // The same for the position (logical): under a window manager a move is a
  // request that lands later, and an unmapped window has no place to read back.
  // `moved_from` is where it was when asked, so that a late report of the old
  // place is told apart from a move by someone else (a drag, the manager).
  std::optional<Point> moved_to;
  std::optional<Point> moved_from;
  WindowEventHandler on_event;
  // A see-through window drawn through a buffer of its own instead of GTK's:
  // its draw handler (0: GTK's buffer) and the buffer, kept from frame to frame
  // (null until the first frame), with the size and scale it was made for.
  gulong draw_handler = 0;
  cairo_surface_t* back = nullptr;
  int back_width = 0, back_height = 0, back_scale = 0;

  ~Win() { drop_back(); }
  void drop_back() {
    if (back) cairo_surface_destroy(back);
    back = nullptr;
  }
};

// A reply that hands its answer to the page on the main thread.
class PageReply : public Reply {
 public:
  PageReply(GtkShell* shell, WebKitScriptMessageReply* reply, JSCContext* ctx)
      : shell_(shell), reply_(webkit_script_message_reply_ref(reply)), ctx_(JSC_CONTEXT(g_object_ref(ctx))) {}
  ~PageReply() override;

 protected:
  void deliver(bool ok, std::string text) override;

 private:
  GtkShell* shell_;
  WebKitScriptMessageReply* reply_;
  JSCContext* ctx_;
};

// A reply that answers a command's request to the program's scheme on the main thread.
class SchemeReply : public Reply {
 public:
  SchemeReply(GtkShell* shell, WebKitURISchemeRequest* req)
      : shell_(shell), req_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(req))) {}
  ~SchemeReply() override { g_object_unref(req_); }

 protected:
  void deliver(bool ok, std::string text) override;

 private:
  GtkShell* shell_;
  WebKitURISchemeRequest* req_;
};

// Pages keep their local storage across starts (a dismissed update offer stays
// dismissed): the web views' data lives in private folders of the user's data and
// cache folders. Without them the pages still run, forgetting at exit.
// The page processes keep less once they pass a share of a pet-sized limit
// (web_memory.h).
WebKitWebContext* make_web_context() {
  auto private_folder = [](const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    return !ec && ::chmod(p.c_str(), 0700) == 0;
  };
  std::filesystem::path data = user_data_dir() / "mewrix-cat-pet" / "webview";
  std::filesystem::path cache = user_cache_dir() / "mewrix-cat-pet" / "webview";
  WebKitWebsiteDataManager* store =
      private_folder(data) && private_folder(cache)
          ? webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
                                            nullptr)
          : webkit_website_data_manager_new_ephemeral();
  const WebMemoryPressure& p = kPageMemoryPressure;
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, p.limit_mb);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, p.conservative);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, p.strict);
  webkit_memory_pressure_settings_set_kill_threshold(pressure, p.kill);
  webkit_memory_pressure_settings_set_poll_interval(pressure, p.poll_seconds);
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", store, "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(store);
  return context;
}

// The web engine raises its message threads in this process (those that carry
// messages to and from the pages) to a real-time policy where it may: as root,
// or through the desktop's real-time service. Such a thread that finds the
// engine's allocator lock held spins on it, yielding, and a yield of a
// real-time thread lets no ordinary thread of its CPU run: when the holder was
// the main thread on that CPU, nothing passed between the program and its
// pages (keys, frames, answers) until the scheduler moved the main thread
// away, 100-250 ms later. Under the time limit the real-time service sets, such
// a spin could end the program. The engine has no public switch for it; its
// own is looked up in its library, and where it is missing nothing changes.
void keep_engine_threads_ordinary() {
  void* jsc = dlopen("libjavascriptcoregtk-4.1.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (!jsc) return;
  using Singleton = void* (*)();
  using SetEnabled = void (*)(void*, bool);
  auto singleton = reinterpret_cast<Singleton>(dlsym(jsc, "_ZN3WTF15RealTimeThreads9singletonEv"));
  auto set_enabled = reinterpret_cast<SetEnabled>(dlsym(jsc, "_ZN3WTF15RealTimeThreads10setEnabledEb"));
  if (singleton && set_enabled) set_enabled(singleton(), false);
  dlclose(jsc);
}

int scale_of(GtkWidget* w) { return w ? std::max(1, gtk_widget_get_scale_factor(w)) : 1; }

class GtkShell : public Shell {
  friend class SchemeReply;

 public:
  GtkShell() {
    context_ = make_web_context();
    keep_engine_threads_ordinary();
    // The pages list their modules as preloads; a cache model that keeps no
    // fetched resource would drop each preloaded module and fetch it a second
    // time when it is imported.
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    webkit_web_context_register_uri_scheme(context_, kScheme, &GtkShell::on_scheme_request, this, nullptr);
    WebKitSecurityManager* sec = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(sec, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kScheme);
  }

  // ---- events ----
  Status emit(std::string_view event, std::string payload) override {
    if (!is_valid_event_name(event)) return make_error("invalid event name");
    PageItem item;
    item.event = "[" + json::dump(json::Value(std::string(event))) + "," + json::dump(json::Value(payload)) + "]";
    item.few_forms = event_of_few_forms(event, payload);
    if (trace_events()) item.trace = EventTrace::Sent{std::string(event), payload, monotonic_us()};
    queue_for_pages(std::move(item));
    std::vector<Listener> to_call;
    {
      std::lock_guard<std::mutex> g(mu_);
      for (auto& [id, entry] : listeners_)
        if (entry.first == event) to_call.push_back(entry.second);
    }
    for (auto& l : to_call) l(payload);
    return {};
  }
  ListenerId listen(std::string event, Listener listener) override {
    std::lock_guard<std::mutex> g(mu_);
    ListenerId id = next_listener_++;
    listeners_[id] = {std::move(event), std::move(listener)};
    return id;
  }
  void unlisten(ListenerId id) override {
    std::lock_guard<std::mutex> g(mu_);
    listeners_.erase(id);
  }

  // ---- threads ----
  void run_on_main(std::function<void()> fn) override {
    if (std::this_thread::get_id() == g_main_thread) {
      fn();
      return;
    }
    auto* boxed = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }

  // Everything bound for the pages (events and command answers) shares one
  // queue, drained ahead of drawing and of the other main-loop work: a key must
  // not wait behind a frame. Events queued together reach each page in a single
  // call, in the order they were emitted.
  struct PageItem {
    std::string event;                      // an event as [name, payload] JSON, or
    std::function<void()> answer;           // a command answer
    std::optional<EventTrace::Sent> trace;  // with the event trace on
    bool few_forms = false;                 // the event is one of a small set of texts
  };
  void queue_for_pages(PageItem item) {
    std::lock_guard<std::mutex> g(page_mu_);
    page_queue_.push_back(std::move(item));
    if (page_flush_scheduled_) return;
    page_flush_scheduled_ = true;
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer p) -> gboolean {
          static_cast<GtkShell*>(p)->flush_pages();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  void flush_pages() {
    std::vector<PageItem> items;
    {
      std::lock_guard<std::mutex> g(page_mu_);
      items.swap(page_queue_);
      page_flush_scheduled_ = false;
    }
    std::string batch;
    std::vector<EventTrace::Sent> traced;
    bool few_forms = true;
    auto send = [&] {
      if (batch.empty()) return;
      batch = "[" + batch + "]";
      if (!g_utf8_validate(batch.data(), static_cast<gssize>(batch.size()), nullptr)) {
        gchar* valid = g_utf8_make_valid(batch.data(), static_cast<gssize>(batch.size()));
        batch = valid;
        g_free(valid);
      }
      // Keys, buttons and the wheel go as a script of their own, which the page
      // runs sooner than a call of the dispatch function with an argument (an
      // async call, answered once its promise settles). Their texts are few, so
      // the engine compiles each once. Every other batch goes as the argument of
      // one unchanging function: a script text of its own for each pointer move
      // would be compiled and kept in the engine's code cache, growing the page's
      // memory with every move.
      std::string script;
      if (few_forms)
        script = std::string("(function (events) {") + kDispatchEvents + "})(" + json::dump(json::Value(batch)) + ");";
      std::int64_t handed = traced.empty() ? 0 : monotonic_us();
      for (Win* w : ordered_windows()) {
        // With the event trace on, the page's answer stamps when its listeners have run.
        GAsyncReadyCallback done = nullptr;
        EventTrace* trace = nullptr;
        if (!traced.empty()) {
          trace = new EventTrace{w->config.label, traced, handed, few_forms};
          done = &EventTrace::finished;
        }
        if (few_forms) {
          webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                              nullptr, nullptr, done, trace);
          continue;
        }
        GVariantDict args;
        g_variant_dict_init(&args, nullptr);
        g_variant_dict_insert_value(&args, "events", g_variant_new_string(batch.c_str()));
        webkit_web_view_call_async_javascript_function(w->view, kDispatchEvents, -1, g_variant_dict_end(&args), nullptr,
                                                       nullptr, nullptr, done, trace);
      }
      batch.clear();
      traced.clear();
      few_forms = true;
    };
    for (auto& item : items) {
      if (item.answer) {
        send();
        item.answer();
        continue;
      }
      if (!batch.empty()) batch += ",";
      batch += item.event;
      few_forms = few_forms && item.few_forms;
      if (item.trace) traced.push_back(std::move(*item.trace));
    }
    send();
  }

  void set_command_handler(CommandHandler handler) override {
    std::lock_guard<std::mutex> g(mu_);
    handler_ = std::move(handler);
  }

  // ---- windows ----
  Status create_window(const WindowConfig& c) override {
    if (has_window(c.label)) return make_error("a window labelled " + c.label + " already exists");
    auto* w = new Win;
    w->shell = this;
    w->config = c;
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    w->window = win;
    gtk_window_set_title(GTK_WINDOW(win), c.title.c_str());
    gtk_window_set_decorated(GTK_WINDOW(win), c.decorations);
    gtk_window_set_default_size(GTK_WINDOW(win), c.width, c.height);
    gtk_window_set_keep_above(GTK_WINDOW(win), c.always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(win), c.skip_taskbar);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(win), c.skip_taskbar);
    gtk_window_set_focus_on_map(GTK_WINDOW(win), c.focus);
    if (c.min_size) {
      // WM_NORMAL_HINTS: the window manager keeps the window at least this big.
      GdkGeometry hints{};
      hints.min_width = c.min_size->width;
      hints.min_height = c.min_size->height;
      gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (c.position) {
      int s = scale_of(win);
      w->moved_to = Point{c.position->x / s, c.position->y / s};
      gtk_window_move(GTK_WINDOW(win), w->moved_to->x, w->moved_to->y);
    }
    if (c.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(win);
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(win, rgba);
      gtk_widget_set_app_paintable(win, TRUE);
      draw_through_own_buffer(w, c.composited);
    }

    w->ucm = webkit_user_content_manager_new();
    std::string bridge = kBridgeTemplate;
    bridge.replace(bridge.find("__LABEL__"), 9, json::dump(json::Value(c.label)));
    bridge.replace(bridge.find("__BODY_PATH__"), 13, json::dump(json::Value(std::string(kOrigin) + (kBodyPath + 1))));
    bridge.replace(bridge.find("__TRACE_FRAMES__"), 16, trace_frames() ? "true" : "false");
    bridge.replace(bridge.find("__SOFTWARE_GL__"), 15, software_gl() ? "true" : "false");
    WebKitUserScript* script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(w->ucm, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(w->ucm, "mewrix", nullptr);
    g_signal_connect(w->ucm, "script-message-with-reply-received::mewrix", G_CALLBACK(&GtkShell::on_message), w);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, std::getenv("MEWRIX_DEVTOOLS") != nullptr);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, std::getenv("MEWRIX_CONSOLE") != nullptr);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    w->composited_policy = webkit_settings_get_hardware_acceleration_policy(settings);
    if (!c.composited)
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                           w->ucm, "settings", settings, nullptr));
    g_object_unref(settings);
    if (c.transparent) {
      GdkRGBA clear = {0, 0, 0, 0};
      webkit_web_view_set_background_color(w->view, &clear);
    }
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), w);
    g_signal_connect(w->view, "create", G_CALLBACK(&GtkShell::on_create), w);
    g_signal_connect(w->view, "context-menu", G_CALLBACK(&GtkShell::on_context_menu), w);
    g_signal_connect(w->view, "load-failed", G_CALLBACK(&GtkShell::on_load_failed), w);
    g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(&GtkShell::on_web_process_terminated), w);
    g_signal_connect(win, "delete-event", G_CALLBACK(&GtkShell::on_delete), w);
    g_signal_connect(win, "configure-event", G_CALLBACK(&GtkShell::on_configure), w);
    g_signal_connect(win, "notify::is-active", G_CALLBACK(&GtkShell::on_active_changed), w);
    // A window manager that unmaps the window (another workspace) leaves it mapped
    // for GTK: only the server's map and unmap say when it is off the screen.
    gtk_widget_add_events(win, GDK_STRUCTURE_MASK);
    g_signal_connect(win, "map-event", G_CALLBACK(&GtkShell::on_map_changed), w);
    g_signal_connect(win, "unmap-event", G_CALLBACK(&GtkShell::on_map_changed), w);
    g_signal_connect(win, "destroy", G_CALLBACK(&GtkShell::on_destroy), w);
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w->view));
    {
      std::lock_guard<std::mutex> g(mu_);
      windows_[c.label] = w;
      order_.push_back(w);
    }
    std::string uri = std::string(kOrigin) + c.page;
    webkit_web_view_load_uri(w->view, uri.c_str());
    if (c.visible) gtk_widget_show_all(win);
    return {};
  }

  bool has_window(std::string_view label) override {
    std::lock_guard<std::mutex> g(mu_);
    return windows_.find(std::string(label)) != windows_.end();
  }
  Status show_window(std::string_view label) override {
    Win* w = find(label);
    if (!w) return not_found(label);
    // A window manager places a window that is mapped again as it likes unless
    // the window asks for a place: moved before the map, GTK maps it there with
    // the user-position hint.
    if (!gtk_widget_get_visible(w->window)) {
      Point p = logical_position(w);
      gtk_window_move(GTK_WINDOW(w->window), p.x, p.y);
      w->moved_to = p;
    }
    gtk_widget_show_all(w->window);
    return {};
  }
  Status hide_window(std::string_view label) override {
    Win* w = find(label);
    if (!w) return not_found(label);
    if (gtk_widget_get_visible(w->window)) w->moved_to = logical_position(w);
    gtk_widget_hide(w->window);
    return {};
  }
  Status close_window(std::string_view label) override {
    Win* w = find(label);
    if (!w) return not_found(label);
    gtk_widget_destroy(w->window);
    return {};
  }
  Status focus_window(std::string_view label) override {
    Win* w = find(label);
    if (!w) return not_found(label);
    gtk_window_present(GTK_WINDOW(w->window));
    return {};
  }
  std::optional<bool> is_window_visible(std::string_view label) override {
    Win* w = find(label);
    if (!w) return std::nullopt;
    return static_cast<bool>(gtk_widget_get_visible(w->window));
  }
  Status set_window_size(std::string_view label, Size size, bool physical) override {
    Win* w = find(label);
    if (!w) return not_found(label);
    int s = physical ? scale_of(w->window) : 1;
    int width = std::max(1, size.width / s), height = std::max(1, size.height / s);
    gtk_window_resize(GTK_WINDOW(w->window), width, height);
    w->requested = Size{width, height};
    return {};
  }
  Status set_window_position(std::string_view label, Point p) override {
    Win* w = find(label);
    if (!w) return not_found(label);
    int s = scale_of(w->window);
    Point to{p.x / s, p.y / s};
    if (!w->moved_to) {
      int x = 0, y = 0;
      gtk_window_get_position(GTK_WINDOW(w->window), &x, &y);
      w->moved_from = Point{x, y};
    }
    w->moved_to = to;
    gtk_window_move(GTK_WINDOW(w->window), to.x, to.y);
    return {};
  }
  std::optional<Point> window_position(std::string_view label) override {
    Win* w = find(label);
    if (!w) return std::nullopt;
    int s = scale_of(w->window);
    Point p = logical_position(w);
    return Point{p.x * s, p.y * s};
  }
  std::optional<Size> window_outer_size(std::string_view label) override {
    Win* w = find(label);
    if (!w) return std::nullopt;
    int width = 0, height = 0, s = scale_of(w->window);
    gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
    if (w->requested) width = w->requested->width, height = w->requested->height;
    return Size{width * s, height * s};
  }
  std::optional<double> window_scale_factor(std::string_view label) override {
    Win* w = find(label);
    if (!w) return std::nullopt;
    return static_cast<double>(scale_of(w->window));
  }
  Status set_always_on_top(std::string_view label, bool on) override {
    Win* w = find(label);
    if (!w) return not_found(label);
    gtk_window_set_keep_above(GTK_WINDOW(w->window), on);
    return {};
  }
  Status set_window_shape(std::string_view label, const std::optional<std::vector<ShapePiece>>& pieces) override {
    Win* w = find(label);
    if (!w) return not_found(label);
    GdkWindow* gw = gtk_widget_get_window(w->window);
    if (!gw) return make_error("window " + std::string(label) + " is not realised");
    return shape_x_window(gw, pieces);
  }
  Status unminimize_window(std::string_view label) override {
    Win* w = find(label);
    if (!w) return not_found(label);
    gtk_window_deiconify(GTK_WINDOW(w->window));
    return {};
  }
  Status set_window_composited(std::string_view label, bool composited) override {
    Win* w = find(label);
    if (!w) return not_found(label);
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(w->view),
        composited ? w->composited_policy : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (w->config.transparent) draw_through_own_buffer(w, composited);
    return {};
  }
  Status set_window_event_handler(std::string_view label, WindowEventHandler handler) override {
    Win* w = find(label);
    if (!w) return not_found(label);
    w->on_event = std::move(handler);
    return {};
  }
  bool is_window_foreground(std::string_view label) override {
    Win* w = find(label);
    if (!w) return false;
    if (gtk_window_is_active(GTK_WINDOW(w->window))) return true;
    // A drop-down list of the page is a pop-up window of its own, transient for
    // this one; the focus is still ours while it is open.
    bool popup_open = false;
    GList* all = gtk_window_list_toplevels();
    for (GList* it = all; it; it = it->next) {
      auto* top = GTK_WINDOW(it->data);
      if (top != GTK_WINDOW(w->window) && gtk_widget_get_mapped(GTK_WIDGET(top)) &&
          gtk_window_get_transient_for(top) == GTK_WINDOW(w->window))
        popup_open = true;
    }
    g_list_free(all);
    if (popup_open) return true;
    // The desktop's active window (window managers that name it).
    GdkScreen* screen = gtk_widget_get_screen(w->window);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkWindow* active = screen ? gdk_screen_get_active_window(screen) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    bool ours = active && active == gtk_widget_get_window(w->window);
    if (active) g_object_unref(active);
    return ours;
  }
  std::optional<Size> primary_screen_size() override {
    GdkDisplay* d = gdk_display_get_default();
    if (!d) return std::nullopt;
    GdkMonitor* m = gdk_display_get_primary_monitor(d);
    if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
    if (!m) return std::nullopt;
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    int s = gdk_monitor_get_scale_factor(m);
    return Size{r.width * s, r.height * s};
  }

  Status write_clipboard(std::string text) override {
    run_on_main([text = std::move(text)] {
      GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
      gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
    });
    return {};
  }

  // ---- loop ----
  int run_event_loop(std::vector<WindowConfig> windows, std::function<Status()> on_ready) override {
    pending_windows_ = std::move(windows);
    on_ready_ = std::move(on_ready);
    g_idle_add(
        [](gpointer p) -> gboolean {
          static_cast<GtkShell*>(p)->start();
          return G_SOURCE_REMOVE;
        },
        this);
    if (!quit_requested_.load()) gtk_main();
    return exit_status_.load();
  }

  void exit(int status) override {
    bool expected = false;
    if (!quit_requested_.compare_exchange_strong(expected, true)) return;
    exit_status_.store(status);
    run_on_main([] {
      if (gtk_main_level() > 0) gtk_main_quit();
    });
  }

  void set_quit_request_handler(std::function<void()> handler) override {
    quit_handler_ = std::move(handler);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
      g_unix_signal_add(
          sig,
          [](gpointer p) -> gboolean {
            auto* self = static_cast<GtkShell*>(p);
            if (self->quit_handler_) self->quit_handler_();
            else self->exit(0);
            return G_SOURCE_CONTINUE;
          },
          this);
  }

  void answer_page(std::function<void()> answer) {
    PageItem item;
    item.answer = std::move(answer);
    queue_for_pages(std::move(item));
  }

  void deliver_reply(WebKitScriptMessageReply* reply, JSCContext* ctx, bool ok, const std::string& text) {
    std::string answer = ok ? "{\"ok\":" + text + "}" : "{\"err\":" + json::dump(json::Value(text)) + "}";
    JSCValue* v = jsc_value_new_string(ctx, answer.c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  }

 private:
  void start() {
    for (auto& c : pending_windows_) {
      if (auto st = create_window(c); !st) {
        std::fprintf(stderr, "mewrix: cannot create the window %s: %s\n", c.label.c_str(), st.error().c_str());
        exit(1);
        return;
      }
    }
    if (on_ready_) {
      if (auto st = on_ready_(); !st) {
        std::fprintf(stderr, "mewrix: setup failed: %s\n", st.error().c_str());
        exit(1);
      }
    }
  }

  Win* find(std::string_view label) {
    std::lock_guard<std::mutex> g(mu_);
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second;
  }
  std::vector<Win*> ordered_windows() {
    std::lock_guard<std::mutex> g(mu_);
    return order_;
  }
  static Status not_found(std::string_view label) { return make_error("window " + std::string(label) + " not found"); }

  static bool own_document(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri && g_str_has_prefix(uri, kOrigin);
  }

  static void on_scheme_request(WebKitURISchemeRequest* req, gpointer data) {
    const char* path = webkit_uri_scheme_request_get_path(req);
    if (path && g_str_has_prefix(path, kBodyPath)) {
      static_cast<GtkShell*>(data)->on_body_request(req, path + std::strlen(kBodyPath));
      return;
    }
    auto page = pages::lookup(path ? path : "");
    if (!page) {
      GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path ? path : "");
      webkit_uri_scheme_request_finish_error(req, err);
      g_error_free(err);
      return;
    }
    auto* bytes_copy = new std::string(std::move(page->bytes));
    GBytes* bytes = g_bytes_new_with_free_func(
        bytes_copy->data(), bytes_copy->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes_copy);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* resp =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(resp, page->mime.c_str());
    webkit_uri_scheme_response_set_status(resp, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(resp, headers);
    webkit_uri_scheme_request_finish_with_response(req, resp);
    g_object_unref(resp);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    Win* w = static_cast<Win*>(data);
    GtkShell* self = w->shell;
    JSCContext* ctx = jsc_value_get_context(value);
    auto answer = std::make_shared<PageReply>(self, reply, ctx);
    if (!own_document(w->view)) {
      answer->error("commands are accepted only from the program's own pages");
      return TRUE;
    }
    if (!jsc_value_is_string(value)) {
      answer->error("malformed command message");
      return TRUE;
    }
    char* raw_text = jsc_value_to_string(value);
    auto msg = json::parse(raw_text ? raw_text : "");
    g_free(raw_text);
    if (msg && msg->is_object() && msg->contains("log") && (*msg)["log"].is_string()) {
      std::fprintf(stderr, "mewrix: page error in %s: %s\n", w->config.label.c_str(),
                   (*msg)["log"].get<std::string>().c_str());
      answer->ok("null");
      return TRUE;
    }
    if (trace_frames() && msg && msg->is_object() && msg->contains("frames") && (*msg)["frames"].is_string()) {
      std::fprintf(stderr, "mewrix: frames %s %s\n", w->config.label.c_str(),
                   (*msg)["frames"].get<std::string>().c_str());
      answer->ok("null");
      return TRUE;
    }
    if (msg && msg->is_object() && msg->contains("drag")) {
      begin_move_drag(w);
      answer->ok("null");
      return TRUE;
    }
    if (msg && msg->is_object() && msg->contains("close")) {
      // A close request as the window manager makes one, after this message has
      // been answered: the web view must not go away inside its own callback.
      answer->ok("null");
      self->post_close_request(w->config.label);
      return TRUE;
    }
    if (!msg || !msg->is_object() || !msg->contains("cmd") || !(*msg)["cmd"].is_string()) {
      answer->error("malformed command message");
      return TRUE;
    }
    Invocation call;
    call.window = w->config.label;
    call.name = (*msg)["cmd"].get<std::string>();
    call.reply = answer;
    call.json = msg->contains("args") ? json::dump((*msg)["args"]) : "{}";
    if (msg->contains("headers") && (*msg)["headers"].is_object())
      for (auto& [k, v] : (*msg)["headers"].items())
        if (v.is_string()) call.headers[k] = v.get<std::string>();
    self->dispatch(call);
    return TRUE;
  }

  void dispatch(Invocation& call) {
    GtkShell* self = this;
    if (std::getenv("MEWRIX_TRACE_COMMANDS"))
      std::fprintf(stderr, "mewrix: %s command %s %s\n", call.window.c_str(), call.name.c_str(), call.json.c_str());
    CommandHandler h;
    {
      std::lock_guard<std::mutex> g(self->mu_);
      h = self->handler_;
    }
    try {
      if (!h || !h(call)) call.reply->error(command_not_found_text(call.name));
    } catch (const std::exception& e) {
      // A command must never take the program down; the page gets the reason.
      call.reply->error(e.what());
    }
  }

  // A command with a byte body: a POST to the body path of the program's scheme,
  // from one of the program's own pages.
  void on_body_request(WebKitURISchemeRequest* req, std::string_view name) {
    auto answer = std::make_shared<SchemeReply>(this, req);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
    Win* w = nullptr;
    for (auto& [label, win] : windows_)
      if (win->view == view) w = win;
    if (!w || !own_document(view)) {
      answer->error("commands are accepted only from the program's own pages");
      return;
    }
    const char* method = webkit_uri_scheme_request_get_http_method(req);
    GInputStream* in = webkit_uri_scheme_request_get_http_body(req);
    if (!method || std::string_view(method) != "POST" || !in) {
      if (in) g_object_unref(in);
      answer->error("malformed command message");
      return;
    }
    Invocation call;
    call.window = w->config.label;
    char* decoded = g_uri_unescape_string(std::string(name).c_str(), nullptr);
    call.name = decoded ? decoded : "";
    g_free(decoded);
    call.reply = answer;
    call.is_raw = true;
    char chunk[65536];
    for (;;) {
      gssize n = g_input_stream_read(in, chunk, sizeof chunk, nullptr, nullptr);
      if (n <= 0) break;
      call.raw.append(chunk, std::size_t(n));
    }
    g_object_unref(in);
    if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(req)) {
      SoupMessageHeadersIter it;
      soup_message_headers_iter_init(&it, h);
      const char* k = nullptr;
      const char* v = nullptr;
      while (soup_message_headers_iter_next(&it, &k, &v)) {
        std::string key(k);
        for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
        call.headers[key] = v;
      }
    }
    dispatch(call);
  }

  void finish_body_request(WebKitURISchemeRequest* req, bool ok, const std::string& text) {
    std::string answer = ok ? "{\"ok\":" + text + "}" : "{\"err\":" + json::dump(json::Value(text)) + "}";
    GBytes* bytes = g_bytes_new(answer.data(), answer.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, gint64(answer.size()));
    webkit_uri_scheme_response_set_content_type(resp, "application/json");
    webkit_uri_scheme_response_set_status(resp, 200, "OK");
    webkit_uri_scheme_request_finish_with_response(req, resp);
    g_object_unref(resp);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // Asks the window to close from the main loop's next turn, as its close button
  // would; a window gone by then is left alone.
  void post_close_request(const std::string& label) {
    struct Job {
      GtkShell* shell;
      std::string label;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          auto* job = static_cast<Job*>(p);
          if (Win* w = job->shell->find(job->label)) gtk_window_close(GTK_WINDOW(w->window));
          return G_SOURCE_REMOVE;
        },
        new Job{this, label}, [](gpointer p) { delete static_cast<Job*>(p); });
  }

  // Moves the window with the pointer while the primary button is held.
  static void begin_move_drag(Win* w) {
    GdkDisplay* display = gtk_widget_get_display(w->window);
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    // A move begun with the button already up would have the window manager
    // carry the window with the pointer until the next click.
    GdkWindow* gw = gtk_widget_get_window(w->window);
    if (!gw) return;
    GdkModifierType held{};
    gdk_device_get_state(pointer, gw, nullptr, &held);
    if (!(held & GDK_BUTTON1_MASK)) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(w->window), 1, x, y, GDK_CURRENT_TIME);
  }

  // Only the program's own documents may load; nothing opens new windows.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      WebKitURIRequest* req = webkit_navigation_action_get_request(action);
      const char* uri = webkit_uri_request_get_uri(req);
      if (!uri || !g_str_has_prefix(uri, kOrigin)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    return FALSE;
  }
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    std::fprintf(stderr, "mewrix: page %s failed to load: %s\n", uri ? uri : "", error ? error->message : "");
    return FALSE;
  }
  // A crashed page process takes the pet with it: load the page again.
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    Win* w = static_cast<Win*>(data);
    std::fprintf(stderr, "mewrix: the page process of window %s ended (%d); reloading\n", w->config.label.c_str(),
                 static_cast<int>(reason));
    std::string uri = std::string(kOrigin) + w->config.page;
    webkit_web_view_load_uri(view, uri.c_str());
  }
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
  // The web view's own menu (Back, Forward, Reload) has no place in the program's
  // windows. The page has already seen the right click by now, so its own
  // `contextmenu` handling is unaffected.
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
  }
  // A see-through window whose page is composited is drawn through a buffer of
  // its own, kept from frame to frame. The web view paints its picture over
  // what is there, so the area drawn is cleared first (else every frame would
  // leave its trail); cleared and painted in the window itself, a compositor
  // that read the window between the two showed the pet with parts of it, or
  // all of it, missing. So both happen in the buffer and the frame reaches the
  // window in one copy. GTK's own double buffer does the same with a new pixmap
  // the window's size every frame, which the X server makes and clears while
  // the key and pointer events wait behind. A page that is not composited (the
  // layered pet's) keeps GTK's buffer.
  static void draw_through_own_buffer(Win* w, bool on) {
    if (on == (w->draw_handler != 0)) return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_set_double_buffered(w->window, !on);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (on) {
      w->draw_handler = g_signal_connect(w->window, "draw", G_CALLBACK(&GtkShell::on_draw_buffered), w);
    } else {
      g_signal_handler_disconnect(w->window, w->draw_handler);
      w->draw_handler = 0;
      w->drop_back();
    }
  }
  // Draws the window's child into the window's own buffer and copies the area
  // drawn into the window; the window's own drawing is left out (a see-through
  // window without decorations has none to show).
  static gboolean on_draw_buffered(GtkWidget* widget, cairo_t* cr, gpointer data) {
    Win* w = static_cast<Win*>(data);
    GdkRectangle area;
    if (!w->view || !gdk_cairo_get_clip_rectangle(cr, &area)) return TRUE;
    int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
    int scale = gtk_widget_get_scale_factor(widget);
    if (w->back && (w->back_width != width || w->back_height != height || w->back_scale != scale)) w->drop_back();
    if (!w->back) {
      w->back = gdk_window_create_similar_surface(gtk_widget_get_window(widget), CAIRO_CONTENT_COLOR_ALPHA, width, height);
      w->back_width = width, w->back_height = height, w->back_scale = scale;
    }
    cairo_t* back = cairo_create(w->back);
    cairo_rectangle(back, area.x, area.y, area.width, area.height);
    cairo_clip(back);
    cairo_set_operator(back, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(back, 0, 0, 0, 0);
    cairo_paint(back);
    cairo_set_operator(back, CAIRO_OPERATOR_OVER);
    gtk_container_propagate_draw(GTK_CONTAINER(widget), GTK_WIDGET(w->view), back);
    cairo_destroy(back);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, w->back, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return TRUE;
  }

  static gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
    Win* w = static_cast<Win*>(data);
    if (w->requested && e->width == w->requested->width && e->height == w->requested->height) w->requested.reset();
    // The asked-for place arrived, or the window went somewhere else than where
    // it was asked to leave from: from now on the server's word counts.
    if (w->moved_to && gtk_widget_get_mapped(w->window)) {
      Point at{e->x, e->y};
      if (at == *w->moved_to || !w->moved_from || !(at == *w->moved_from)) w->moved_to.reset(), w->moved_from.reset();
    }
    return FALSE;
  }
  // The window's place in logical pixels: the one last asked for while it has
  // not arrived (or while the window is not on the screen), else the server's.
  static Point logical_position(Win* w) {
    if (w->moved_to) return *w->moved_to;
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(w->window), &x, &y);
    return Point{x, y};
  }
  // The pet window is not closed by the window manager's close request; a
  // window that hides on close stays for its owner to hide.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    Win* w = static_cast<Win*>(data);
    if (w->config.label == "main") return TRUE;
    bool keep = w->config.hide_on_close;
    if (w->on_event) {
      WindowEventHandler h = w->on_event;  // the handler may destroy the window
      h(WindowEvent::close_requested);
    }
    return keep ? TRUE : FALSE;
  }
  static void on_active_changed(GObject*, GParamSpec*, gpointer data) {
    Win* w = static_cast<Win*>(data);
    if (!w->on_event) return;
    WindowEventHandler h = w->on_event;
    h(gtk_window_is_active(GTK_WINDOW(w->window)) ? WindowEvent::focus_gained : WindowEvent::focus_lost);
  }
  static gboolean on_map_changed(GtkWidget*, GdkEvent* event, gpointer data) {
    Win* w = static_cast<Win*>(data);
    if (w->on_event) {
      WindowEventHandler h = w->on_event;
      h(event->type == GDK_MAP ? WindowEvent::mapped : WindowEvent::unmapped);
    }
    return FALSE;
  }
  static void on_destroy(GtkWidget*, gpointer data) {
    Win* w = static_cast<Win*>(data);
    GtkShell* self = w->shell;
    {
      std::lock_guard<std::mutex> g(self->mu_);
      self->windows_.erase(w->config.label);
      std::erase(self->order_, w);
    }
    // The window is no longer known by its label when its owner hears of it.
    WindowEventHandler on_event = std::move(w->on_event);
    g_object_unref(w->ucm);
    delete w;
    if (on_event) on_event(WindowEvent::destroyed);
  }

  WebKitWebContext* context_ = nullptr;
  std::mutex mu_;
  std::map<std::string, Win*> windows_;
  std::vector<Win*> order_;
  std::map<ListenerId, std::pair<std::string, Listener>> listeners_;
  ListenerId next_listener_ = 1;
  CommandHandler handler_;
  std::vector<WindowConfig> pending_windows_;
  std::function<Status()> on_ready_;
  std::atomic<int> exit_status_{0};
  std::atomic<bool> quit_requested_{false};
  std::function<void()> quit_handler_;
  std::mutex page_mu_;
  std::vector<PageItem> page_queue_;
  bool page_flush_scheduled_ = false;
};

PageReply::~PageReply() {
  webkit_script_message_reply_unref(reply_);
  g_object_unref(ctx_);
}

void SchemeReply::deliver(bool ok, std::string text) {
  auto* req = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(req_));
  GtkShell* shell = shell_;
  shell->answer_page([shell, req, ok, text = std::move(text)] {
    shell->finish_body_request(req, ok, text);
    g_object_unref(req);
  });
}

void PageReply::deliver(bool ok, std::string text) {
  // Keep the reply objects alive until the main thread has answered.
  auto* reply = webkit_script_message_reply_ref(reply_);
  auto* ctx = JSC_CONTEXT(g_object_ref(ctx_));
  GtkShell* shell = shell_;
  shell->answer_page([shell, reply, ctx, ok, text = std::move(text)] {
    shell->deliver_reply(reply, ctx, ok, text);
    webkit_script_message_reply_unref(reply);
    g_object_unref(ctx);
  });
}

// Whether GL here runs on the CPU: no GPU render node, or software GL asked for.
bool software_gl() {
  const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced && *forced && std::string_view(forced) != "0") return true;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return false;
  }
  return true;
}

// With GL on the CPU, the web engine painting its layers and 2D canvases
// through GL costs more than painting them straight into memory: the resting
// 2D pet's web process spends a fifth to a quarter less CPU, and less memory, painting
// in memory. The web engine's processes read the choice from the environment
// they inherit; one made by the user stands.
//
// Painting in memory, the engine paints changed layers on a pool of threads of
// its own by default. Under load the 2D pet's frames then reached the window
// with parts of the pet, or all of it, missing now and then (1 to 7 of 250
// frames while typing, on 4 of 5 typings); painted on the engine's own thread,
// none did in 2,300. The pet's layers are a few small ones, so the pool gains
// it nothing.
void paint_in_memory_without_gpu() {
  if (std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING") == nullptr && software_gl()) {
    ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  }
  const char* in_memory = std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  if (in_memory && *in_memory && std::string_view(in_memory) != "0") {
    ::setenv("WEBKIT_SKIA_CPU_PAINTING_THREADS", "0", 0);
  }
}

// The web engine compiles a page's hottest functions one last time with its
// slowest and most thorough compiler. The pet's pages spend their frames in the
// canvas and the compositor rather than in script, so their frames cost the same
// without that tier (2D and 3D, at rest and while typing); with it, the pet's
// web process kept growing for the better part of half an hour of use, as one
// function after another grew hot enough for it. A choice the user makes in the
// environment stands.
void compile_scripts_without_last_tier() {
  ::setenv("JSC_useFTLJIT", "0", 0);
}

// The web engine plays the pet's sounds through the first audio output that
// opens. Where no sound server answers, that is JACK's, whose client library
// opens a shared database under /dev/shm first: a process killed while holding
// its lock leaves it held, and every later open waits forever on the page's own
// thread, so the pet stops at its first sound. JACK users reach the pet's sounds
// through their sound server's bridge; a rank the user gives JACK's output stands.
std::string audio_ranks_without_jack(const char* ranks) {
  std::string r = ranks ? ranks : "";
  if (r.find("jackaudiosink") != std::string::npos) return r;
  return r.empty() ? "jackaudiosink:NONE" : r + ",jackaudiosink:NONE";
}

}  // namespace

void prepare_process_environment() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The pet window relies on X11 stacking and shapes.
    ::setenv("GDK_BACKEND", "x11", 1);
    paint_in_memory_without_gpu();
    compile_scripts_without_last_tier();
    ::setenv("GST_PLUGIN_FEATURE_RANK", audio_ranks_without_jack(std::getenv("GST_PLUGIN_FEATURE_RANK")).c_str(), 1);
  });
}

Status init_gtk() {
  std::call_once(g_init_once, [] {
    prepare_process_environment();
    check_session_bus();
    g_main_thread = std::this_thread::get_id();
    if (gtk_init_check(nullptr, nullptr)) {
      g_ready = true;
      // A window of ours destroyed by another program is survived, not fatal.
      x11::survive_toolkit_window_errors();
    } else {
      const char* display = std::getenv("DISPLAY");
      g_init_error =
          std::string("cannot open the X display") + (display ? std::string(" ") + display : " (DISPLAY is not set)");
    }
  });
  if (!g_ready) return make_error(g_init_error);
  return {};
}

bool on_gtk_thread() { return std::this_thread::get_id() == g_main_thread; }

std::unique_ptr<Shell> make_gtk_shell() { return std::make_unique<GtkShell>(); }

}  // namespace mewrix::platform::linuxdesk
