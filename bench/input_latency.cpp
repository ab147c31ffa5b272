// End-to-end figures of input sensing on a real X server (run by hand under
// Xvfb): latency from a synthesised key event to the emitted page event, and the
// process's CPU time while the pet idles and while typing.
//   mewrix-input-latency latency [keys]     median and p99 over `keys` presses
//   mewrix-input-latency cpu [seconds] [keys-per-second]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
// Xlib's macros collide with names of ours.
#undef Status
#undef KeyPress

#include "app/setup.h"
#include "input/sensing.h"
#include "state/app_state.h"

using namespace mewrix;
using Clock = std::chrono::steady_clock;

namespace {

class CountingShell final : public platform::Shell {
 public:
  mewrix::Status emit(std::string_view event, std::string payload) override {
    if (event == "mewrix-input" && payload.find("\"keyDown\"") != std::string::npos) {
      std::lock_guard<std::mutex> g(mu);
      last_key_at = Clock::now();
      ++keys;
      cv.notify_all();
    }
    return {};
  }
  ListenerId listen(std::string, Listener) override { return 0; }
  void unlisten(ListenerId) override {}
  void run_on_main(std::function<void()> fn) override { fn(); }

  std::mutex mu;
  std::condition_variable cv;
  Clock::time_point last_key_at;
  std::uint64_t keys = 0;
};

double cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void open_pet_window(Display* dpy) {
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 100, 100, 420, 440, 0, 0, 0);
  XStoreName(dpy, w, input::kPetWindowTitle);
  long pid = ::getpid();
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XMapWindow(dpy, w);
  XSync(dpy, False);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "latency";
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  open_pet_window(dpy);
  XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, 900, 900);
  XSync(dpy, False);
  CountingShell shell;
  auto backend = platform::make_native_backend();
  auto services = input::sensing_services(shell, *backend);
  auto state = state::make_app_state(state::default_app_settings());
  // Detached threads use it until the process ends.
  auto& sensing = *new input::SensingInput(services, state);
  app::Services sv;
  sv.input = &sensing;
  app::start_input_threads(sv, state);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  KeyCode a = XKeysymToKeycode(dpy, XK_a);

  if (mode == "latency") {
    int n = argc > 2 ? std::atoi(argv[2]) : 10000;
    std::vector<double> us;
    us.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
      std::unique_lock<std::mutex> lk(shell.mu);
      std::uint64_t before = shell.keys;
      auto t0 = Clock::now();
      XTestFakeKeyEvent(dpy, a, True, CurrentTime);
      XFlush(dpy);
      if (!shell.cv.wait_for(lk, std::chrono::seconds(2), [&] { return shell.keys > before; })) continue;
      us.push_back(std::chrono::duration<double, std::micro>(shell.last_key_at - t0).count());
      lk.unlock();
      XTestFakeKeyEvent(dpy, a, False, CurrentTime);
      XFlush(dpy);
    }
    std::sort(us.begin(), us.end());
    if (us.empty()) return 1;
    std::printf("keys %zu of %d  median %.1f us  p99 %.1f us  max %.1f us\n", us.size(), n, us[us.size() / 2],
                us[std::min(us.size() - 1, us.size() * 99 / 100)], us.back());
    std::fflush(stdout);
    std::_Exit(0);  // the sensing threads never return
  }
  int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  int rate = argc > 3 ? std::atoi(argv[3]) : 0;
  double c0 = cpu_seconds();
  auto start = Clock::now();
  for (int tick = 0; Clock::now() - start < std::chrono::seconds(seconds); ++tick) {
    if (rate > 0) {
      XTestFakeKeyEvent(dpy, a, True, CurrentTime);
      XTestFakeKeyEvent(dpy, a, False, CurrentTime);
      XFlush(dpy);
      std::this_thread::sleep_for(std::chrono::microseconds(1000000 / rate));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%s %d s at %d keys/s: cpu %.3f s = %.2f %% of one core, keys emitted %llu\n", mode.c_str(), seconds,
              rate, cpu_seconds() - c0, 100.0 * (cpu_seconds() - c0) / wall, (unsigned long long)shell.keys);
  std::fflush(stdout);
  std::_Exit(0);
}
