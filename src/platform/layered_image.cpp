#include "platform/layered_image.h"

#include <algorithm>
#include <cmath>

namespace mewrix::platform {

void shape_frame(const std::uint8_t* bgra, std::uint32_t width, std::uint32_t height, std::uint8_t threshold,
                 ShapedImage& out) {
  if (threshold == 0) threshold = 1;
  out.width = width;
  out.height = height;
  out.mask_stride = (std::size_t(width) + 7) / 8;
  const std::size_t n = std::size_t(width) * height;
  out.pixels.assign(n * 4, 0);
  out.mask.assign(out.mask_stride * height, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = bgra + std::size_t(y) * width * 4;
    std::uint8_t* dst = out.pixels.data() + std::size_t(y) * width * 4;
    std::uint8_t* bits = out.mask.data() + std::size_t(y) * out.mask_stride;
    for (std::uint32_t x = 0; x < width; ++x, src += 4, dst += 4) {
      const unsigned a = src[3];
      if (a < threshold) continue;
      bits[x >> 3] |= std::uint8_t(1u << (x & 7));
      if (a == 255) {
        dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
      } else {
        for (int c = 0; c < 3; ++c) dst[c] = std::uint8_t(std::min(255u, (src[c] * 255u + a / 2) / a));
      }
      dst[3] = 255;
    }
  }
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
    if (rect.width() - 2 * inset > 0) out.push_back({rect.left + inset, rect.top + i, rect.right - inset, rect.top + i + 1});
  }
  if (h > 2 * band) out.push_back({rect.left, rect.top + band, rect.right, rect.bottom - band});
  for (std::int32_t i = std::max(band, h - band); i < h; ++i) {
    std::int32_t inset = inset_at(h - 1 - i);
    if (rect.width() - 2 * inset > 0) out.push_back({rect.left + inset, rect.top + i, rect.right - inset, rect.top + i + 1});
  }
  return out;
}

}  // namespace mewrix::platform
