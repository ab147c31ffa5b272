#include "platform/linux/x_shape.h"

#include "platform/layered_image.h"

#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#undef Status  // Xlib's; the status type here is the project's

namespace mewrix::platform::linuxdesk {

Status shape_x_window(GdkWindow* window, const std::optional<std::vector<ShapePiece>>& pieces) {
  if (!GDK_IS_X11_WINDOW(window)) return make_error("the window is not an X11 window");
  Display* dpy = GDK_WINDOW_XDISPLAY(window);
  ::Window xid = GDK_WINDOW_XID(window);
  if (!pieces) {
    XShapeCombineMask(dpy, xid, ShapeBounding, 0, 0, None, ShapeSet);
    XShapeCombineMask(dpy, xid, ShapeInput, 0, 0, None, ShapeSet);
    XFlush(dpy);
    return {};
  }
  std::vector<XRectangle> rows;
  for (const ShapePiece& p : *pieces)
    for (const Rect& r : rounded_rect_rows(p.rect, p.corner))
      rows.push_back({short(r.left), short(r.top), (unsigned short)r.width(), (unsigned short)r.height()});
  XShapeCombineRectangles(dpy, xid, ShapeBounding, 0, 0, rows.data(), int(rows.size()), ShapeSet, Unsorted);
  XShapeCombineRectangles(dpy, xid, ShapeInput, 0, 0, rows.data(), int(rows.size()), ShapeSet, Unsorted);
  XFlush(dpy);
  return {};
}

}  // namespace mewrix::platform::linuxdesk
