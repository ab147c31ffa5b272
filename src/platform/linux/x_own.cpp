// Which resource ids a connection made itself, and the toolkit's connection. The
// server hands each client a range of ids (a base and a mask) when it connects;
// Xlib keeps them in its connection record.
#include <X11/Xlibint.h>
#include <gdk/gdkx.h>

#include "platform/linux/x_errors.h"

namespace mewrix::platform::x11 {

bool own_resource(Display* dpy, XID id) { return id != 0 && (id & ~dpy->resource_mask) == dpy->resource_base; }

void survive_toolkit_window_errors() {
  if (Display* dpy = gdk_x11_get_default_xdisplay()) survive_own_window_errors(dpy);
}

}  // namespace mewrix::platform::x11
