#include "petwindow/layered.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "input/flags.h"
#include "petwindow/petwindow.h"
#include "platform/layered_image.h"
#include "state/settings.h"
#include "util/fs.h"
#include "util/utf8.h"

namespace mewrix::petwindow {

namespace {

// The frame is dumped once, after this many paints, when the variable names a file.
constexpr std::uint64_t kDumpAtPaint = 6;
constexpr std::uint32_t kMaxFrameSide = 4096;
constexpr std::uint8_t kMinAlpha = 51;

}  // namespace

// ---- values --------------------------------------------------------------------------

std::uint8_t win7_alpha_for_opacity(double opacity) {
  double v = state::apply_opacity_rule(opacity);
  double a = std::round(v * 255.0);
  return std::uint8_t(std::clamp(a, double(kMinAlpha), 255.0));
}

std::uint8_t win7_alpha_from_message(std::int64_t value) {
  return std::uint8_t(std::clamp<std::int64_t>(value, kMinAlpha, 255));
}

std::uint32_t parse_frame_dimension(const std::map<std::string, std::string>& headers, const std::string& name) {
  auto it = headers.find(name);
  if (it == headers.end()) return 0;
  std::string_view v = it->second;
  for (char c : v)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7e))) return 0;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + std::uint64_t(c - '0');
    if (n > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  return std::uint32_t(n);
}

namespace {
// A header holding a position: 0 when absent, none when it is not a number.
std::optional<std::uint32_t> parse_frame_offset(const std::map<std::string, std::string>& headers,
                                                const std::string& name) {
  auto it = headers.find(name);
  if (it == headers.end()) return 0;
  if (it->second == "0" || it->second == "+0") return 0;
  std::uint32_t n = parse_frame_dimension(headers, name);
  if (!n) return std::nullopt;
  return n;
}
}  // namespace

std::optional<std::uint32_t> parse_frame_top(const std::map<std::string, std::string>& headers) {
  return parse_frame_offset(headers, "x-y");
}
std::optional<std::uint32_t> parse_frame_left(const std::map<std::string, std::string>& headers) {
  return parse_frame_offset(headers, "x-x");
}
std::optional<std::uint32_t> parse_frame_columns(const std::map<std::string, std::string>& headers) {
  if (!headers.count("x-cw")) return 0;
  std::uint32_t n = parse_frame_dimension(headers, "x-cw");
  if (!n) return std::nullopt;
  return n;
}

namespace {
// Rows top..bottom, columns left..right of a frame `width` wide; every column
// said as the default, so that whole rows compare equal however they came.
platform::RowBand band_of(std::uint32_t top, std::uint32_t bottom, std::uint32_t left, std::uint32_t right,
                          std::uint32_t width) {
  if (left == 0 && right >= width) return {top, bottom};
  return {top, bottom, left, right};
}
}  // namespace

namespace {
// store_frame, or with `write` false only whether it would store the body.
bool store_frame_as(FrameState& frame, std::string_view rgba, std::uint32_t width, std::uint32_t height,
                    std::uint32_t top, std::uint32_t left, std::uint32_t columns, bool write) {
  if (width < 1 || width > kMaxFrameSide || height < 1 || height > kMaxFrameSide) return false;
  if (!columns) columns = width;
  if (left >= width || columns > width - left) return false;
  const std::size_t row = std::size_t(width) * 4;
  const std::size_t piece = std::size_t(columns) * 4;
  if (rgba.empty() || rgba.size() % piece) return false;
  const std::size_t rows = rgba.size() / piece;
  if (std::uint64_t(top) + rows > height) return false;
  const bool whole = top == 0 && rows == height && columns == width;
  if (!whole && !(frame.ready && frame.width == width && frame.height == height)) return false;
  if (!write) return true;
  if (whole && frame.pixels.size() != rgba.size()) frame.pixels.resize(rgba.size());
  std::uint8_t* out = frame.pixels.data() + std::size_t(top) * row + std::size_t(left) * 4;
  if (columns == width) {
    std::memcpy(out, rgba.data(), rgba.size());
  } else {
    for (std::size_t r = 0; r < rows; ++r) std::memcpy(out + r * row, rgba.data() + r * piece, piece);
  }
  frame.width = width;
  frame.height = height;
  frame.ready = true;
  frame.changed = frame.changed.merged(band_of(top, top + std::uint32_t(rows), left, left + columns, width));
  return true;
}
}  // namespace

bool store_frame(FrameState& frame, std::string_view rgba, std::uint32_t width, std::uint32_t height, std::uint32_t top,
                 std::uint32_t left, std::uint32_t columns) {
  return store_frame_as(frame, rgba, width, height, top, left, columns, true);
}

namespace {

struct Pixel {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// Walks the ops of a body over `count` pixels: `put(index, pixel_from)` for each
// coded pixel, where `pixel_from(held)` makes the pixel from the one held at that
// place. False for an unknown op, one cut short or one past the last pixel.
// Where the ops lead depends on their bytes alone, never on the pixels, so a walk
// that puts nothing checks a body before any pixel is written.
template <typename Put>
bool walk_ops(std::string_view body, std::uint64_t count, Put&& put) {
  const auto* p = reinterpret_cast<const unsigned char*>(body.data());
  const std::size_t n = body.size();
  std::array<Pixel, 64> table{};
  Pixel last;
  std::uint64_t at = 0;
  auto keep = [&](Pixel px) {
    table[(px.r * 3 + px.g * 5 + px.b * 7 + px.a * 11) & 63] = px;
    last = px;
  };
  for (std::size_t i = 0; i < n;) {
    const unsigned op = p[i++];
    std::uint64_t skip = 0;
    if (op >= 0xe0 && op <= 0xf9) skip = op - 0xe0 + 1;
    if (op == 0xfa) {
      if (i >= n) return false;
      skip = std::uint64_t(p[i++]) + 27;
    }
    if (skip) {
      at += skip;
      if (at > count) return false;
      continue;
    }
    if (op >= 0xc0 && op <= 0xdf) {
      const std::uint64_t times = op - 0xc0 + 1;
      if (times > count - at) return false;
      for (std::uint64_t k = 0; k < times; ++k) put(at++, [&](Pixel) { return last; });
      continue;
    }
    if (at >= count) return false;
    const std::size_t extra = op >= 0x80 && op <= 0xbf ? 1 : op == 0xfb || op == 0xfc ? 1 : op == 0xfe ? 4 : 0;
    if (op == 0xfd || op == 0xff || n - i < extra) return false;
    const unsigned char* e = p + i;
    i += extra;
    auto make = [&, op, e](Pixel held) {
      Pixel px = held;
      if (op < 0x40) {
        px = table[op];
      } else if (op < 0x80) {
        px.r = std::uint8_t(held.r + int((op >> 4) & 3) - 2);
        px.g = std::uint8_t(held.g + int((op >> 2) & 3) - 2);
        px.b = std::uint8_t(held.b + int(op & 3) - 2);
      } else if (op < 0xc0) {
        const int dg = int(op & 63) - 32;
        px.r = std::uint8_t(held.r + dg + int(e[0] >> 4) - 8);
        px.g = std::uint8_t(held.g + dg);
        px.b = std::uint8_t(held.b + dg + int(e[0] & 15) - 8);
      } else if (op == 0xfb) {
        px.a = e[0];
      } else if (op == 0xfc) {
        px = last;
        px.a = e[0];
      } else {
        px = {e[0], e[1], e[2], e[3]};
      }
      keep(px);
      return px;
    };
    put(at++, make);
  }
  return true;
}

}  // namespace

namespace {
// store_ops, or with `write` false only whether it would store the body.
bool store_ops_as(FrameState& frame, std::string_view body, std::uint32_t width, std::uint32_t height,
                  std::uint32_t top, std::uint32_t left, std::uint32_t columns, bool write) {
  if (!(frame.ready && frame.width == width && frame.height == height) || body.empty()) return false;
  if (!columns) columns = width;
  if (top >= height || left >= width || columns > width - left) return false;
  const std::uint64_t count = std::uint64_t(height - top) * columns;
  // Checked before any pixel is written, so a bad body changes nothing.
  std::uint64_t first = count, end = 0;
  if (!walk_ops(body, count, [&](std::uint64_t at, auto&&) {
        first = std::min(first, at);
        end = at + 1;
      }))
    return false;
  if (end == 0) return false;
  if (!write) return true;
  const std::size_t row = std::size_t(width) * 4;
  (void)walk_ops(body, count, [&](std::uint64_t at, auto&& make) {
    std::uint8_t* q = frame.pixels.data() + (top + at / columns) * row + (left + at % columns) * 4;
    const Pixel px = make(Pixel{q[0], q[1], q[2], q[3]});
    q[0] = px.r, q[1] = px.g, q[2] = px.b, q[3] = px.a;
  });
  frame.changed = frame.changed.merged(band_of(
      top + std::uint32_t(first / columns), top + std::uint32_t((end - 1) / columns) + 1, left, left + columns, width));
  return true;
}

bool store_part(FrameState& frame, std::string_view body, const FramePart& p, std::uint32_t width, std::uint32_t height,
                bool write) {
  return p.ops ? store_ops_as(frame, body, width, height, p.top, p.left, p.columns, write)
               : store_frame_as(frame, body, width, height, p.top, p.left, p.columns, write);
}
}  // namespace

bool store_ops(FrameState& frame, std::string_view body, std::uint32_t width, std::uint32_t height, std::uint32_t top,
               std::uint32_t left, std::uint32_t columns) {
  return store_ops_as(frame, body, width, height, top, left, columns, true);
}

std::optional<std::vector<FramePart>> parse_frame_parts(std::string_view list, std::size_t body_size) {
  std::vector<FramePart> parts;
  std::size_t offset = 0;
  while (true) {
    const std::size_t end = std::min(list.find(';'), list.size());
    std::string_view item = list.substr(0, end);
    std::array<std::uint32_t, 6> v{};
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::size_t comma = std::min(item.find(','), item.size());
      if ((i + 1 < v.size()) != (comma < item.size())) return std::nullopt;
      std::string_view digits = item.substr(0, comma);
      if (digits.empty() || digits.size() > 10) return std::nullopt;
      std::uint64_t n = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + std::uint64_t(c - '0');
      }
      if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
      v[i] = std::uint32_t(n);
      item.remove_prefix(std::min(comma + 1, item.size()));
    }
    if (v[0] == 0 || v[4] > 1 || v[0] > body_size - offset) return std::nullopt;
    parts.push_back({offset, v[0], v[1], v[2], v[3], v[4] == 1, v[5]});
    offset += v[0];
    if (end == list.size()) break;
    list.remove_prefix(end + 1);
  }
  if (offset != body_size) return std::nullopt;
  return parts;
}

std::vector<platform::ShapePiece> overlay_pieces(const std::vector<std::int32_t>& ints) {
  std::vector<platform::ShapePiece> out;
  for (std::size_t i = 0; i + 5 <= ints.size(); i += 5) {
    platform::Rect r{ints[i], ints[i + 1], ints[i + 2], ints[i + 3]};
    if (!(r.left < r.right && r.top < r.bottom)) continue;
    std::int64_t corner = std::max<std::int64_t>(0, ints[i + 4]) * 2;
    corner = std::min<std::int64_t>({corner, std::int64_t(r.right) - r.left, std::int64_t(r.bottom) - r.top});
    out.push_back({r, std::int32_t(corner)});
  }
  return out;
}

// ---- the window ----------------------------------------------------------------------

LayeredPet::LayeredPet(platform::LayeredWindow& window, platform::Shell& shell, platform::Desktop& desktop,
                       input::InputFlags& input, std::shared_ptr<state::AppState> state,
                       std::function<void(platform::Point)> start_drag)
    : window_(window),
      shell_(shell),
      desktop_(desktop),
      input_(input),
      state_(std::move(state)),
      start_drag_(std::move(start_drag)) {}

Status LayeredPet::open(platform::Point position, platform::Size size, bool topmost) {
  always_on_top_.store(topmost);
  visible_.store(true);
  platform::LayeredWindowConfig c;
  c.title = "Mewrix";
  c.position = position;
  c.width = std::max(1, size.width);
  c.height = std::max(1, size.height);
  c.topmost = topmost;
  c.translucent = window_.compositor_present();
  auto st = window_.open(
      c, [this](const platform::LayeredPointerEvent& e) { pointer(e); }, [this](bool on) { mapped(on); });
  if (!st) return st;
  // A frame that came before the window paints at once.
  post([this] { paint(); });
  return {};
}

bool LayeredPet::post(std::function<void()> task) { return window_.post(std::move(task)); }

void LayeredPet::post_move(platform::Point p) {
  post([this, p] { window_.move(p); });
}

void LayeredPet::post_topmost_flag(bool on) {
  always_on_top_.store(on);
  post([this, on] { window_.set_topmost(on); });
}

void LayeredPet::post_reassert_topmost() {
  post([this] {
    if (visible_.load() && always_on_top_.load()) window_.raise();
  });
}

void LayeredPet::post_opacity(double opacity) {
  std::uint8_t a = win7_alpha_for_opacity(opacity);
  alpha_.store(a);
  post([this, a] {
    alpha_.store(win7_alpha_from_message(a));
    paint();
  });
}

void LayeredPet::post_click_through(bool on) {
  click_through_.store(on);
  post([this, on] {
    if (applied_click_through_ == on) return;
    applied_click_through_ = on;
    window_.set_click_through(on);
  });
}

void LayeredPet::post_visible(bool visible) {
  visible_.store(visible);
  post([this, visible] {
    visible_.store(visible);
    window_.set_visible(visible);
    if (!visible) return;
    paint();
    if (always_on_top_.load()) window_.raise();
  });
}

void LayeredPet::close() {
  post([this] { window_.close(); });
}

std::optional<platform::Rect> LayeredPet::window_rect() {
  auto r = window_.rect();
  if (!r) return std::nullopt;
  if (r->width() < 1) r->right = r->left + 1;
  if (r->height() < 1) r->bottom = r->top + 1;
  return r;
}

// The program's own choice: a window manager that unmaps the window (another
// workspace) does not hide the pet.
bool LayeredPet::window_visible() { return visible_.load(); }

void LayeredPet::set_hover(bool over) {
  if (hover_.exchange(over) == over) return;
  post([this] {
    bool hand = hover_.load() && !click_through_.load();
    if (hand == applied_hand_) return;
    applied_hand_ = hand;
    window_.set_hand_cursor(hand);
  });
}

bool LayeredPet::present_frame(std::string_view body, bool raw, const std::map<std::string, std::string>& headers) {
  if (!raw) return false;
  if (auto it = headers.find("x-parts"); it != headers.end()) return present_parts(body, headers, it->second);
  std::uint32_t w = parse_frame_dimension(headers, "x-w"), h = parse_frame_dimension(headers, "x-h");
  auto top = parse_frame_top(headers);
  auto left = parse_frame_left(headers);
  auto columns = parse_frame_columns(headers);
  if (!top || !left || !columns) return false;
  {
    std::lock_guard<std::mutex> g(frame_mu_);
    // A frame comes after those still waiting to be shown: they are stored first.
    store_waiting(last_seq_);
    const bool stored = headers.count("x-ops") ? store_ops(frame_, body, w, h, *top, *left, *columns)
                                               : store_frame(frame_, body, w, h, *top, *left, *columns);
    if (!stored) return false;
  }
  if (!exists()) return true;
  if (repaint_pending_.exchange(true)) return true;
  // A repaint that cannot be posted must not hold the flag, or no later frame
  // would ever ask for one.
  if (!post([this] { paint(); })) repaint_pending_.store(false);
  return true;
}

bool LayeredPet::present_parts(std::string_view body, const std::map<std::string, std::string>& headers,
                               std::string_view list) {
  const std::uint32_t w = parse_frame_dimension(headers, "x-w"), h = parse_frame_dimension(headers, "x-h");
  auto parts = parse_frame_parts(list, body.size());
  if (!parts) return false;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> shows;  // when, and up to which part
  {
    std::lock_guard<std::mutex> g(frame_mu_);
    // Parts change pixels of the frame held, never its size, so each is checked
    // against the frame held now (ops by their bytes alone) before any is stored.
    if (!(frame_.ready && frame_.width == w && frame_.height == h)) return false;
    for (const FramePart& p : *parts)
      if (!store_part(frame_, body.substr(p.offset, p.size), p, w, h, false)) return false;
    for (const FramePart& p : *parts) {
      waiting_.push_back({std::string(body.substr(p.offset, p.size)), p, w, h, ++last_seq_});
      if (!shows.empty() && shows.back().first == p.at_ms) shows.back().second = last_seq_;
      else shows.emplace_back(p.at_ms, last_seq_);
    }
  }
  for (auto [at, seq] : shows) {
    auto show = [this, seq = seq] { show_waiting(seq); };
    const bool posted = at ? window_.post_after(std::chrono::milliseconds(at), show) : post(show);
    // Without a window the parts are stored at once, as a frame would be.
    if (!posted) {
      std::lock_guard<std::mutex> g(frame_mu_);
      store_waiting(seq);
    }
  }
  return true;
}

bool LayeredPet::store_waiting(std::uint64_t seq) {
  bool any = false;
  while (!waiting_.empty() && waiting_.front().seq <= seq) {
    const WaitingPart& p = waiting_.front();
    any |= store_part(frame_, p.body, p.part, p.width, p.height, true);
    waiting_.pop_front();
  }
  return any;
}

void LayeredPet::show_waiting(std::uint64_t seq) {
  {
    std::lock_guard<std::mutex> g(frame_mu_);
    if (!store_waiting(seq)) return;
  }
  paint();
}

void LayeredPet::paint() {
  repaint_pending_.store(false);
  if (!visible_.load()) return;
  std::uint32_t w = 0, h = 0;
  platform::RowBand band;
  {
    // Only the changed columns of the changed rows are copied; the copy keeps the
    // rest from before.
    std::lock_guard<std::mutex> g(frame_mu_);
    if (!frame_.ready || !frame_.width || !frame_.height || frame_.pixels.empty()) return;
    w = frame_.width;
    h = frame_.height;
    band = frame_.changed;
    if (paint_copy_.size() != frame_.pixels.size() || paint_w_ != w) {
      paint_copy_.resize(frame_.pixels.size());
      band = {0, h};
    }
    band.bottom = std::min(band.bottom, h);
    const std::size_t row = std::size_t(w) * 4;
    const std::size_t from = std::size_t(band.first_column(w)) * 4, piece = std::size_t(band.end_column(w)) * 4 - from;
    for (std::uint32_t y = band.top; y < band.bottom; ++y)
      std::memcpy(paint_copy_.data() + y * row + from, frame_.pixels.data() + y * row + from, piece);
    frame_.changed = {};
    paint_w_ = w;
  }
  if (w > kMaxFrameSide || h > kMaxFrameSide || paint_copy_.size() != std::size_t(w) * h * 4) return;
  if (!window_.present(paint_copy_.data(), w, h, band, alpha_.load())) {
    // Those rows are still to be shown.
    std::lock_guard<std::mutex> g(frame_mu_);
    frame_.changed = frame_.changed.merged(band);
    return;
  }
  // A frame of another size resized the window: the cursor watcher looks again.
  if (w != presented_w_ || h != presented_h_) {
    presented_w_ = w;
    presented_h_ = h;
    input_.activity.poke();
  }
  std::uint64_t n = paints_.fetch_add(1) + 1;
  if (n < kDumpAtPaint || dump_written_.load()) return;
  const char* raw = std::getenv("MEWRIX_WIN7_ULW_DUMP");
  std::string path = raw ? std::string(utf8::trim(raw)) : std::string();
  if (path.empty() || dump_written_.exchange(true)) return;
  // The dump holds the frame premultiplied, blue first.
  platform::ShapedImage premultiplied;
  platform::shape_rows(paint_copy_.data(), w, h, {0, h}, 1, false, premultiplied);
  std::string bytes(8 + premultiplied.pixels.size(), '\0');
  for (int i = 0; i < 4; ++i) {
    bytes[i] = char((w >> (8 * i)) & 0xff);
    bytes[4 + i] = char((h >> (8 * i)) & 0xff);
  }
  std::memcpy(bytes.data() + 8, premultiplied.pixels.data(), premultiplied.pixels.size());
  (void)fs::write_file_atomic(path, bytes, dump_counter_);
}

// The page draws and sends frames only while the window is on the screen. Kept
// apart from the program's own hide ("mewrix-win7-visibility"): a window manager
// that unmaps the window (another workspace) changes neither the pet's visibility
// nor the page's menus.
void LayeredPet::mapped(bool on) { (void)shell_.emit("mewrix-win7-mapped", on ? "true" : "false"); }

bool LayeredPet::accepts_mouse() {
  bool locked = state_->settings->get().clickThroughLocked;
  if (!locked) return true;
  return desktop_.key_down(platform::VK_MENU) || input_.alt_held.load();
}

void LayeredPet::pointer(const platform::LayeredPointerEvent& e) {
  using K = platform::LayeredPointerEvent::Kind;
  if (e.kind == K::right_press || !accepts_mouse()) return;
  if (e.kind == K::left_press) {
    (void)shell_.emit("mewrix-win7-close-menu", "null");
    if (start_drag_) start_drag_(e.root);
    return;
  }
  double scale = desktop_.scale_factor(window_.id());
  if (!(scale >= 0.5)) scale = scale > 0 ? 0.5 : 1.0;
  char payload[96];
  std::snprintf(payload, sizeof payload, "{\"x\":%.17g,\"y\":%.17g}", e.client.x / scale, e.client.y / scale);
  (void)shell_.emit("mewrix-win7-contextmenu", payload);
}

}  // namespace mewrix::petwindow
