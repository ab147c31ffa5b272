// Figures of the pet window on a real X server (run by hand under Xvfb):
//   mewrix-petwindow-latency drag [moves]      pointer move to window move while
//                                             the native loop drags: median, p99,
//                                             and the drag thread's CPU
//   mewrix-petwindow-latency watcher [seconds] the display watcher's CPU while the
//                                             layout stays as it is
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>
#undef Status

#include "petwindow/petwindow.h"
#include "platform/native.h"

using namespace mewrix;
using Clock = std::chrono::steady_clock;

namespace {

// The pet window stands for itself; events go nowhere.
class QuietShell final : public platform::Shell {
 public:
  mewrix::Status emit(std::string_view, std::string) override { return {}; }
  ListenerId listen(std::string, Listener) override { return 0; }
  void unlisten(ListenerId) override {}
  void run_on_main(std::function<void()> fn) override { fn(); }
  bool has_window(std::string_view label) override { return label == "main"; }
};

Window open_pet_window(Display* dpy) {
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 400, 300, 420, 440, 0, 0, 0);
  XStoreName(dpy, w, "Mewrix");
  long pid = ::getpid();
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XSelectInput(dpy, w, StructureNotifyMask);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  return w;
}

double thread_cpu_seconds(pthread_t t) {
  clockid_t id;
  timespec ts{};
  if (pthread_getcpuclockid(t, &id) != 0 || clock_gettime(id, &ts) != 0) return 0;
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Waits for the window to arrive at (x, y): true when it did within a second.
bool wait_moved(Display* dpy, Window w, int x, int y) {
  auto end = Clock::now() + std::chrono::seconds(1);
  while (Clock::now() < end) {
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == ConfigureNotify && e.xconfigure.window == w && e.xconfigure.x == x && e.xconfigure.y == y)
        return true;
    }
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    ::poll(&p, 1, 50);
  }
  return false;
}

int drag(Display* dpy, Window w, platform::Desktop& desktop, int n) {
  QuietShell shell;
  auto state = state::make_app_state(state::default_app_settings());
  input::InputFlags input;
  petwindow::DesktopPetWindow pet(shell, desktop, platform::system_clock(), input, state, "Mewrix");
  // Press on the window's middle, then let the page's request start the loop.
  int px = 400 + 210, py = 300 + 220;
  XTestFakeMotionEvent(dpy, -1, px, py, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XSync(dpy, False);
  std::thread loop([&] { pet.run_native_drag(std::nullopt); });
  while (!state->dragging->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double cpu0 = thread_cpu_seconds(loop.native_handle());
  auto wall0 = Clock::now();

  std::mt19937 rng(7);
  std::uniform_int_distribution<int> step(-40, 40), pause(0, 8);
  int wx = 400, wy = 300;
  std::vector<double> us;
  for (int i = 0; i < n; ++i) {
    int dx = step(rng), dy = step(rng);
    if (dx == 0 && dy == 0) dx = 1;
    // Keep the window well inside the screen, where nothing clamps it.
    if (wx + dx < 50 || wx + dx > 700) dx = -dx;
    if (wy + dy < 50 || wy + dy > 500) dy = -dy;
    px += dx, py += dy, wx += dx, wy += dy;
    auto t0 = Clock::now();
    XTestFakeMotionEvent(dpy, -1, px, py, CurrentTime);
    XFlush(dpy);
    if (wait_moved(dpy, w, wx, wy)) us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(rng)));
  }
  double cpu = thread_cpu_seconds(loop.native_handle()) - cpu0;
  double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XSync(dpy, False);
  loop.join();
  if (us.empty()) return 1;
  std::sort(us.begin(), us.end());
  std::printf("moves %zu of %d  median %.0f us  p99 %.0f us  max %.0f us\n", us.size(), n, us[us.size() / 2],
              us[std::min(us.size() - 1, us.size() * 99 / 100)], us.back());
  std::printf("drag thread: cpu %.3f s in %.1f s = %.2f %% of one core\n", cpu, wall, 100.0 * cpu / wall);
  return 0;
}

int watcher(platform::Desktop& desktop, int seconds) {
  QuietShell shell;
  auto state = state::make_app_state(state::default_app_settings());
  auto* pet = new petwindow::DesktopPetWindow(shell, desktop, platform::system_clock(), *new input::InputFlags, state,
                                              "Mewrix");
  auto t0 = Clock::now();
  constexpr int kRounds = 200;
  for (int i = 0; i < kRounds; ++i) (void)pet->list_displays();
  double per_list = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kRounds;
  // The watcher never returns while the window exists: measure it, then leave.
  std::thread w([pet] { pet->run_display_watcher(); });
  pthread_t handle = w.native_handle();
  w.detach();
  double cpu0 = thread_cpu_seconds(handle);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  double cpu = thread_cpu_seconds(handle) - cpu0;
  std::printf("one display list %.0f us; watcher over %d s: cpu %.4f s = %.4f %% of one core\n", per_list, seconds, cpu,
              100.0 * cpu / seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "drag";
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  Window w = open_pet_window(dpy);
  auto backend = platform::make_native_backend();
  int status = mode == "watcher" ? watcher(backend->desktop(), argc > 2 ? std::atoi(argv[2]) : 30)
                                 : drag(dpy, w, backend->desktop(), argc > 2 ? std::atoi(argv[2]) : 2000);
  std::fflush(stdout);
  std::_Exit(status);
}
