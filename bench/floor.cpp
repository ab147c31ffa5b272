// The floor for bench/product.mjs: the smallest program built the same way as
// the pet (a GTK window with one WebKitGTK web view, the engine's own settings),
// doing the same work on an empty page.
//   floor                 a page that holds a WebGL context and draws nothing
//                         more: memory and start-up
//   floor --sound         the same page, which also starts the engine's audio
//                         output (a tone at the pet's silent purr level for a
//                         second, the context kept): the memory floor of a page
//                         that has made a sound
//   floor --fps N         a page that draws a moving shape on a 2D canvas N times
//                         a second, paced by timers as the pet page paces its
//                         frames: CPU at the pet's frame rate
//   --transparent         the window and the page see-through, as the pet's
//   --size WxH            the window and the animated canvas this big (default
//                         430x400): the pet window's size, for a floor that paints
//                         as many pixels a frame as the pet does
//   --gaps A,B,...        with --fps: the page's frames come these many
//                         milliseconds apart, over and over (the gaps between the
//                         pet's own frames over its rest, whose tiers are uneven:
//                         bursts at the display's rate between slower stretches),
//                         instead of evenly at N a second
//   --follow              with --fps: the page's frames come the gaps read from
//                         standard input apart, one line of comma-separated
//                         milliseconds after the other, a frame per gap, and wait
//                         while none is left: the frames of a program running
//                         beside it, replayed a moment later (bench/product.mjs)
//   --keys                key presses reach the page on the pet's path: a thread
//                         reads raw key events of the whole display (XInput 2),
//                         the main thread hands each to the page through
//                         evaluate_javascript, and the page runs a listener.
//                         Prints "key <emitted> <handed> <handled>" per press,
//                         monotonic microseconds as the pet's event trace.
// Prints "ready" once the page has run its script; runs until killed.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace {

const char* kStaticPage =
    "<!doctype html><canvas id=c width=430 height=400></canvas><script>"
    "const gl=document.getElementById('c').getContext('webgl');"
    "gl.clearColor(0,0,0,0);gl.clear(gl.COLOR_BUFFER_BIT);document.title='ready';</script>";

// The same, with an audio output started as the pet's first purr starts it.
// "ready" comes as the tone is started, not when the context runs: without a
// sound server it never does, though the engine has loaded its audio output
// all the same (bench/product.mjs checks that it is there before using the figure).
const char* kSoundingPage =
    "<!doctype html><canvas id=c width=430 height=400></canvas><script>"
    "const gl=document.getElementById('c').getContext('webgl');"
    "gl.clearColor(0,0,0,0);gl.clear(gl.COLOR_BUFFER_BIT);"
    "const a=new AudioContext(),o=a.createOscillator(),g=a.createGain();g.gain.value=0.0001;"
    "o.connect(g).connect(a.destination);o.start();o.stop(a.currentTime+1);document.title='ready';</script>";

// %1$d, %2$d: the canvas's width and height; %3$d: the frame rate; %4$s: the
// gaps between frames (ms), none for frames evenly at the frame rate; %5$d: 1
// where the gaps come from window.__feed instead, frames waiting while none is left.
const char* kAnimatedPage =
    "<!doctype html><style>html,body{margin:0;background:transparent;overflow:hidden}</style>"
    "<canvas id=c width=%1$d height=%2$d></canvas><script>"
    "const c=document.getElementById('c').getContext('2d');let n=0,last='';"
    "window.__key=(k)=>{last=k;};"
    "const gaps=[%4$s];let g=0;let due=performance.now();const follow=%5$d,fed=[];let idle=false;"
    "window.__feed=(a)=>{fed.push(...a);if(idle){idle=false;due=performance.now();tick();}};"
    "const next=()=>follow?fed.shift():gaps.length?gaps[g++%%gaps.length]:1000/%3$d;"
    "function tick(){const iv=next();if(iv===undefined){idle=true;return;}"
    "due=Math.max(due+iv,performance.now()+iv/2);setTimeout(frame,due-performance.now());}"
    "function frame(){c.clearRect(0,0,%1$d,%2$d);c.fillStyle='#333';"
    "c.beginPath();c.arc(%1$d/2+60*Math.sin(n/20),%2$d/2,40,0,7);c.fill();n++;tick();}"
    "if(follow)idle=true;else frame();document.title='ready';</script>";

WebKitWebView* g_view = nullptr;

void on_title(WebKitWebView* v, GParamSpec*, gpointer) {
  const char* t = webkit_web_view_get_title(v);
  if (t && std::string_view(t) == "ready") {
    std::printf("ready\n");
    std::fflush(stdout);
  }
}

struct Key {
  gint64 emitted = 0, handed = 0;
  unsigned code = 0;
};

void on_handled(GObject* view, GAsyncResult* result, gpointer data) {
  auto* k = static_cast<Key*>(data);
  gint64 handled = g_get_monotonic_time();
  if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
    g_object_unref(v);
  std::printf("key %lld %lld %lld\n", static_cast<long long>(k->emitted), static_cast<long long>(k->handed),
              static_cast<long long>(handled));
  std::fflush(stdout);
  delete k;
}

gboolean hand_to_page(gpointer data) {
  auto* k = static_cast<Key*>(data);
  k->handed = g_get_monotonic_time();
  std::string js = "window.__key&&window.__key({type:'keyDown',code:" + std::to_string(k->code) + "})";
  webkit_web_view_evaluate_javascript(g_view, js.c_str(), -1, nullptr, nullptr, nullptr, on_handled, k);
  return G_SOURCE_REMOVE;
}

// A line of gaps from standard input, handed to the page as it comes.
gboolean on_gaps(GIOChannel* ch, GIOCondition cond, gpointer) {
  gchar* line = nullptr;
  gsize len = 0;
  GIOStatus st = (cond & G_IO_IN) ? g_io_channel_read_line(ch, &line, &len, nullptr, nullptr) : G_IO_STATUS_EOF;
  if (line) {
    g_strchomp(line);
    if (*line && std::strspn(line, "0123456789.,") == std::strlen(line)) {
      std::string js = std::string("window.__feed&&window.__feed([") + line + "])";
      webkit_web_view_evaluate_javascript(g_view, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    g_free(line);
  }
  return st == G_IO_STATUS_NORMAL || st == G_IO_STATUS_AGAIN;
}

// Raw key presses of the whole display, read on a connection of their own.
void read_keys() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  int xi = 0, ev = 0, err = 0;
  if (!XQueryExtension(dpy, "XInputExtension", &xi, &ev, &err)) return;
  unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(mask, XI_RawKeyPress);
  XIEventMask m{XIAllMasterDevices, sizeof(mask), mask};
  XISelectEvents(dpy, DefaultRootWindow(dpy), &m, 1);
  XFlush(dpy);
  for (;;) {
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.xcookie.type != GenericEvent || e.xcookie.extension != xi || !XGetEventData(dpy, &e.xcookie)) continue;
    if (e.xcookie.evtype == XI_RawKeyPress) {
      auto* k = new Key;
      k->emitted = g_get_monotonic_time();
      k->code = unsigned(static_cast<XIRawEvent*>(e.xcookie.data)->detail);
      g_main_context_invoke(nullptr, hand_to_page, k);
    }
    XFreeEventData(dpy, &e.xcookie);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int fps = 0, width = 430, height = 400;
  bool transparent = false, keys = false, follow = false, sound = false;
  std::string gaps;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--fps") && i + 1 < argc) fps = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--transparent")) transparent = true;
    else if (!std::strcmp(argv[i], "--size") && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2 &&
             width > 0 && height > 0)
      ++i;
    else if (!std::strcmp(argv[i], "--gaps") && i + 1 < argc &&
             std::strspn(argv[i + 1], "0123456789.,") == std::strlen(argv[i + 1]))
      gaps = argv[++i];
    else if (!std::strcmp(argv[i], "--keys")) keys = true;
    else if (!std::strcmp(argv[i], "--follow")) follow = true;
    else if (!std::strcmp(argv[i], "--sound")) sound = true;
    else {
      std::fprintf(stderr,
                   "usage: floor [--sound | --fps N [--gaps A,B,... | --follow]] [--transparent] [--size WxH] [--keys]\n");
      return 2;
    }
  }
  XInitThreads();
  gtk_init(&argc, &argv);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), width, height);
  if (transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win))) gtk_widget_set_visual(win, rgba);
    gtk_widget_set_app_paintable(win, TRUE);
  }
  WebKitSettings* settings = webkit_settings_new();
  // As the pet's pages: a sound may start without a click first.
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
  g_view = WEBKIT_WEB_VIEW(view);
  if (transparent) {
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(g_view, &clear);
  }
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
  gtk_container_add(GTK_CONTAINER(win), view);
  if (fps > 0) {
    char* page = g_strdup_printf(kAnimatedPage, width, height, fps, gaps.c_str(), follow ? 1 : 0);
    webkit_web_view_load_html(g_view, page, "about:blank");
    g_free(page);
  } else {
    webkit_web_view_load_html(g_view, sound ? kSoundingPage : kStaticPage, "about:blank");
  }
  gtk_widget_show_all(win);
  if (keys) std::thread(read_keys).detach();
  if (follow && fps > 0) {
    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_gaps, nullptr);
  }
  gtk_main();
  return 0;
}
