// The layered pet window on X11: a window of its own on a thread of its own with a
// display connection of its own, fed by a task queue that wakes the thread through
// an eventfd. Without a compositing manager the window is cut to the frame's shape
// (XShape) and shows opaque colours inside it; with one it has a 32-bit visual and
// the compositor blends its premultiplied pixels, the constant opacity going
// through _NET_WM_WINDOW_OPACITY.
#include "platform/layered_image.h"
#include "platform/layered_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#undef Status  // Xlib's; the status type here is the project's
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>

#include "util/thread.h"

#include "platform/linux/services.h"

namespace mewrix::platform {

namespace x11 {
Display* open_private_display();
void close_private_display(Display* dpy);
}  // namespace x11

namespace linuxdesk {

namespace {

class XLayeredWindow : public LayeredWindow {
 public:
  ~XLayeredWindow() override {
    // Detached from the process's end: the thread may still hold the display.
    if (thread_.joinable()) thread_.detach();
  }

  bool compositor_present() override {
    Display* dpy = x11::open_private_display();
    if (!dpy) return false;
    std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(dpy));
    Atom sel = XInternAtom(dpy, name.c_str(), False);
    bool owned = XGetSelectionOwner(dpy, sel) != None;
    x11::close_private_display(dpy);
    return owned;
  }

  Status open(const LayeredWindowConfig& config, LayeredPointerHandler on_pointer,
              LayeredMapHandler on_mapped) override {
    {
      std::lock_guard<std::mutex> g(mu_);
      if (started_) return make_error("the layered window was already opened");
      started_ = true;
    }
    on_pointer_ = std::move(on_pointer);
    on_mapped_ = std::move(on_mapped);
    std::promise<std::string> made;
    auto result = made.get_future();
    thread_ = util::Thread("layered-window", [this, config, made = std::move(made)]() mutable { run(config, made); });
    std::string error = result.get();
    if (!error.empty()) {
      thread_.join();
      return make_error(error);
    }
    return {};
  }

  bool post(std::function<void()> task) override {
    std::lock_guard<std::mutex> g(mu_);
    if (!running_) return false;
    tasks_.push_back(std::move(task));
    std::uint64_t one = 1;
    return ::write(wake_, &one, sizeof one) == sizeof one || errno == EAGAIN;
  }

  bool post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    if (delay.count() <= 0) return post(std::move(task));
    std::lock_guard<std::mutex> g(mu_);
    if (!running_) return false;
    const auto due = Clock::now() + delay;
    const bool first = timed_.empty() || due < timed_.begin()->first;
    timed_.emplace(due, std::move(task));
    // The thread waits for the first one due: only an earlier one must wake it.
    if (!first) return true;
    std::uint64_t one = 1;
    return ::write(wake_, &one, sizeof one) == sizeof one || errno == EAGAIN;
  }

  WindowId id() override { return window_id_.load(); }

  std::optional<Rect> rect() override {
    if (!window_id_.load()) return std::nullopt;
    std::lock_guard<std::mutex> g(rect_mu_);
    return rect_;
  }

  // A frame's pixels and its shape change together: the frame goes into a
  // pixmap first, which becomes the window's background, so every area the new
  // shape adds is painted by the server from the new frame in the same step that
  // adds it (with a plain background it would show black, or nothing of the new
  // frame, until the pixels came); the changed pixels are then copied over. Only
  // the rectangle that changed travels to the server, and the shape only when its
  // bits changed.
  bool present(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height, RowBand changed,
               std::uint8_t alpha) override {
    if (!win_ || !width || !height) return false;
    // Rows converted but not yet shown (a present that failed half way) stay owed.
    const ShapedChange change =
        shape_rows(rgba, width, height, changed, translucent_ ? 1 : kShapeAlphaThreshold, !translucent_, shaped_);
    owed_pixels_ = owed_pixels_.merged(change.pixels);
    owed_mask_ = owed_mask_.merged(change.mask);
    if (translucent_ && alpha != opacity_) set_opacity(alpha);
    if (!frame_pixmap_ || pixmap_w_ != width || pixmap_h_ != height) {
      Pixmap fresh = XCreatePixmap(dpy_, win_, width, height, unsigned(depth_));
      if (!fresh) return false;
      if (frame_pixmap_) XFreePixmap(dpy_, frame_pixmap_);
      frame_pixmap_ = fresh;
      pixmap_w_ = width, pixmap_h_ = height;
      background_set_ = false;
      owed_pixels_ = {0, height};
    }
    if (!owed_pixels_.empty()) {
      const int x = int(owed_pixels_.first_column(width));
      XImage img = image(shaped_.pixels.data(), width, height, depth_, ZPixmap, 32, int(width * 4));
      XPutImage(dpy_, frame_pixmap_, gc_, &img, x, int(owed_pixels_.top), x, int(owed_pixels_.top),
                owed_pixels_.end_column(width) - unsigned(x), owed_pixels_.bottom - owed_pixels_.top);
    }
    if (!background_set_) {
      XSetWindowBackgroundPixmap(dpy_, win_, frame_pixmap_);
      background_set_ = true;
    }
    if (width != size_w_ || height != size_h_) {
      size_w_ = width, size_h_ = height;
      {
        std::lock_guard<std::mutex> g(rect_mu_);
        rect_.right = rect_.left + std::int32_t(width);
        rect_.bottom = rect_.top + std::int32_t(height);
      }
      set_place_hints();
      XResizeWindow(dpy_, win_, width, height);
    }
    if (has_shape_ && (!shape_pixmap_ || shape_w_ != width || shape_h_ != height)) {
      Pixmap fresh = XCreatePixmap(dpy_, win_, width, height, 1);
      if (!fresh) return false;
      if (shape_pixmap_) XFreePixmap(dpy_, shape_pixmap_);
      shape_pixmap_ = fresh;
      shape_w_ = width, shape_h_ = height;
      if (!mask_gc_) {
        mask_gc_ = XCreateGC(dpy_, shape_pixmap_, 0, nullptr);
        XSetForeground(dpy_, mask_gc_, 1);
        XSetBackground(dpy_, mask_gc_, 0);
      }
      owed_mask_ = {0, height};
    }
    if (shape_pixmap_ && !owed_mask_.empty()) {
      XImage img = image(shaped_.mask.data(), width, height, 1, XYBitmap, 8, int(shaped_.mask_stride));
      XPutImage(dpy_, shape_pixmap_, mask_gc_, &img, 0, int(owed_mask_.top), 0, int(owed_mask_.top), width,
                owed_mask_.bottom - owed_mask_.top);
      apply_shapes();
    }
    if (!owed_pixels_.empty()) {
      const int x = int(owed_pixels_.first_column(width));
      XCopyArea(dpy_, frame_pixmap_, win_, gc_, x, int(owed_pixels_.top), owed_pixels_.end_column(width) - unsigned(x),
                owed_pixels_.bottom - owed_pixels_.top, x, int(owed_pixels_.top));
    }
    owed_pixels_ = owed_mask_ = {};
    XFlush(dpy_);
    return true;
  }

  void set_visible(bool visible) override {
    if (!win_) return;
    if (visible) {
      // Mapped again, the window is placed anew by the window manager: it asks
      // for the place it had, with the hints a manager honours.
      Rect r = current_rect();
      set_place_hints();
      write_states();
      XMoveWindow(dpy_, win_, r.left, r.top);
      XMapWindow(dpy_, win_);
    } else {
      // Withdrawn, not only unmapped: a window manager that has unmapped the window
      // itself (on another workspace) sees no unmap from a plain XUnmapWindow and
      // would map it again when its workspace is shown.
      XWithdrawWindow(dpy_, win_, DefaultScreen(dpy_));
    }
    XFlush(dpy_);
  }

  void move(Point p) override {
    if (!win_) return;
    {
      std::lock_guard<std::mutex> g(rect_mu_);
      if (!moved_to_) moved_from_ = {rect_.left, rect_.top};
      moved_to_ = p;
      rect_ = {p.x, p.y, p.x + rect_.width(), p.y + rect_.height()};
    }
    set_place_hints();
    XMoveWindow(dpy_, win_, p.x, p.y);
    XFlush(dpy_);
  }

  void set_topmost(bool on) override {
    if (!win_) return;
    above_ = on;
    set_state(on, atom_above_);
    if (on) XRaiseWindow(dpy_, win_);
    XFlush(dpy_);
  }

  void raise() override {
    if (!win_) return;
    above_ = true;
    set_state(true, atom_above_);
    XRaiseWindow(dpy_, win_);
    XFlush(dpy_);
  }

  void set_click_through(bool on) override {
    click_through_ = on;
    apply_shapes();
    if (dpy_) XFlush(dpy_);
  }

  void set_hand_cursor(bool hand) override {
    if (!win_) return;
    XDefineCursor(dpy_, win_, hand ? hand_ : arrow_);
    XFlush(dpy_);
  }

  void close() override {
    if (!win_) return;
    XDestroyWindow(dpy_, win_);
    XFlush(dpy_);
    win_ = 0;
    window_id_.store(0);
    mapped_ = false;
    quit_ = true;
  }

 private:
  void run(const LayeredWindowConfig& config, std::promise<std::string>& made) {
    dpy_ = x11::open_private_display();
    if (!dpy_) return made.set_value("cannot open the X display");
    int ev = 0, err = 0;
    has_shape_ = XShapeQueryExtension(dpy_, &ev, &err);
    if (!has_shape_ && !config.translucent) {
      x11::close_private_display(dpy_);
      return made.set_value("the X server has no SHAPE extension");
    }
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
      x11::close_private_display(dpy_);
      return made.set_value("cannot make an eventfd");
    }
    if (auto e = create(config); !e.empty()) {
      ::close(wake_);
      x11::close_private_display(dpy_);
      return made.set_value(e);
    }
    {
      std::lock_guard<std::mutex> g(mu_);
      running_ = true;
    }
    made.set_value("");
    loop();
    {
      std::lock_guard<std::mutex> g(mu_);
      running_ = false;
      tasks_.clear();
      timed_.clear();
    }
    if (win_) XDestroyWindow(dpy_, win_);
    win_ = 0;
    window_id_.store(0);
    mapped_ = false;
    if (frame_pixmap_) XFreePixmap(dpy_, frame_pixmap_);
    frame_pixmap_ = 0;
    if (shape_pixmap_) XFreePixmap(dpy_, shape_pixmap_);
    shape_pixmap_ = 0;
    if (gc_) XFreeGC(dpy_, gc_);
    if (mask_gc_) XFreeGC(dpy_, mask_gc_);
    ::close(wake_);
    x11::close_private_display(dpy_);
    dpy_ = nullptr;
  }

  std::string create(const LayeredWindowConfig& config) {
    const int screen = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen);
    visual_ = DefaultVisual(dpy_, screen);
    depth_ = DefaultDepth(dpy_, screen);
    XSetWindowAttributes wa{};
    unsigned long mask = CWEventMask | CWBorderPixel | CWBackPixel;
    wa.event_mask = ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    wa.border_pixel = 0;
    wa.background_pixel = 0;
    translucent_ = false;
    if (config.translucent) {
      XVisualInfo vi;
      if (XMatchVisualInfo(dpy_, screen, 32, TrueColor, &vi)) {
        visual_ = vi.visual;
        depth_ = 32;
        wa.colormap = XCreateColormap(dpy_, root_, visual_, AllocNone);
        mask |= CWColormap;
        translucent_ = true;
      }
    }
    if (depth_ != 24 && depth_ != 32) return "the screen's visual is not a 24- or 32-bit true-colour one";
    const unsigned w = unsigned(std::max(1, config.width)), h = unsigned(std::max(1, config.height));
    win_ = XCreateWindow(dpy_, root_, config.position.x, config.position.y, w, h, 0, depth_, InputOutput, visual_, mask,
                         &wa);
    if (!win_) return "cannot create the layered window";
    size_w_ = w, size_h_ = h;
    rect_ = {config.position.x, config.position.y, config.position.x + std::int32_t(w),
             config.position.y + std::int32_t(h)};

    XStoreName(dpy_, win_, config.title.c_str());
    Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
    XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(config.title.data()), int(config.title.size()));
    XClassHint cls{const_cast<char*>("mewrix-pet"), const_cast<char*>("Mewrix")};
    XSetClassHint(dpy_, win_, &cls);
    long pid = long(::getpid());
    XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    // Never takes the focus; placed where asked; not resizable by the user.
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(dpy_, win_, &hints);
    set_place_hints();
    // No decorations (Motif hints: flags = decorations, decorations = none).
    long motif[5] = {2, 0, 0, 0, 0};
    Atom motif_atom = XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
    XChangeProperty(dpy_, win_, motif_atom, motif_atom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif),
                    5);
    Atom type = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_UTILITY", False);
    XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    atom_state_ = XInternAtom(dpy_, "_NET_WM_STATE", False);
    atom_above_ = XInternAtom(dpy_, "_NET_WM_STATE_ABOVE", False);
    atom_opacity_ = XInternAtom(dpy_, "_NET_WM_WINDOW_OPACITY", False);
    atom_skip_taskbar_ = XInternAtom(dpy_, "_NET_WM_STATE_SKIP_TASKBAR", False);
    atom_skip_pager_ = XInternAtom(dpy_, "_NET_WM_STATE_SKIP_PAGER", False);
    above_ = config.topmost;
    write_states();

    // No GraphicsExpose or NoExpose event after each copy to the window: the
    // thread would wake for every frame only to throw that event away.
    XGCValues gv{};
    gv.graphics_exposures = False;
    gc_ = XCreateGC(dpy_, win_, GCGraphicsExposures, &gv);
    arrow_ = XCreateFontCursor(dpy_, XC_left_ptr);
    hand_ = XCreateFontCursor(dpy_, XC_hand2);
    XDefineCursor(dpy_, win_, arrow_);
    // Nothing of the window shows until the first frame gives it a shape.
    if (!translucent_ && has_shape_)
      XShapeCombineRectangles(dpy_, win_, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XMapWindow(dpy_, win_);
    XSync(dpy_, False);
    window_id_.store(win_);
    return "";
  }

  void loop() {
    const int xfd = ConnectionNumber(dpy_);
    while (!quit_) {
      while (!quit_ && XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        handle(e);
      }
      if (quit_) break;
      run_tasks();
      if (quit_) break;
      if (XPending(dpy_)) continue;
      pollfd fds[2] = {{xfd, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, wait_ms()) < 0 && errno != EINTR) break;
      if (fds[1].revents & POLLIN) {
        std::uint64_t n;
        (void)::read(wake_, &n, sizeof n);
      }
      if (fds[0].revents & (POLLERR | POLLHUP)) break;
    }
  }

  // How long the thread may wait for the X connection or a post: until the first
  // task posted for later is due, or for ever.
  int wait_ms() {
    std::lock_guard<std::mutex> g(mu_);
    if (timed_.empty()) return -1;
    const auto left = timed_.begin()->first - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  }

  void run_tasks() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> g(mu_);
      batch.swap(tasks_);
      const auto now = Clock::now();
      while (!timed_.empty() && timed_.begin()->first <= now) {
        batch.push_back(std::move(timed_.begin()->second));
        timed_.erase(timed_.begin());
      }
    }
    for (auto& t : batch) {
      if (quit_) break;
      t();
    }
  }

  void handle(const XEvent& e) {
    switch (e.type) {
      case ButtonPress:
      case ButtonRelease: {
        if (e.xbutton.window != win_) return;
        using K = LayeredPointerEvent::Kind;
        LayeredPointerEvent pe;
        pe.client = {e.xbutton.x, e.xbutton.y};
        pe.root = {e.xbutton.x_root, e.xbutton.y_root};
        if (e.type == ButtonPress && e.xbutton.button == Button1) pe.kind = K::left_press;
        else if (e.type == ButtonPress && e.xbutton.button == Button3) pe.kind = K::right_press;
        else if (e.type == ButtonRelease && e.xbutton.button == Button3) pe.kind = K::right_release;
        else return;
        if (on_pointer_) on_pointer_(pe);
        return;
      }
      case ConfigureNotify: {
        if (e.xconfigure.window != win_) return;
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(dpy_, win_, root_, 0, 0, &x, &y, &child);
        std::lock_guard<std::mutex> g(rect_mu_);
        // Under a window manager a move lands later: until the window is seen at
        // the asked-for place (or somewhere else than where it left), the place
        // asked for is the window's place.
        if (moved_to_) {
          Point at{x, y};
          if (!(at == *moved_to_) && at == moved_from_) {
            rect_ = {rect_.left, rect_.top, rect_.left + e.xconfigure.width, rect_.top + e.xconfigure.height};
            return;
          }
          moved_to_.reset();
        }
        rect_ = {x, y, x + e.xconfigure.width, y + e.xconfigure.height};
        return;
      }
      case MapNotify:
        if (e.xmap.window == win_) set_mapped(true);
        return;
      case UnmapNotify:
        if (e.xunmap.window == win_) set_mapped(false);
        return;
      case DestroyNotify:
        if (e.xdestroywindow.window == win_) {
          win_ = 0;
          window_id_.store(0);
          mapped_ = false;
          quit_ = true;
        }
        return;
      default:
        return;
    }
  }

  void set_mapped(bool on) {
    if (mapped_ == on) return;
    mapped_ = on;
    if (on_mapped_) on_mapped_(on);
  }

  Rect current_rect() {
    std::lock_guard<std::mutex> g(rect_mu_);
    return rect_;
  }

  // WM_NORMAL_HINTS: placed where the program says (a manager places a window
  // without these as it likes, at every map), at its real size, not resizable.
  void set_place_hints() {
    Rect r = current_rect();
    XSizeHints size{};
    size.flags = USPosition | PPosition | USSize | PSize | PMinSize | PMaxSize;
    size.x = r.left, size.y = r.top;
    size.width = size.min_width = size.max_width = int(size_w_);
    size.height = size.min_height = size.max_height = int(size_h_);
    XSetWMNormalHints(dpy_, win_, &size);
  }

  // The bounding shape follows the frame (without a compositor); the input shape
  // follows it as well, or is empty while clicks pass through.
  void apply_shapes() {
    if (!win_ || !has_shape_) return;
    if (click_through_) XShapeCombineRectangles(dpy_, win_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    if (!shape_pixmap_) {
      if (!click_through_) XShapeCombineMask(dpy_, win_, ShapeInput, 0, 0, None, ShapeSet);
      return;
    }
    if (!translucent_) XShapeCombineMask(dpy_, win_, ShapeBounding, 0, 0, shape_pixmap_, ShapeSet);
    if (!click_through_) XShapeCombineMask(dpy_, win_, ShapeInput, 0, 0, shape_pixmap_, ShapeSet);
  }

  // An image over pixels held elsewhere, least significant byte and bit first;
  // a plain value, nothing allocated per frame.
  XImage image(const std::uint8_t* data, std::uint32_t width, std::uint32_t height, int depth, int format, int pad,
               int stride) {
    XImage img{};
    img.width = int(width);
    img.height = int(height);
    img.format = format;
    img.data = reinterpret_cast<char*>(const_cast<std::uint8_t*>(data));
    img.byte_order = LSBFirst;
    img.bitmap_unit = BitmapUnit(dpy_);
    img.bitmap_bit_order = LSBFirst;
    img.bitmap_pad = pad;
    img.depth = depth;
    img.bytes_per_line = stride;
    img.bits_per_pixel = format == ZPixmap ? 32 : 1;
    if (format == ZPixmap) {
      img.red_mask = visual_->red_mask;
      img.green_mask = visual_->green_mask;
      img.blue_mask = visual_->blue_mask;
    }
    XInitImage(&img);
    return img;
  }

  void set_opacity(std::uint8_t alpha) {
    opacity_ = alpha;
    if (alpha == 255) {
      XDeleteProperty(dpy_, win_, atom_opacity_);
      return;
    }
    unsigned long v = (unsigned long)(alpha)*0x01010101ul;
    XChangeProperty(dpy_, win_, atom_opacity_, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&v),
                    1);
  }

  // The states the window manager reads when it maps the window. It drops them
  // when the window is withdrawn (the program's own hide), so they are written
  // again before every map: else the pet comes back with a taskbar button.
  void write_states() {
    std::vector<long> states = {long(atom_skip_taskbar_), long(atom_skip_pager_)};
    if (above_) states.push_back(long(atom_above_));
    XChangeProperty(dpy_, win_, atom_state_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states.data()), int(states.size()));
  }

  void set_state(bool on, Atom state) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = win_;
    e.xclient.message_type = atom_state_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0;
    e.xclient.data.l[1] = long(state);
    e.xclient.data.l[3] = 2;
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }

  using Clock = std::chrono::steady_clock;

  // shared with other threads
  std::mutex mu_;
  bool started_ = false;
  bool running_ = false;
  std::deque<std::function<void()>> tasks_;
  std::multimap<Clock::time_point, std::function<void()>> timed_;  // posted for later, by when due
  int wake_ = -1;
  std::atomic<WindowId> window_id_{0};
  std::mutex rect_mu_;
  Rect rect_;
  std::optional<Point> moved_to_;  // under rect_mu_
  Point moved_from_;
  util::Thread thread_;

  // the window's thread only
  LayeredPointerHandler on_pointer_;
  LayeredMapHandler on_mapped_;
  Display* dpy_ = nullptr;
  Window root_ = 0;
  Window win_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  bool translucent_ = false;
  bool has_shape_ = false;
  bool click_through_ = false;
  bool quit_ = false;
  bool mapped_ = false;
  GC gc_ = nullptr;
  GC mask_gc_ = nullptr;
  Cursor arrow_ = 0, hand_ = 0;
  Atom atom_state_ = 0, atom_above_ = 0, atom_opacity_ = 0, atom_skip_taskbar_ = 0, atom_skip_pager_ = 0;
  bool above_ = false;  // asked for on top (window thread)
  std::uint8_t opacity_ = 255;
  std::uint32_t size_w_ = 0, size_h_ = 0;
  std::uint32_t shape_w_ = 0, shape_h_ = 0;
  Pixmap frame_pixmap_ = 0;  // the frame shown, also the window's background
  std::uint32_t pixmap_w_ = 0, pixmap_h_ = 0;
  bool background_set_ = false;
  Pixmap shape_pixmap_ = 0;  // the frame's shape, one bit per pixel
  ShapedImage shaped_;       // the frame as shown and its shape
  RowBand owed_pixels_, owed_mask_;
};

}  // namespace

std::unique_ptr<LayeredWindow> make_layered_window() { return std::make_unique<XLayeredWindow>(); }

}  // namespace linuxdesk
}  // namespace mewrix::platform
