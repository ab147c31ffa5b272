// Test harness for the input e2e tests: runs the input threads on the real X11
// backends with a shell that prints every emitted event as one JSON line, and
// plays the windows those tests need (the pet window, a GTK password entry, a
// named window standing in for a game).
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>
// Xlib's macros collide with names of ours.
#undef Status
#undef KeyPress

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "app/setup.h"
#include "input/cursor.h"
#include "input/flags.h"
#include "input/sensing.h"
#include "platform/shell.h"
#include "state/app_state.h"
#include "util/json.h"

using namespace mewrix;

namespace {

std::mutex g_out_mu;
void print_line(const std::string& line) {
  std::lock_guard<std::mutex> g(g_out_mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class PrintingShell final : public platform::Shell {
 public:
  Status emit(std::string_view event, std::string payload) override {
    auto v = json::parse(payload);
    json::Ordered o;
    o["event"] = std::string(event);
    o["payload"] = v.ok() ? json::Ordered::parse(payload) : json::Ordered(payload);
    print_line(json::dump(o));
    return {};
  }
  ListenerId listen(std::string, Listener) override { return 0; }
  void unlisten(ListenerId) override {}
  void run_on_main(std::function<void()> fn) override { fn(); }
};

// A plain top-level window with a title and this process's id.
Window open_window(Display* dpy, const char* title, int x, int y, int w, int h, bool fullscreen) {
  Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, unsigned(w), unsigned(h), 0, 0, 0x202020);
  XStoreName(dpy, win, title);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
  long pid = ::getpid();
  XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XClassHint hint{const_cast<char*>("probe"), const_cast<char*>("Probe")};
  XSetClassHint(dpy, win, &hint);
  if (fullscreen) {
    Atom fs = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&fs), 1);
  }
  XMapWindow(dpy, win);
  XSync(dpy, False);
  return win;
}

int run_window(const char* title, bool fullscreen) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 2;
  int s = DefaultScreen(dpy);
  Window win = open_window(dpy, title, 0, 0, DisplayWidth(dpy, s), DisplayHeight(dpy, s), fullscreen);
  print_line("{\"event\":\"probe-ready\",\"payload\":" + std::to_string(win) + "}");
  // stdin: "class <name>" gives the window another WM_CLASS; "quit" ends.
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
    if (line.rfind("class ", 0) == 0) {
      std::string name = line.substr(6);
      XClassHint hint{name.data(), name.data()};
      XSetClassHint(dpy, win, &hint);
      XSync(dpy, False);
      print_line("{\"event\":\"probe-class\",\"payload\":\"" + name + "\"}");
    }
  }
  XCloseDisplay(dpy);
  return 0;
}

// The children of the root window, topmost first, as a JSON array of ids.
int print_stack() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 2;
  Window root, parent;
  Window* children = nullptr;
  unsigned n = 0;
  std::string out = "[";
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n) && children) {
    for (unsigned i = n; i > 0; --i) out += (i == n ? "" : ",") + std::to_string(children[i - 1]);
    XFree(children);
  }
  std::printf("%s]\n", out.c_str());
  XCloseDisplay(dpy);
  return 0;
}

int run_password_window() {
  gtk_init(nullptr, nullptr);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "Login");
  gtk_window_set_default_size(GTK_WINDOW(win), 400, 120);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  GtkWidget* name = gtk_entry_new();
  GtkWidget* pass = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(pass), FALSE);
  gtk_box_pack_start(GTK_BOX(box), name, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), pass, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(win), box);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(win);
  gtk_widget_grab_focus(pass);
  // stdin: "name" / "password" move the focus; end of input quits.
  GIOChannel* in = g_io_channel_unix_new(0);
  struct Ctx {
    GtkWidget *name, *pass;
  };
  static Ctx ctx{name, pass};
  g_io_add_watch(
      in, GIOCondition(G_IO_IN | G_IO_HUP),
      [](GIOChannel* ch, GIOCondition, gpointer) -> gboolean {
        gchar* line = nullptr;
        gsize len = 0;
        if (g_io_channel_read_line(ch, &line, &len, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
          gtk_main_quit();
          return FALSE;
        }
        std::string cmd(line ? line : "");
        g_free(line);
        if (cmd.rfind("name", 0) == 0) gtk_widget_grab_focus(ctx.name);
        if (cmd.rfind("password", 0) == 0) gtk_widget_grab_focus(ctx.pass);
        if (cmd.rfind("quit", 0) == 0) gtk_main_quit();
        return TRUE;
      },
      nullptr);
  Window xid = GDK_WINDOW_XID(gtk_widget_get_window(win));
  print_line("{\"event\":\"probe-ready\",\"payload\":" + std::to_string(xid) + "}");
  gtk_main();
  return 0;
}

// The input shape of a window, read independently: "empty" or "rects:<n>".
int print_shape(const char* id) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 2;
  int count = 0, ordering = 0;
  XRectangle* r = XShapeGetRectangles(dpy, Window(std::strtoul(id, nullptr, 0)), ShapeInput, &count, &ordering);
  std::printf("%s\n", count == 0 ? "empty" : ("rects:" + std::to_string(count)).c_str());
  if (r) XFree(r);
  XCloseDisplay(dpy);
  return 0;
}

// Another client gives the window back its default input shape (it takes every click).
int reset_shape(const char* id) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 2;
  XShapeCombineMask(dpy, Window(std::strtoul(id, nullptr, 0)), ShapeInput, 0, 0, None, ShapeSet);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return 0;
}

// Switches the keyboard to a layout group, as a desktop's layout switcher does.
int lock_group(const char* group) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 2;
  XkbLockGroup(dpy, XkbUseCoreKbd, unsigned(std::atoi(group)));
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return 0;
}

int run_sensing() {
  PrintingShell shell;
  auto backend = platform::make_native_backend();
  auto services = input::sensing_services(shell, *backend);
  auto& flags = *new input::InputFlags;
  services.flags = &flags;
  auto state = state::make_app_state(state::default_app_settings());

  // The pet window stand-in: this process's window with the pet's title.
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 2;
  Window pet = open_window(dpy, input::kPetWindowTitle, 100, 100, 420, 440, false);
  // Detached threads use it until the process ends.
  auto& sensing = *new input::SensingInput(services, state);
  app::Services sv;
  sv.input = &sensing;
  app::start_input_threads(sv, state);
  while (!flags.hook_thread_ready.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  print_line("{\"event\":\"probe-ready\",\"payload\":" + std::to_string(pet) + "}");
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "quit") break;
    if (line == "pause") flags.set_hooks_paused(true);
    if (line == "resume") flags.set_hooks_paused(false);
    if (line == "lock") state->settings->with([](state::AppSettings& s) { s.clickThroughLocked = true; });
  }
  std::fflush(stdout);
  std::_Exit(0);  // the worker threads never return
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "run") return run_sensing();
  if (mode == "window" && argc > 2) return run_window(argv[2], argc > 3 && std::string(argv[3]) == "fullscreen");
  if (mode == "password-window") return run_password_window();
  if (mode == "shape" && argc > 2) return print_shape(argv[2]);
  if (mode == "reset-shape" && argc > 2) return reset_shape(argv[2]);
  if (mode == "lock-group" && argc > 2) return lock_group(argv[2]);
  if (mode == "stack") return print_stack();
  std::fprintf(stderr, "usage: mewrix-input-probe run | window <title> [fullscreen] | password-window | shape <id>\n");
  return 2;
}
