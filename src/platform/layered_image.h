#pragma once
// Turning a frame with premultiplied alpha into what a window without per-pixel
// alpha can show: a one-bit shape (which pixels belong to the window) and opaque
// colours for the pixels inside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/desktop.h"  // Rect

namespace mewrix::platform {

// Pixels with at least this alpha are inside the shape when nothing blends the
// window with the desktop: half covered or more.
inline constexpr std::uint8_t kShapeAlphaThreshold = 128;

struct ShapedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Blue, green, red, 255 per pixel, rows top-down. Edge pixels carry their own
  // colour, not the colour darkened by their coverage (the premultiplication is
  // undone), so the outline shows no dark fringe. Pixels outside the shape are 0.
  std::vector<std::uint8_t> pixels;
  // One bit per pixel, rows of `mask_stride` bytes, least significant bit first:
  // set where the pixel belongs to the shape.
  std::vector<std::uint8_t> mask;
  std::size_t mask_stride = 0;
};

// `bgra`: width x height pixels, blue, green, red, alpha, premultiplied. Pixels
// with alpha of `threshold` or more are in the shape (a threshold of 0 counts as 1).
void shape_frame(const std::uint8_t* bgra, std::uint32_t width, std::uint32_t height, std::uint8_t threshold,
                 ShapedImage& out);

}  // namespace mewrix::platform

namespace mewrix::platform {

// A rectangle with round corners (ellipses `corner` pixels across in both
// directions, as wide as the rectangle at most) as rows of plain rectangles:
// what window systems whose regions are unions of rectangles can take.
// `rect` has an exclusive right and bottom edge.
std::vector<Rect> rounded_rect_rows(const Rect& rect, std::int32_t corner);

}  // namespace mewrix::platform
