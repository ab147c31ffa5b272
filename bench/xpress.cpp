// Presses keys through XTest for bench/product.mjs, as a person types: each key
// goes down, stays down a few milliseconds and comes up, with an uneven pause
// before the next. Prints, per press, the monotonic time (microseconds, the
// clock the program's event trace uses) just before the press left for the server.
// usage: xpress <keycode> <count> <min gap ms> <max gap ms>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

static long long now_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  unsigned keycode = unsigned(std::atoi(argv[1]));
  int count = std::atoi(argv[2]);
  int lo = std::atoi(argv[3]), hi = std::atoi(argv[4]);
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 1;
  std::mt19937 rng(20);
  std::uniform_int_distribution<int> gap(lo, hi);
  for (int i = 0; i < count; ++i) {
    long long t = now_us();
    XTestFakeKeyEvent(dpy, keycode, True, 0);
    XFlush(dpy);
    std::printf("%lld\n", t);
    usleep(8000);
    XTestFakeKeyEvent(dpy, keycode, False, 0);
    XSync(dpy, False);
    usleep(useconds_t(gap(rng)) * 1000);
  }
  std::fflush(stdout);
  XCloseDisplay(dpy);
  return 0;
}
