#include "platform/layered_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mewrix::platform {

namespace {

// One pixel, from straight RGBA to what the window shows. The opaque colours are
// those a premultiplied copy of the frame would give back once the
// premultiplication is undone, so the picture is the same whichever way it came.
inline void shape_pixel(const std::uint8_t* src, std::uint8_t* dst, unsigned threshold, bool opaque) {
  const unsigned a = src[3];
  if (a == 255) {
    dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = 255;
    return;
  }
  if (a == 0 || (opaque && a < threshold)) {
    dst[0] = dst[1] = dst[2] = dst[3] = 0;
    return;
  }
  for (int c = 0; c < 3; ++c) {
    const unsigned pre = (src[2 - c] * a + 127) / 255;
    dst[c] = std::uint8_t(opaque ? std::min(255u, (pre * 255u + a / 2) / a) : pre);
  }
  dst[3] = std::uint8_t(opaque ? 255 : a);
}

}  // namespace

ShapedChange shape_rows(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height, RowBand rows,
                        std::uint8_t threshold, bool opaque, ShapedImage& out) {
  const unsigned t = threshold ? threshold : 1;
  ShapedChange change;
  if (!width || !height) return change;
  if (out.width != width || out.height != height || out.pixels.size() != std::size_t(width) * height * 4) {
    out.width = width;
    out.height = height;
    out.mask_stride = (std::size_t(width) + 7) / 8;
    out.pixels.assign(std::size_t(width) * height * 4, 0);
    out.mask.assign(out.mask_stride * height, 0);
    rows = {0, height};
  }
  rows.bottom = std::min(rows.bottom, height);
  if (rows.empty()) return change;
  const std::uint32_t left = rows.first_column(width), right = rows.end_column(width);
  change.pixels =
      rows.left == 0 && right == width ? RowBand{rows.top, rows.bottom} : RowBand{rows.top, rows.bottom, left, right};
  std::vector<std::uint8_t> bits(out.mask_stride);
  for (std::uint32_t y = rows.top; y < rows.bottom; ++y) {
    const std::uint8_t* src = rgba + (std::size_t(y) * width + left) * 4;
    std::uint8_t* dst = out.pixels.data() + (std::size_t(y) * width + left) * 4;
    std::uint8_t* mask_row = out.mask.data() + std::size_t(y) * out.mask_stride;
    // The row's bits outside the columns stay as they were.
    std::memcpy(bits.data(), mask_row, bits.size());
    for (std::uint32_t x = left; x < right; ++x, src += 4, dst += 4) {
      shape_pixel(src, dst, t, opaque);
      const std::uint8_t bit = std::uint8_t(1u << (x & 7));
      if (src[3] >= t) bits[x >> 3] |= bit;
      else bits[x >> 3] &= std::uint8_t(~bit);
    }
    if (std::memcmp(mask_row, bits.data(), bits.size()) != 0) {
      std::memcpy(mask_row, bits.data(), bits.size());
      change.mask = change.mask.merged({y, y + 1});
    }
  }
  return change;
}

}  // namespace mewrix::platform

namespace mewrix::platform {

std::vector<Rect> rounded_rect_rows(const Rect& rect, std::int32_t corner) {
  std::vector<Rect> out;
  if (rect.width() <= 0 || rect.height() <= 0) return out;
  corner = std::clamp(corner, 0, std::min(rect.width(), rect.height()));
  const double r = corner / 2.0;
  const std::int32_t band = (corner + 1) / 2;  // rows at the top and at the bottom that round off
  if (band == 0) return {rect};
  auto inset_at = [&](std::int32_t row_from_edge) {
    // Distance from the corner ellipse's centre to the middle of this row.
    double dy = r - (row_from_edge + 0.5);
    double half = dy >= r ? 0.0 : std::sqrt(std::max(0.0, r * r - dy * dy));
    return std::int32_t(std::lround(r - half));
  };
  const std::int32_t h = rect.height();
  for (std::int32_t i = 0; i < std::min(band, h); ++i) {
    std::int32_t inset = inset_at(i);
    if (rect.width() - 2 * inset > 0)
      out.push_back({rect.left + inset, rect.top + i, rect.right - inset, rect.top + i + 1});
  }
  if (h > 2 * band) out.push_back({rect.left, rect.top + band, rect.right, rect.bottom - band});
  for (std::int32_t i = std::max(band, h - band); i < h; ++i) {
    std::int32_t inset = inset_at(h - 1 - i);
    if (rect.width() - 2 * inset > 0)
      out.push_back({rect.left + inset, rect.top + i, rect.right - inset, rect.top + i + 1});
  }
  return out;
}

}  // namespace mewrix::platform
