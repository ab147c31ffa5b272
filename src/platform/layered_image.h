#pragma once
// Turning a frame of straight-alpha RGBA rows into what a window can show: a
// one-bit shape (which pixels belong to the window) and the window's pixels,
// opaque colours inside the shape where nothing blends the window with the
// desktop, premultiplied ones where a compositor does. Only the rows that changed
// are converted, and the shape's rows are compared as they are made, so a window
// sends the server only what changed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/desktop.h"         // Rect
#include "platform/layered_window.h"  // RowBand

namespace mewrix::platform {

// Pixels with at least this alpha are inside the shape when nothing blends the
// window with the desktop: half covered or more.
inline constexpr std::uint8_t kShapeAlphaThreshold = 128;

struct ShapedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Blue, green, red, alpha per pixel, rows top-down. Opaque: alpha 255 inside
  // the shape, edge pixels carrying their own colour, not the colour darkened by
  // their coverage, so the outline shows no dark fringe; pixels outside the shape
  // are 0. Otherwise the colours premultiplied by their alpha.
  std::vector<std::uint8_t> pixels;
  // One bit per pixel, rows of `mask_stride` bytes, least significant bit first:
  // set where the pixel belongs to the shape.
  std::vector<std::uint8_t> mask;
  std::size_t mask_stride = 0;
};

// What changed in a ShapedImage: its pixels' rows and columns, and the rows of
// the mask whose bits are not the ones they were (whole rows).
struct ShapedChange {
  RowBand pixels;
  RowBand mask;
};

// Converts the rows and columns `rows` names of `rgba` (width x height pixels,
// red, green, blue, alpha, straight) into `out`; the whole frame when `out` is of
// another size (it is then sized anew, its mask clear). Pixels with alpha of `threshold` or more are in the
// shape (a threshold of 0 counts as 1). `opaque`: the pixels for a window without
// per-pixel alpha (the colours come out exactly as premultiplying the frame and
// undoing it would give them); else premultiplied for a compositor.
ShapedChange shape_rows(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height, RowBand rows,
                        std::uint8_t threshold, bool opaque, ShapedImage& out);

}  // namespace mewrix::platform

namespace mewrix::platform {

// A rectangle with round corners (ellipses `corner` pixels across in both
// directions, as wide as the rectangle at most) as rows of plain rectangles:
// what window systems whose regions are unions of rectangles can take.
// `rect` has an exclusive right and bottom edge.
std::vector<Rect> rounded_rect_rows(const Rect& rect, std::int32_t corner);

}  // namespace mewrix::platform
