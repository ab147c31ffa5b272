// Test helper: reads a window's picture the way a compositor does, as soon as
// the X server reports that something was drawn into it, and prints on each
// read how many of its pixels are opaque. A window whose frame reaches the
// server in steps (cleared, then painted) shows a compositor a picture with
// parts missing; this catches it where screenshots a few times a second do not.
//   mewrix-frame-watch WINDOW-ID     one line per read: "<opaque pixels>";
//                                    ends when its standard input closes.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static int ignore_errors(Display* dpy, XErrorEvent* e) {
  (void)dpy;
  (void)e;
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
    return 2;
  }
  Window win = (Window)strtoul(argv[1], NULL, 0);
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "no display\n");
    return 1;
  }
  int damage_event, damage_error;
  if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
    fprintf(stderr, "no DAMAGE extension\n");
    return 1;
  }
  // A window that goes away mid-read is the test's to report, not a crash here.
  XSetErrorHandler(ignore_errors);
  XWindowAttributes at;
  if (!XGetWindowAttributes(dpy, win, &at)) {
    fprintf(stderr, "no window %s\n", argv[1]);
    return 1;
  }
  XDamageCreate(dpy, win, XDamageReportRawRectangles);
  XSync(dpy, False);
  printf("ready %dx%d depth %d\n", at.width, at.height, at.depth);
  fflush(stdout);
  struct pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {0, POLLIN, 0}};
  for (;;) {
    int drawn = 0;
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == damage_event + XDamageNotify) drawn = 1;
    }
    if (drawn) {
      XImage* img = XGetImage(dpy, win, 0, 0, at.width, at.height, AllPlanes, ZPixmap);
      if (img) {
        long opaque = 0;
        for (int y = 0; y < img->height; y++)
          for (int x = 0; x < img->width; x++)
            if ((XGetPixel(img, x, y) >> 24) > 128) opaque++;
        XDestroyImage(img);
        printf("%ld\n", opaque);
        fflush(stdout);
      }
      continue;
    }
    if (poll(fds, 2, -1) < 0) break;
    if (fds[1].revents) {
      char buf[64];
      if (read(0, buf, sizeof buf) <= 0) break;
    }
  }
  XCloseDisplay(dpy);
  return 0;
}
