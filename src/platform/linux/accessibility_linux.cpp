// The focused control on Linux, from AT-SPI focus events. A thread of its own
// holds a private connection to the accessibility bus (apart from the toolkit's
// own accessibility in this process), listens for focus changes and snapshots
// the newly focused element with short per-call time-outs. A snapshot counts
// only while its process owns the foreground window. The Windows-only probes
// (focus-window class and styles, masking character, browser nudges, legacy
// accessibles) have no X11 counterpart and answer "no evidence".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <vector>
#include "util/thread.h"

#include "platform/accessibility.h"
#include "platform/linux/services.h"
#include "platform/linux/session_bus.h"

namespace mewrix::platform {

namespace x11 {
Display* open_private_display();
void close_private_display(Display* dpy);
std::vector<unsigned long> get_cardinals(Display* dpy, Window w, Atom prop, Atom type);
}  // namespace x11

namespace {

constexpr int kCallTimeoutMs = 250;
// AT-SPI roles and states.
constexpr std::uint32_t kRolePasswordText = 40, kRoleEntry = 79, kRoleText = 61, kRoleParagraph = 73,
                        kRoleSpinButton = 52;
constexpr std::uint32_t kStateEditable = 7, kStateReadOnly = 43;

struct Snapshot {
  AccessibleElement element;
  std::uint32_t pid = 0;
  std::string sender, path;
};

class AtspiAccessibility final : public Accessibility {
 public:
  AtspiAccessibility() {
    dpy_ = x11::open_private_display();
    if (dpy_) {
      active_ = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
      pid_atom_ = XInternAtom(dpy_, "_NET_WM_PID", False);
    }
    thread_ = util::Thread("accessibility", [this] { run(); });
  }
  ~AtspiAccessibility() override {
    stop_ = true;
    if (GMainContext* ctx = ctx_.load()) g_main_context_wakeup(ctx);
    if (thread_.joinable()) thread_.join();
    x11::close_private_display(dpy_);
  }

  FocusWindow focus_window() override { return FocusWindow{foreground(), 0, {}, false, false}; }
  std::optional<std::uint32_t> password_char(WindowId) override { return std::nullopt; }
  void nudge(WindowId) override {}
  std::optional<AccessibleElement> element_of(WindowId) override { return std::nullopt; }
  std::optional<AccessibleElement> focused_descendant(WindowId) override { return std::nullopt; }
  std::optional<LegacyFocus> legacy_focus(WindowId) override { return std::nullopt; }
  void on_focus_change(std::function<void()> changed) override {
    std::lock_guard<std::mutex> g(mu_);
    on_change_ = std::move(changed);
  }

  std::optional<AccessibleElement> focused_element() override {
    std::optional<Snapshot> snap;
    {
      std::lock_guard<std::mutex> g(mu_);
      snap = snapshot_;
    }
    if (!snap || snap->pid == 0 || snap->pid == std::uint32_t(::getpid())) return std::nullopt;
    // A focus event from a window that no longer has the foreground is stale.
    if (foreground_pid() != snap->pid) return std::nullopt;
    return snap->element;
  }

 private:
  WindowId foreground() {
    std::lock_guard<std::mutex> g(x_mu_);
    if (!dpy_) return 0;
    auto v = x11::get_cardinals(dpy_, DefaultRootWindow(dpy_), active_, XA_WINDOW);
    if (!v.empty() && v[0]) return v[0];
    Window focus = 0;
    int revert;
    XGetInputFocus(dpy_, &focus, &revert);
    return focus == None || focus == PointerRoot ? 0 : focus;
  }

  std::uint32_t foreground_pid() {
    WindowId w = foreground();
    std::lock_guard<std::mutex> g(x_mu_);
    // The focus may sit on a child of the top-level window: walk up to a pid.
    for (int depth = 0; dpy_ && w && depth < 64; ++depth) {
      auto v = x11::get_cardinals(dpy_, Window(w), pid_atom_, XA_CARDINAL);
      if (!v.empty()) return std::uint32_t(v[0]);
      Window root, parent;
      Window* children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(dpy_, Window(w), &root, &parent, &children, &n)) return 0;
      if (children) XFree(children);
      if (parent == root) return 0;
      w = parent;
    }
    return 0;
  }

  GVariant* call(const char* dest, const char* path, const char* iface, const char* method, GVariant* args,
                 const GVariantType* reply) {
    return g_dbus_connection_call_sync(bus_, dest, path, iface, method, args, reply, G_DBUS_CALL_FLAGS_NONE,
                                       kCallTimeoutMs, nullptr, nullptr);
  }

  std::optional<std::string> property(const char* dest, const char* path, const char* name) {
    GVariant* r = call(dest, path, "org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", "org.a11y.atspi.Accessible", name), G_VARIANT_TYPE("(v)"));
    if (!r) return std::nullopt;
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    std::optional<std::string> out;
    if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) out = g_variant_get_string(v, nullptr);
    if (v) g_variant_unref(v);
    g_variant_unref(r);
    return out;
  }

  Snapshot take_snapshot(const char* sender, const char* path) {
    Snapshot s;
    s.sender = sender;
    s.path = path;
    AccessibleElement& e = s.element;
    if (GVariant* r = call(sender, path, "org.a11y.atspi.Accessible", "GetRole", nullptr, G_VARIANT_TYPE("(u)"))) {
      guint32 role = 0;
      g_variant_get(r, "(u)", &role);
      g_variant_unref(r);
      if (role == kRolePasswordText) {
        e.type = ControlType::Edit;
        e.is_password = true;
      } else if (role == kRoleEntry || role == kRoleText || role == kRoleParagraph || role == kRoleSpinButton) {
        e.type = ControlType::Edit;
      }
    }
    if (GVariant* r = call(sender, path, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0u),
                           G_VARIANT_TYPE("((iiii))"))) {
      gint32 x, y, w, h;
      g_variant_get(r, "((iiii))", &x, &y, &w, &h);
      g_variant_unref(r);
      e.height = h;
    }
    if (GVariant* r = call(sender, path, "org.a11y.atspi.Accessible", "GetState", nullptr, G_VARIANT_TYPE("(au)"))) {
      GVariantIter* it = nullptr;
      g_variant_get(r, "(au)", &it);
      std::uint64_t bits = 0;
      guint32 word = 0, i = 0;
      while (it && g_variant_iter_loop(it, "u", &word)) {
        if (i < 2) bits |= std::uint64_t(word) << (32 * i);
        ++i;
      }
      if (it) g_variant_iter_free(it);
      g_variant_unref(r);
      e.has_state = true;
      bool editable = bits & (1ull << kStateEditable);
      bool read_only = bits & (1ull << kStateReadOnly);
      if (read_only || !editable) e.state |= STATE_READONLY;
    }
    for (const char* name : {"Name", "AccessibleId", "Description"})
      if (auto v = property(sender, path, name)) e.names.push_back(*v);
    if (GVariant* r = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"))) {
      guint32 pid = 0;
      g_variant_get(r, "(u)", &pid);
      g_variant_unref(r);
      s.pid = pid;
    }
    return s;
  }

  static void on_state_changed(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar*,
                               GVariant* params, gpointer self_ptr) {
    auto* self = static_cast<AtspiAccessibility*>(self_ptr);
    if (!sender || !path || !g_variant_is_of_type(params, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(params) < 2)
      return;
    GVariant* kind_v = g_variant_get_child_value(params, 0);
    GVariant* detail_v = g_variant_get_child_value(params, 1);
    std::string kind = g_variant_is_of_type(kind_v, G_VARIANT_TYPE_STRING) ? g_variant_get_string(kind_v, nullptr) : "";
    int detail = g_variant_is_of_type(detail_v, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(detail_v) : 0;
    g_variant_unref(kind_v);
    g_variant_unref(detail_v);
    if (kind != "focused") return;
    std::function<void()> changed;
    if (detail == 1) {
      Snapshot s = self->take_snapshot(sender, path);
      std::lock_guard<std::mutex> g(self->mu_);
      self->snapshot_ = std::move(s);
      changed = self->on_change_;
    } else {
      std::lock_guard<std::mutex> g(self->mu_);
      if (self->snapshot_ && self->snapshot_->sender == sender && self->snapshot_->path == path)
        self->snapshot_.reset();
      changed = self->on_change_;
    }
    // Told once the snapshot is in place, outside the lock.
    if (changed) changed();
  }

  void run() {
    GMainContext* ctx = g_main_context_new();
    g_main_context_push_thread_default(ctx);
    ctx_.store(ctx);
    if (connect()) {
      guint sub =
          g_dbus_connection_signal_subscribe(bus_, nullptr, "org.a11y.atspi.Event.Object", "StateChanged", nullptr,
                                             nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_state_changed, this, nullptr);
      // Applications send focus events only while someone has asked for them.
      if (GVariant* r = call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                             "RegisterEvent", g_variant_new("(s)", "object:state-changed:focused"), nullptr))
        g_variant_unref(r);
      while (!stop_) g_main_context_iteration(ctx, TRUE);
      g_dbus_connection_signal_unsubscribe(bus_, sub);
      g_object_unref(bus_);
      bus_ = nullptr;
    }
    g_main_context_pop_thread_default(ctx);
    ctx_.store(nullptr);
    g_main_context_unref(ctx);
  }

  bool connect() {
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return false;
    std::string address;
    GVariant* r =
        g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                    G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (r) {
      const char* a = nullptr;
      g_variant_get(r, "(&s)", &a);
      if (a) address = a;
      g_variant_unref(r);
    }
    g_object_unref(session);
    if (address.empty()) return false;
    bus_ = g_dbus_connection_new_for_address_sync(address.c_str(),
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, nullptr);
    return bus_ != nullptr;
  }

  std::mutex mu_;
  std::optional<Snapshot> snapshot_;
  std::function<void()> on_change_;
  std::mutex x_mu_;
  Display* dpy_ = nullptr;
  Atom active_ = 0, pid_atom_ = 0;
  GDBusConnection* bus_ = nullptr;
  std::atomic<GMainContext*> ctx_{nullptr};
  std::atomic<bool> stop_{false};
  util::Thread thread_;
};

}  // namespace

namespace linuxdesk {
std::unique_ptr<Accessibility> make_accessibility() {
  // Its thread reaches the accessibility bus through the session bus.
  check_session_bus();
  return std::make_unique<AtspiAccessibility>();
}
}  // namespace linuxdesk

}  // namespace mewrix::platform
