// The layered window's state and operations on the fake window: frames and their
// conversion, bodies of several frames' parts shown each at its time, repaint
// coalescing, visibility, top-most keeping, click-through, the pointer, the frame
// dump, and the pet window's layered branches.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <tuple>

#include "petwindow/layered.h"
#include "petwindow_fixture.h"
#include "platform/fake/fake_layered_window.h"
#include "platform/layered_image.h"

namespace mewrix::test {
namespace {

using petwindow::LayeredPet;
using K = platform::LayeredPointerEvent::Kind;

std::string rgba(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(char(b));
  return s;
}

std::map<std::string, std::string> size_headers(std::string w, std::string h) { return {{"x-w", w}, {"x-h", h}}; }

TEST(LayeredValues, OpacityBecomesTheWindowsConstantAlpha) {
  const std::pair<double, int> cases[] = {{0.5, 128}, {75, 191},  {5, 255},  {0.1, 51},
                                          {100, 255}, {1.0, 255}, {0.2, 51}, {std::nan(""), 255}};
  for (auto [opacity, alpha] : cases) EXPECT_EQ(petwindow::win7_alpha_for_opacity(opacity), alpha) << opacity;
  // A posted value is held to 51..255 as a whole; an out-of-range value does not
  // wrap to its low byte (300 would be 44, nearly invisible).
  const std::pair<std::int64_t, int> posted[] = {{20, 51}, {200, 200}, {300, 255}, {-5, 51}};
  for (auto [value, alpha] : posted) EXPECT_EQ(petwindow::win7_alpha_from_message(value), alpha) << value;
}

TEST(LayeredValues, FrameHeadersAreStrictDecimalNumbers) {
  const std::pair<std::optional<std::string>, std::uint32_t> cases[] = {
      {"300", 300},      {"+300", 300}, {"4294967295", 4294967295u},
      {" 300", 0},       {"300 ", 0},   {"-1", 0},
      {"4294967296", 0}, {"30\t0", 0},  {"3\x01", 0},
      {"", 0},           {"+", 0},      {"0x10", 0},
      {std::nullopt, 0},
  };
  for (const auto& [value, n] : cases) {
    std::map<std::string, std::string> h;
    if (value) h["x-w"] = *value;
    EXPECT_EQ(petwindow::parse_frame_dimension(h, "x-w"), n) << (value ? *value : "(missing)");
  }
}

TEST(LayeredValues, FramesAreStoredAsSentAndMarkedChanged) {
  petwindow::FrameState f;
  const std::string body = rgba({200, 100, 50, 128, 10, 20, 30, 0, 1, 2, 3, 255, 255, 255, 255, 1});
  ASSERT_TRUE(petwindow::store_frame(f, body, 2, 2));
  const std::vector<std::uint8_t> want(body.begin(), body.end());
  EXPECT_EQ(f.pixels, want);
  EXPECT_TRUE(f.ready);
  EXPECT_EQ(f.width, 2u);
  EXPECT_EQ(f.changed, (platform::RowBand{0, 2}));

  // Rejected frames leave the stored one alone.
  const std::tuple<std::size_t, std::uint32_t, std::uint32_t> bad[] = {
      {15, 2, 2}, {17, 2, 2}, {0, 0, 0}, {4 * 4097, 4097, 1}, {4 * 4097, 1, 4097}};
  for (auto [len, w, h] : bad) {
    EXPECT_FALSE(petwindow::store_frame(f, std::string(len, '\x7f'), w, h)) << w << "x" << h << " " << len;
    EXPECT_EQ(f.pixels, want);
    EXPECT_EQ(f.changed, (platform::RowBand{0, 2}));
  }
  EXPECT_TRUE(petwindow::store_frame(f, std::string(4 * 4096, '\0'), 4096, 1));
  EXPECT_EQ(f.pixels.size(), 4u * 4096);
}

TEST(LayeredValues, RowsOfAFrameReplaceOnlyThoseRowsOfTheStoredOne) {
  // A stored 2x3 frame: rows of grey 10, 20, 30 (opaque).
  auto grey_rows = [](std::initializer_list<int> greys) {
    std::string s;
    for (int g : greys) s += rgba({g, g, g, 255, g, g, g, 255});
    return s;
  };
  auto first_bytes = [](const petwindow::FrameState& f) {
    std::vector<int> out;
    for (std::size_t r = 0; r < f.height; ++r) out.push_back(f.pixels[r * f.width * 4]);
    return out;
  };
  // Each case starts from the stored frame already shown (nothing changed) or
  // with its row 0 still to be shown.
  struct Case {
    const char* what;
    std::string body;
    std::uint32_t w, h, top;
    bool stored;
    std::vector<int> rows_after;
    platform::RowBand owed_before, changed_after;
  } cases[] = {
      {"the middle row", grey_rows({99}), 2, 3, 1, true, {10, 99, 30}, {}, {1, 2}},
      {"the last two rows", grey_rows({98, 97}), 2, 3, 1, true, {10, 98, 97}, {}, {1, 3}},
      {"the last row, row 0 owed", grey_rows({98}), 2, 3, 2, true, {10, 20, 98}, {0, 1}, {0, 3}},
      {"past the last row", grey_rows({98, 97}), 2, 3, 2, false, {10, 20, 30}, {}, {}},
      {"a row of another width",
       rgba({5, 5, 5, 255, 5, 5, 5, 255, 5, 5, 5, 255}),
       3,
       3,
       1,
       false,
       {10, 20, 30},
       {},
       {}},
      {"rows of a frame of another height", grey_rows({98}), 2, 4, 1, false, {10, 20, 30}, {}, {}},
      {"part of a row", grey_rows({98}).substr(0, 4), 2, 3, 1, false, {10, 20, 30}, {0, 1}, {0, 1}},
      {"no rows", "", 2, 3, 1, false, {10, 20, 30}, {}, {}},
      {"a whole frame of another size", grey_rows({1, 2, 3, 4}), 2, 4, 0, true, {1, 2, 3, 4}, {}, {0, 4}},
  };
  for (const Case& c : cases) {
    petwindow::FrameState f;
    ASSERT_TRUE(petwindow::store_frame(f, grey_rows({10, 20, 30}), 2, 3));
    f.changed = c.owed_before;
    EXPECT_EQ(petwindow::store_frame(f, c.body, c.w, c.h, c.top), c.stored) << c.what;
    EXPECT_EQ(first_bytes(f), c.rows_after) << c.what;
    EXPECT_EQ(f.changed, c.changed_after) << c.what;
  }
  // Rows before any whole frame are refused.
  petwindow::FrameState empty;
  EXPECT_FALSE(petwindow::store_frame(empty, grey_rows({1}), 2, 3, 1));
  EXPECT_FALSE(empty.ready);
}

TEST(LayeredValues, ARectangleOfAFrameReplacesOnlyItsColumnsOfItsRows) {
  // A stored 3x3 frame whose pixels are numbered 0..8 (red = the number).
  auto numbered = [](std::initializer_list<int> ns) {
    std::string s;
    for (int n : ns) s += rgba({n, 0, 0, 255});
    return s;
  };
  auto reds = [](const petwindow::FrameState& f) {
    std::vector<int> out;
    for (std::size_t i = 0; i < f.pixels.size(); i += 4) out.push_back(f.pixels[i]);
    return out;
  };
  const std::vector<int> before{0, 1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* what;
    std::string body;
    std::uint32_t top, left, columns;
    bool stored;
    std::vector<int> after;
    platform::RowBand changed;
  } cases[] = {
      {"two by two at the middle",
       numbered({40, 50, 70, 80}),
       1,
       1,
       2,
       true,
       {0, 1, 2, 3, 40, 50, 6, 70, 80},
       {1, 3, 1, 3}},
      {"one pixel", numbered({99}), 0, 2, 1, true, {0, 1, 99, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3}},
      {"the first column", numbered({90, 91, 92}), 0, 0, 1, true, {90, 1, 2, 91, 4, 5, 92, 7, 8}, {0, 3, 0, 1}},
      {"whole rows said as columns", numbered({30, 40, 50}), 1, 0, 3, true, {0, 1, 2, 30, 40, 50, 6, 7, 8}, {1, 2}},
      {"past the right edge", numbered({1, 1}), 0, 2, 2, false, before, {}},
      {"starting past the frame", numbered({1}), 0, 3, 1, false, before, {}},
      {"past the last row", numbered({1, 1}), 2, 1, 1, false, before, {}},
      {"part of a row of the rectangle", numbered({1, 1, 1}), 0, 1, 2, false, before, {}},
  };
  for (const Case& c : cases) {
    petwindow::FrameState f;
    ASSERT_TRUE(petwindow::store_frame(f, numbered({0, 1, 2, 3, 4, 5, 6, 7, 8}), 3, 3));
    f.changed = {};
    EXPECT_EQ(petwindow::store_frame(f, c.body, 3, 3, c.top, c.left, c.columns), c.stored) << c.what;
    EXPECT_EQ(reds(f), c.after) << c.what;
    EXPECT_EQ(f.changed, c.changed) << c.what;
  }
  // A rectangle can only change a frame already held, even one covering it all
  // but a column.
  petwindow::FrameState empty;
  EXPECT_FALSE(petwindow::store_frame(empty, numbered({1, 1, 1, 1, 1, 1}), 3, 3, 0, 1, 2));
  EXPECT_FALSE(empty.ready);
}

std::string bytes(std::initializer_list<int> ops) { return rgba(ops); }

TEST(LayeredValues, OpsRebuildTheChangedPixelsFromTheHeldFrame) {
  // A stored 3x3 frame: pixel n is (10 n, 100, 200, 255).
  auto held = [] {
    std::string s;
    for (int n = 0; n < 9; ++n) s += rgba({10 * n, 100, 200, 255});
    return s;
  };
  // The held frame with some pixels replaced.
  auto with = [&](std::initializer_list<std::pair<int, std::string>> px) {
    std::string s = held();
    for (const auto& [n, p] : px) s.replace(std::size_t(n) * 4, 4, p);
    return s;
  };
  const std::string one = rgba({1, 2, 3, 4});
  struct Case {
    const char* what;
    std::string body;
    std::uint32_t top, left, columns;
    bool stored;
    std::string after;
    platform::RowBand changed;
  } cases[] = {
      {"a whole pixel", bytes({0xfe, 1, 2, 3, 4}), 0, 0, 3, true, with({{0, one}}), {0, 1}},
      {"pixels left as they are, then one", bytes({0xe3, 0xfe, 1, 2, 3, 4}), 0, 0, 3, true, with({{4, one}}), {1, 2}},
      {"the last pixel again",
       bytes({0xfe, 1, 2, 3, 4, 0xc2}),
       0,
       0,
       3,
       true,
       with({{0, one}, {1, one}, {2, one}, {3, one}}),
       {0, 2}},
      // (3 + 10 + 21 + 44) mod 64 = 14.
      {"a pixel from the table",
       bytes({0xfe, 1, 2, 3, 4, 0xfe, 5, 6, 7, 8, 14}),
       0,
       0,
       3,
       true,
       with({{0, one}, {1, rgba({5, 6, 7, 8})}, {2, one}}),
       {0, 1}},
      {"the held pixel with red -2, green +1, blue 0",
       bytes({0xe0, 0x4e}),
       0,
       0,
       3,
       true,
       with({{1, rgba({8, 101, 200, 255})}}),
       {0, 1}},
      {"the held pixel with green +20, red 7 and blue -8 beside it",
       bytes({0xb4, 0xf0}),
       0,
       0,
       3,
       true,
       with({{0, rgba({27, 120, 212, 255})}}),
       {0, 1}},
      {"the held colour with a new alpha",
       bytes({0xfb, 7}),
       0,
       0,
       3,
       true,
       with({{0, rgba({0, 100, 200, 7})}}),
       {0, 1}},
      {"the last colour with a new alpha",
       bytes({0xfe, 1, 2, 3, 4, 0xfc, 9}),
       0,
       0,
       3,
       true,
       with({{0, one}, {1, rgba({1, 2, 3, 9})}}),
       {0, 1}},
      {"the middle column of the last two rows",
       bytes({0xfe, 1, 2, 3, 4, 0xfb, 0}),
       1,
       1,
       1,
       true,
       with({{4, one}, {7, rgba({70, 100, 200, 0})}}),
       {1, 3, 1, 2}},
      {"nothing", "", 0, 0, 3, false, held(), {}},
      {"only pixels left as they are", bytes({0xe0}), 0, 0, 3, false, held(), {}},
      {"an unknown op", bytes({0xfd, 1}), 0, 0, 3, false, held(), {}},
      {"another unknown op", bytes({0xff, 1, 2, 3, 4}), 0, 0, 3, false, held(), {}},
      {"a whole pixel cut short", bytes({0xfe, 1, 2}), 0, 0, 3, false, held(), {}},
      {"a long stretch cut short", bytes({0xfa}), 0, 0, 3, false, held(), {}},
      {"an alpha cut short", bytes({0xfb}), 0, 0, 3, false, held(), {}},
      {"a pixel past the last", bytes({0xe8, 0xfb, 1}), 0, 0, 3, false, held(), {}},
      {"a run past the last pixel", bytes({0xe7, 0xfb, 1, 0xc0}), 0, 0, 3, false, held(), {}},
      {"a stretch past the last pixel", bytes({0xe9}), 0, 0, 3, false, held(), {}},
      {"a pixel past the rectangle's last row", bytes({0xe1, 0xfb, 1}), 1, 1, 1, false, held(), {}},
      {"a good pixel, then an unknown op", bytes({0xfe, 1, 2, 3, 4, 0xff}), 0, 0, 3, false, held(), {}},
      {"a rectangle below the frame", bytes({0xfb, 1}), 3, 0, 3, false, held(), {}},
      {"a rectangle past the right edge", bytes({0xfb, 1}), 0, 2, 2, false, held(), {}},
  };
  for (const Case& c : cases) {
    petwindow::FrameState f;
    ASSERT_TRUE(petwindow::store_frame(f, held(), 3, 3));
    f.changed = {};
    EXPECT_EQ(petwindow::store_ops(f, c.body, 3, 3, c.top, c.left, c.columns), c.stored) << c.what;
    EXPECT_EQ(std::string(f.pixels.begin(), f.pixels.end()), c.after) << c.what;
    EXPECT_EQ(f.changed, c.changed) << c.what;
  }
  // The same ops on another held frame make other pixels: they hold only
  // against the frame they were coded from.
  petwindow::FrameState other;
  ASSERT_TRUE(petwindow::store_frame(other, std::string(9 * 4, char(50)), 3, 3));
  ASSERT_TRUE(petwindow::store_ops(other, bytes({0xe0, 0x4e}), 3, 3, 0, 0, 3));
  EXPECT_EQ(other.pixels[4], 48);
  EXPECT_EQ(other.pixels[5], 51);
  // Ops change only a frame already held, of their size.
  petwindow::FrameState empty;
  EXPECT_FALSE(petwindow::store_ops(empty, bytes({0xfe, 1, 2, 3, 4}), 3, 3, 0, 0, 3));
  EXPECT_FALSE(empty.ready);
  petwindow::FrameState wrong;
  ASSERT_TRUE(petwindow::store_frame(wrong, held(), 3, 3));
  EXPECT_FALSE(petwindow::store_ops(wrong, bytes({0xfe, 1, 2, 3, 4}), 9, 1, 0, 0, 9));
  EXPECT_EQ(std::string(wrong.pixels.begin(), wrong.pixels.end()), held());
  // Long stretches left as they are: 27 pixels, then 282 more.
  petwindow::FrameState wide;
  ASSERT_TRUE(petwindow::store_frame(wide, std::string(20 * 16 * 4, '\0'), 20, 16));
  wide.changed = {};
  ASSERT_TRUE(petwindow::store_ops(wide, bytes({0xfa, 0, 0xfb, 1, 0xfa, 255, 0xfb, 2}), 20, 16, 0, 0, 0));
  for (std::size_t n = 0; n < 20 * 16; ++n)
    EXPECT_EQ(wide.pixels[n * 4 + 3], n == 27 ? 1 : n == 27 + 1 + 282 ? 2 : 0) << n;
  EXPECT_EQ(wide.changed, (platform::RowBand{1, 16}));
}

TEST(LayeredValues, TheFirstRowAndColumnHeadersAreNumbersOrAbsent) {
  const std::pair<std::optional<std::string>, std::optional<std::uint32_t>> cases[] = {
      {std::nullopt, 0},
      {"0", 0},
      {"+0", 0},
      {"17", 17},
      {"+17", 17},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"1x", std::nullopt},
      {" 1", std::nullopt},
      {"4294967296", std::nullopt},
  };
  for (const auto& [value, top] : cases) {
    std::map<std::string, std::string> h{{"x-w", "2"}};
    if (value) h["x-y"] = *value;
    EXPECT_EQ(petwindow::parse_frame_top(h), top) << (value ? *value : "(missing)");
    // The first column reads alike.
    std::map<std::string, std::string> hx{{"x-w", "2"}};
    if (value) hx["x-x"] = *value;
    EXPECT_EQ(petwindow::parse_frame_left(hx), top) << "x-x " << (value ? *value : "(missing)");
  }
  // The columns a row holds: absent is the whole width; a count must be above 0.
  const std::pair<std::optional<std::string>, std::optional<std::uint32_t>> widths[] = {
      {std::nullopt, 0}, {"5", 5}, {"0", std::nullopt}, {"", std::nullopt}, {"5px", std::nullopt}};
  for (const auto& [value, columns] : widths) {
    std::map<std::string, std::string> h{{"x-w", "8"}};
    if (value) h["x-cw"] = *value;
    EXPECT_EQ(petwindow::parse_frame_columns(h), columns) << (value ? *value : "(missing)");
  }
}

TEST(LayeredValues, APartListIsSixNumbersAPartAndCoversTheBodyExactly) {
  using P = petwindow::FramePart;
  auto one = [](P p) { return std::vector<P>{p}; };
  struct Case {
    const char* list;
    std::size_t body;
    std::optional<std::vector<P>> parts;
  } cases[] = {
      {"4,0,0,0,0,0", 4, one({0, 4, 0, 0, 0, false, 0})},
      {"4,1,2,3,1,44;8,0,0,0,0,88", 12, std::vector<P>{{0, 4, 1, 2, 3, true, 44}, {4, 8, 0, 0, 0, false, 88}}},
      {"4,0,0,0,0,4294967295", 4, one({0, 4, 0, 0, 0, false, 4294967295u})},
      {"", 0, std::nullopt},
      {"4,0,0,0,0", 4, std::nullopt},
      {"4,0,0,0,0,0,0", 4, std::nullopt},
      {"4,0,0,0,0,0;", 4, std::nullopt},
      {"4,0,0,0,0,0;;4,0,0,0,0,0", 8, std::nullopt},
      {"4,0,0,0,2,0", 4, std::nullopt},
      {"0,0,0,0,0,0", 0, std::nullopt},
      {"4,0,0,0,0,0", 5, std::nullopt},
      {"8,0,0,0,0,0", 4, std::nullopt},
      {"4,0,0,0,0,0;4,0,0,0,0,0", 4, std::nullopt},
      {"4,-1,0,0,0,0", 4, std::nullopt},
      {"4, 1,0,0,0,0", 4, std::nullopt},
      {"4,0,0,0,0,", 4, std::nullopt},
      {"4,0,0,0,0,4294967296", 4, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = petwindow::parse_frame_parts(c.list, c.body);
    ASSERT_EQ(got.has_value(), c.parts.has_value()) << c.list;
    if (!got) continue;
    ASSERT_EQ(got->size(), c.parts->size()) << c.list;
    for (std::size_t i = 0; i < got->size(); ++i) {
      const P& a = (*got)[i];
      const P& b = (*c.parts)[i];
      EXPECT_EQ(std::tie(a.offset, a.size, a.top, a.left, a.columns, a.ops, a.at_ms),
                std::tie(b.offset, b.size, b.top, b.left, b.columns, b.ops, b.at_ms))
          << c.list << " part " << i;
    }
  }
}

TEST(LayeredValues, OverlayGroupsBecomePiecesWithCornersTwiceTheRadius) {
  using P = platform::ShapePiece;
  EXPECT_EQ(petwindow::overlay_pieces({0, 0, 100, 50, 12, 7, 8}), (std::vector<P>{{{0, 0, 100, 50}, 24}}));
  EXPECT_TRUE(petwindow::overlay_pieces({10, 10, 10, 50, 4}).empty());
  EXPECT_TRUE(petwindow::overlay_pieces({10, 60, 20, 50, 4}).empty());
  EXPECT_EQ(petwindow::overlay_pieces({0, 0, 40, 20, -5}), (std::vector<P>{{{0, 0, 40, 20}, 0}}));
  EXPECT_EQ(petwindow::overlay_pieces({0, 0, 40, 20, 1000}), (std::vector<P>{{{0, 0, 40, 20}, 20}}));
  EXPECT_EQ(petwindow::overlay_pieces({5, 5, 6, 6, 0, 1, 1, 9, 9, 2}),
            (std::vector<P>{{{5, 5, 6, 6}, 0}, {{1, 1, 9, 9}, 4}}));
}

TEST(LayeredImage, EdgePixelsShowTheirOwnColourAndFaintOnesLeaveTheShape) {
  // One row: opaque red, half-covered grey, a faint shadow pixel, and a clear one.
  const std::uint8_t frame[] = {200, 0, 0, 255, 128, 128, 128, 128, 64, 64, 64, 40, 0, 0, 0, 0};
  platform::ShapedImage img;
  platform::shape_rows(frame, 4, 1, {0, 1}, platform::kShapeAlphaThreshold, true, img);
  const std::vector<std::uint8_t> want = {0, 0, 200, 255, 128, 128, 128, 255, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(img.pixels, want);
  ASSERT_EQ(img.mask.size(), 1u);
  EXPECT_EQ(img.mask[0], 0b0011);
  // With a compositor blending the window, every pixel with any alpha counts and
  // the colours stay premultiplied.
  platform::ShapedImage blended;
  platform::shape_rows(frame, 4, 1, {0, 1}, 1, false, blended);
  EXPECT_EQ(blended.mask[0], 0b0111);
  const std::vector<std::uint8_t> premultiplied = {0, 0, 200, 255, 64, 64, 64, 128, 10, 10, 10, 40, 0, 0, 0, 0};
  EXPECT_EQ(blended.pixels, premultiplied);
}

TEST(LayeredImage, StraightColoursComeOutAsPremultiplyingAndUndoingItGaveThem) {
  // Every colour value under every alpha: x is the colour, y the alpha. The
  // window's colours were once made in two steps, premultiplied when the frame
  // came and the premultiplication undone when it was shown; one step must give
  // the same bytes, or the picture would change at its soft edges.
  std::vector<std::uint8_t> frame(256 * 256 * 4);
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned c = 0; c < 256; ++c) {
      std::uint8_t* p = &frame[(a * 256 + c) * 4];
      p[0] = std::uint8_t(c), p[1] = std::uint8_t(255 - c), p[2] = std::uint8_t(c / 3), p[3] = std::uint8_t(a);
    }
  platform::ShapedImage opaque, blended;
  platform::shape_rows(frame.data(), 256, 256, {0, 256}, platform::kShapeAlphaThreshold, true, opaque);
  platform::shape_rows(frame.data(), 256, 256, {0, 256}, 1, false, blended);
  int wrong = 0;
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned c = 0; c < 256; ++c) {
      const std::uint8_t* p = &frame[(a * 256 + c) * 4];
      const std::size_t at = (a * 256 + c) * 4;
      for (int k = 0; k < 3; ++k) {
        const unsigned straight = p[2 - k];  // blue, green, red
        const unsigned pre = a == 0 ? 0 : a == 255 ? straight : (straight * a + 127) / 255;
        const unsigned shown = a < platform::kShapeAlphaThreshold ? 0
                               : a == 255                         ? pre
                                                                  : std::min(255u, (pre * 255 + a / 2) / a);
        wrong += blended.pixels[at + k] != pre;
        wrong += opaque.pixels[at + k] != shown;
      }
      wrong += blended.pixels[at + 3] != a;
      wrong += opaque.pixels[at + 3] != (a < platform::kShapeAlphaThreshold ? 0 : 255);
    }
  EXPECT_EQ(wrong, 0);
}

TEST(LayeredImage, OnlyTheGivenRowsAreConvertedAndShapeChangesAreToldByRow) {
  // A 3x4 frame, opaque grey rows; each case changes some pixels (row, column,
  // alpha, colour) and converts the given rows.
  struct Change {
    std::uint32_t row, column;
    std::uint8_t alpha, colour;
  };
  struct Case {
    const char* what;
    std::vector<Change> changes;
    platform::RowBand rows;
    platform::RowBand pixels_changed, mask_changed;
    std::vector<int> first_blue;  // of each row, after
  } cases[] = {
      {"nothing to convert", {{1, 0, 255, 99}}, {}, {}, {}, {10, 20, 30, 40}},
      {"a colour", {{1, 0, 255, 99}}, {1, 2}, {1, 2}, {}, {10, 99, 30, 40}},
      {"rows outside the band stay as they were",
       {{0, 0, 255, 99}, {2, 0, 255, 98}},
       {2, 3},
       {2, 3},
       {},
       {10, 20, 98, 40}},
      {"a clear pixel leaves the shape", {{2, 1, 0, 0}}, {0, 4}, {0, 4}, {2, 3}, {10, 20, 30, 40}},
      {"a faint one too", {{1, 2, 127, 50}}, {1, 2}, {1, 2}, {1, 2}, {10, 20, 30, 40}},
      {"alpha within the shape", {{1, 0, 200, 20}}, {1, 2}, {1, 2}, {}, {10, 20, 30, 40}},
      {"two rows apart", {{0, 2, 0, 0}, {3, 2, 0, 0}}, {0, 4}, {0, 4}, {0, 4}, {10, 20, 30, 40}},
      {"past the last row", {{3, 0, 255, 77}}, {3, 9}, {3, 4}, {}, {10, 20, 30, 77}},
      {"columns outside the given ones stay as they were",
       {{1, 0, 255, 99}, {1, 2, 0, 0}},
       {1, 2, 1, 3},
       {1, 2, 1, 3},
       {1, 2},
       {10, 20, 30, 40}},
      {"a pixel outside the columns keeps its shape bit",
       {{1, 0, 0, 0}},
       {1, 2, 1, 3},
       {1, 2, 1, 3},
       {},
       {10, 20, 30, 40}},
      {"the given column", {{2, 0, 255, 66}}, {2, 3, 0, 1}, {2, 3, 0, 1}, {}, {10, 20, 66, 40}},
      {"every column said as columns", {{2, 0, 255, 66}}, {2, 3, 0, 3}, {2, 3}, {}, {10, 20, 66, 40}},
  };
  auto grey = [] {
    std::vector<std::uint8_t> f;
    for (int r = 1; r <= 4; ++r)
      for (int x = 0; x < 3; ++x) f.insert(f.end(), {std::uint8_t(r * 10), 0, std::uint8_t(r * 10), 255});
    return f;
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> frame = grey();
    platform::ShapedImage img;
    auto first = platform::shape_rows(frame.data(), 3, 4, {0, 4}, platform::kShapeAlphaThreshold, true, img);
    EXPECT_EQ(first.pixels, (platform::RowBand{0, 4})) << c.what;
    EXPECT_EQ(first.mask, (platform::RowBand{0, 4})) << c.what;
    for (const Change& ch : c.changes) {
      std::uint8_t* p = &frame[(ch.row * 3 + ch.column) * 4];
      p[0] = p[2] = ch.colour, p[3] = ch.alpha;
    }
    auto change = platform::shape_rows(frame.data(), 3, 4, c.rows, platform::kShapeAlphaThreshold, true, img);
    EXPECT_EQ(change.pixels, c.pixels_changed) << c.what;
    EXPECT_EQ(change.mask, c.mask_changed) << c.what;
    std::vector<int> blue;
    for (int r = 0; r < 4; ++r) blue.push_back(img.pixels[std::size_t(r) * 3 * 4]);
    EXPECT_EQ(blue, c.first_blue) << c.what;
  }
  // A frame of another size is converted whole.
  std::vector<std::uint8_t> small(2 * 2 * 4, 255);
  platform::ShapedImage img;
  platform::shape_rows(small.data(), 2, 2, {0, 2}, 128, true, img);
  std::vector<std::uint8_t> wide(4 * 1 * 4, 255);
  auto change = platform::shape_rows(wide.data(), 4, 1, {}, 128, true, img);
  EXPECT_EQ(change.pixels, (platform::RowBand{0, 1}));
  EXPECT_EQ(change.mask, (platform::RowBand{0, 1}));
  EXPECT_EQ(img.mask, (std::vector<std::uint8_t>{0x0f}));
}

TEST(LayeredImage, RoundedRectanglesAreRowsInsetAtTheCorners) {
  auto rows = platform::rounded_rect_rows({10, 20, 30, 30}, 8);  // 20 x 10, corners 8 across
  std::int64_t area = 0;
  for (const auto& r : rows) {
    EXPECT_GE(r.left, 10);
    EXPECT_LE(r.right, 30);
    area += std::int64_t(r.width()) * r.height();
  }
  // The first and last rows are inset, the middle spans the whole width; the
  // four cut corners take about (1 - pi/4) of an 8 x 8 square between them.
  EXPECT_GT(rows.front().left, 10);
  EXPECT_GT(rows.back().left, 10);
  EXPECT_NEAR(double(area), 200 - 64 * (1 - M_PI / 4), 4);
  EXPECT_EQ(platform::rounded_rect_rows({0, 0, 5, 5}, 0), (std::vector<platform::Rect>{{0, 0, 5, 5}}));
  EXPECT_TRUE(platform::rounded_rect_rows({0, 0, 0, 5}, 2).empty());
}

struct LayeredFixture : PetFixture {
  fake::FakeLayeredWindow window;
  std::vector<platform::Point> drags;
  std::unique_ptr<LayeredPet> layered;

  LayeredFixture() {
    layered = std::make_unique<LayeredPet>(window, shell, desktop, input, state,
                                           [this](platform::Point p) { drags.push_back(p); });
  }
  void open() {
    ASSERT_TRUE(layered->open({100, 200}, {4, 2}, true));
    window.run_posted();
  }
  // An opaque frame of one grey.
  void frame(std::uint8_t grey, std::uint32_t w = 2, std::uint32_t h = 2) {
    std::string body;
    for (std::uint32_t i = 0; i < w * h; ++i) body += rgba({grey, grey, grey, 255});
    layered->present_frame(body, true, size_headers(std::to_string(w), std::to_string(h)));
  }
  // `n` opaque rows of one grey from row `top` of a frame w x h.
  bool rows(std::uint8_t grey, std::uint32_t w, std::uint32_t h, std::uint32_t top, std::uint32_t n) {
    std::string body;
    for (std::uint32_t i = 0; i < w * n; ++i) body += rgba({grey, grey, grey, 255});
    auto headers = size_headers(std::to_string(w), std::to_string(h));
    headers["x-y"] = std::to_string(top);
    return layered->present_frame(body, true, headers);
  }
};

TEST(LayeredWindow, FramesCoalesceIntoOneRepaintOfTheLatest) {
  LayeredFixture f;
  f.frame(9);  // before the window: stored, nothing posted
  f.open();    // the stored frame is painted at once
  ASSERT_EQ(f.window.frames.size(), 1u);
  EXPECT_EQ(f.window.frames[0].rgba[0], 9);
  EXPECT_EQ(f.window.config.position, (platform::Point{100, 200}));

  f.frame(1);
  f.frame(2, 3, 1);
  EXPECT_EQ(f.window.posted(), 1u);
  EXPECT_TRUE(f.layered->repaint_pending());
  f.window.run_posted();
  ASSERT_EQ(f.window.frames.size(), 2u);
  EXPECT_EQ(f.window.frames[1].width, 3u);
  EXPECT_EQ(f.window.frames[1].rgba[0], 2);
  EXPECT_FALSE(f.layered->repaint_pending());
  EXPECT_EQ(f.layered->paint_count(), 2u);

  // Bodies that are not frames change nothing, and say so.
  EXPECT_FALSE(f.layered->present_frame(std::string(16, '\1'), false, size_headers("2", "2")));
  EXPECT_FALSE(f.layered->present_frame(std::string(15, '\1'), true, size_headers("2", "2")));
  EXPECT_FALSE(f.layered->present_frame(std::string(16, '\1'), true, size_headers(" 2", "2")));
  auto band = size_headers("3", "1");
  band["x-y"] = "1";
  EXPECT_FALSE(f.layered->present_frame(rgba({7, 7, 7, 255, 7, 7, 7, 255, 7, 7, 7, 255}), true, band));
  EXPECT_EQ(f.window.posted(), 0u);

  // Rows of the frame it holds repaint it.
  f.frame(4, 3, 2);
  f.window.run_posted();
  band = size_headers("3", "2");
  band["x-y"] = "1";
  EXPECT_TRUE(f.layered->present_frame(rgba({7, 7, 7, 255, 7, 7, 7, 255, 7, 7, 7, 255}), true, band));
  f.window.run_posted();
  ASSERT_EQ(f.window.frames.size(), 4u);
  EXPECT_EQ(f.window.frames[3].rgba[0], 4);
  EXPECT_EQ(f.window.frames[3].rgba[3 * 4], 7);

  // So does a rectangle of it: the middle column of the second row.
  auto rect = size_headers("3", "2");
  rect["x-y"] = "1";
  rect["x-x"] = "1";
  rect["x-cw"] = "1";
  EXPECT_TRUE(f.layered->present_frame(rgba({9, 9, 9, 255}), true, rect));
  f.window.run_posted();
  ASSERT_EQ(f.window.frames.size(), 5u);
  EXPECT_EQ(f.window.frames[4].rgba[3 * 4], 7);
  EXPECT_EQ(f.window.frames[4].rgba[4 * 4], 9);
  EXPECT_EQ(f.window.frames[4].rgba[5 * 4], 7);
  // A rectangle that says no columns, or does not say where it starts, is no frame.
  for (const auto& [header, value] : {std::pair{"x-cw", "0"}, std::pair{"x-x", "one"}}) {
    auto bad = rect;
    bad[header] = value;
    EXPECT_FALSE(f.layered->present_frame(rgba({9, 9, 9, 255}), true, bad)) << header << "=" << value;
  }
  EXPECT_EQ(f.window.posted(), 0u);

  // And ops against the held frame: the last pixel of the first row and the first
  // of the second made whole.
  auto ops = size_headers("3", "2");
  ops["x-y"] = "0";
  ops["x-ops"] = "1";
  EXPECT_TRUE(f.layered->present_frame(rgba({0xe1, 0xfe, 5, 5, 5, 255, 0xfe, 6, 6, 6, 255}), true, ops));
  f.window.run_posted();
  ASSERT_EQ(f.window.frames.size(), 6u);
  const std::vector<int> reds{4, 4, 5, 6, 9, 7};
  for (std::size_t i = 0; i < reds.size(); ++i) EXPECT_EQ(f.window.frames[5].rgba[i * 4], reds[i]) << i;
  EXPECT_EQ(f.window.frames[5].changed, (platform::RowBand{0, 2}));
  // Ops go where the other headers say, and a body that is not ops of the held
  // frame is refused.
  ops["x-y"] = "1";
  EXPECT_FALSE(f.layered->present_frame(rgba({0xe3, 0xfe, 9, 9, 9, 255}), true, ops));
  EXPECT_FALSE(f.layered->present_frame(rgba({9, 9, 9, 255}), true, ops));
  EXPECT_EQ(f.window.posted(), 0u);
}

TEST(LayeredWindow, TheWindowIsToldWhichRowsChangedSinceItLastShowedTheFrame) {
  LayeredFixture f;
  f.open();
  using B = platform::RowBand;
  auto last = [&] { return f.window.frames.empty() ? B{99, 99} : f.window.frames.back().changed; };
  f.frame(1, 2, 4);
  f.window.run_posted();
  EXPECT_EQ(last(), (B{0, 4}));
  ASSERT_TRUE(f.rows(2, 2, 4, 1, 1));
  f.window.run_posted();
  EXPECT_EQ(last(), (B{1, 2}));
  EXPECT_EQ(f.window.frames.back().rgba[1 * 2 * 4], 2);

  // Rows sent before the window repaints join into one band.
  ASSERT_TRUE(f.rows(3, 2, 4, 0, 1));
  ASSERT_TRUE(f.rows(3, 2, 4, 2, 1));
  f.window.run_posted();
  EXPECT_EQ(last(), (B{0, 3}));

  // Rows the window could not show are owed to the next repaint.
  const std::size_t shown = f.window.frames.size();
  f.window.present_fails = true;
  ASSERT_TRUE(f.rows(4, 2, 4, 1, 1));
  f.window.run_posted();
  EXPECT_EQ(f.window.frames.size(), shown);
  f.window.present_fails = false;
  ASSERT_TRUE(f.rows(5, 2, 4, 3, 1));
  f.window.run_posted();
  EXPECT_EQ(last(), (B{1, 4}));
  EXPECT_EQ(f.window.frames.back().rgba[1 * 2 * 4], 4);

  // So are rows that came while the window was hidden.
  f.layered->post_visible(false);
  f.window.run_posted();
  ASSERT_TRUE(f.rows(6, 2, 4, 0, 2));
  f.window.run_posted();
  f.layered->post_visible(true);
  f.window.run_posted();
  EXPECT_EQ(last(), (B{0, 2}));

  // A new opacity repaints with no rows changed; a frame of another size is
  // changed whole.
  f.layered->post_opacity(0.5);
  f.window.run_posted();
  EXPECT_EQ(last(), (B{}));
  EXPECT_EQ(f.window.frames.back().alpha, 128);
  f.frame(7, 3, 2);
  f.window.run_posted();
  EXPECT_EQ(last(), (B{0, 2}));
  EXPECT_EQ(f.window.frames.back().rgba.size(), 3u * 2 * 4);
}

TEST(LayeredWindow, PartsOfSeveralFramesAreShownEachAtItsTime) {
  LayeredFixture f;
  // Before the window: the parts are stored at once, and the window opens on them.
  f.frame(0, 2, 1);
  auto parts = [&](std::string body, std::string list) {
    auto h = size_headers("2", "1");
    h["x-parts"] = list;
    return f.layered->present_frame(body, true, h);
  };
  // The first pixel made 1 or 3, the second 2 or 4.
  const std::string a = bytes({0xfe, 1, 1, 1, 255}), b = bytes({0xe0, 0xfe, 2, 2, 2, 255}),
                    c = bytes({0xfe, 3, 3, 3, 255}), d = bytes({0xe0, 0xfe, 4, 4, 4, 255});
  EXPECT_TRUE(parts(a + b, "5,0,0,0,1,0;6,0,0,0,1,40"));
  f.open();
  auto reds = [&] {
    const auto& px = f.window.frames.back().rgba;
    return std::vector<int>{px[0], px[4]};
  };
  ASSERT_EQ(f.window.frames.size(), 1u);
  EXPECT_EQ(reds(), (std::vector<int>{1, 2}));

  // With the window, the first part shows at once and each later one at its time.
  EXPECT_TRUE(parts(c + a + d, "5,0,0,0,1,0;5,0,0,0,1,40;6,0,0,0,1,80"));
  using ms = std::chrono::milliseconds;
  EXPECT_EQ(f.window.posted_delays(), (std::vector<ms>{ms(0), ms(40), ms(80)}));
  const std::pair<int, std::vector<int>> times[] = {{0, {3, 2}}, {40, {1, 2}}, {80, {1, 4}}};
  for (const auto& [at, want] : times) {
    EXPECT_EQ(f.window.run_posted(ms(at)), 1u) << at;
    EXPECT_EQ(reds(), want) << at;
  }
  EXPECT_EQ(f.window.frames.size(), 4u);
  // A pixel part (the second pixel's column) goes as well, and parts due at once together.
  EXPECT_TRUE(parts(c + rgba({7, 7, 7, 255}), "5,0,0,0,1,0;4,0,1,1,0,0"));
  EXPECT_EQ(f.window.run_posted(), 1u);
  EXPECT_EQ(reds(), (std::vector<int>{3, 7}));

  // A frame that comes while parts wait is stored after them, all shown at once;
  // the waiting parts' times then show nothing more.
  EXPECT_TRUE(parts(a + b, "5,0,0,0,1,0;6,0,0,0,1,40"));
  EXPECT_EQ(f.window.run_posted(ms(0)), 1u);
  EXPECT_EQ(reds(), (std::vector<int>{1, 7}));
  auto ops = size_headers("2", "1");
  ops["x-ops"] = "1";
  EXPECT_TRUE(f.layered->present_frame(bytes({0xe0, 0xfe, 9, 9, 9, 255}), true, ops));
  const std::size_t shown = f.window.frames.size();
  f.window.run_posted();
  EXPECT_EQ(f.window.frames.size(), shown + 1);
  EXPECT_EQ(reds(), (std::vector<int>{1, 9}));

  // A body with one bad part, or parts that do not add up to it, stores none of
  // it: nothing is posted and the frame is as it was.
  const std::pair<std::string, std::string> bad[] = {
      {c + bytes({0xfa, 200}), "5,0,0,0,1,0;2,0,0,0,1,40"},  // past the last pixel
      {c + bytes({0xff}), "5,0,0,0,1,0;1,0,0,0,1,40"},       // no such op
      {c + rgba({7, 7, 7}), "5,0,0,0,1,0;3,0,0,0,0,40"},     // not whole pixels
      {c + b, "5,0,0,0,1,0;5,0,0,0,1,40"},                   // one byte left over
      {c, "5,0,0,0,1,0;"},
  };
  for (const auto& [body, list] : bad) EXPECT_FALSE(parts(body, list)) << list;
  auto other = size_headers("3", "1");  // not the size held
  other["x-parts"] = "5,0,0,0,1,0";
  EXPECT_FALSE(f.layered->present_frame(c, true, other));
  EXPECT_EQ(f.window.posted(), 0u);
  EXPECT_TRUE(parts(bytes({0xe0, 0xc0}), "2,0,0,0,1,0"));  // the last pixel (clear) again
  f.window.run_posted();
  EXPECT_EQ(reds(), (std::vector<int>{1, 0}));
}

TEST(LayeredWindow, ARepaintThatCannotBePostedDoesNotBlockLaterOnes) {
  LayeredFixture f;
  f.open();
  f.window.refuse_posts = true;
  f.frame(1);
  EXPECT_FALSE(f.layered->repaint_pending());
  f.window.refuse_posts = false;
  f.frame(2);
  EXPECT_EQ(f.window.posted(), 1u);
  f.window.run_posted();
  EXPECT_EQ(f.window.frames.back().rgba[0], 2);
}

TEST(LayeredWindow, HiddenWindowsPaintNothingAndShowTheLatestFrameWhenShown) {
  for (bool topmost : {true, false}) {
    LayeredFixture f;
    f.open();
    f.layered->post_topmost_flag(topmost);
    f.layered->post_visible(false);
    f.window.run_posted();
    EXPECT_FALSE(f.window.shown);
    f.frame(5);
    f.window.run_posted();
    EXPECT_TRUE(f.window.frames.empty());
    f.layered->post_reassert_topmost();
    f.window.run_posted();
    EXPECT_EQ(f.window.raises, 0);

    f.layered->post_visible(true);
    f.window.run_posted();
    EXPECT_TRUE(f.window.shown);
    ASSERT_EQ(f.window.frames.size(), 1u);
    EXPECT_EQ(f.window.frames[0].rgba[0], 5);
    EXPECT_EQ(f.window.raises, topmost ? 1 : 0) << topmost;
    f.layered->post_reassert_topmost();
    f.window.run_posted();
    EXPECT_EQ(f.window.raises, topmost ? 2 : 0) << topmost;
  }
}

TEST(LayeredWindow, StoredValuesWaitForTheWindowAndPostsAreNotRepeated) {
  LayeredFixture f;
  f.layered->post_opacity(0.5);  // before the window exists
  f.layered->post_click_through(true);
  EXPECT_EQ(f.layered->alpha(), 128);
  f.frame(3);
  f.open();
  ASSERT_EQ(f.window.frames.size(), 1u);
  EXPECT_EQ(f.window.frames[0].alpha, 128);

  for (bool on : {true, true, false, false, true}) f.layered->post_click_through(on);
  f.window.run_posted();
  EXPECT_EQ(f.window.click_through_changes, 3);
  EXPECT_TRUE(f.window.click_through);

  f.layered->post_move({5, 6});
  f.layered->post_topmost_flag(false);
  f.window.run_posted();
  EXPECT_EQ(f.window.position, (platform::Point{5, 6}));
  EXPECT_FALSE(f.window.topmost);

  f.layered->close();
  f.window.run_posted();
  EXPECT_TRUE(f.window.closed);
  EXPECT_FALSE(f.layered->window_rect());
  f.layered->post_move({1, 1});  // nothing to post to: dropped
  EXPECT_EQ(f.window.posted(), 0u);
}

TEST(LayeredWindow, TheHandShowsOverThePetUnlessClicksPassThrough) {
  LayeredFixture f;
  f.open();
  f.layered->set_hover(true);
  f.layered->set_hover(true);
  EXPECT_EQ(f.window.posted(), 1u);
  f.window.run_posted();
  EXPECT_TRUE(f.window.hand);
  f.layered->set_hover(false);
  f.window.run_posted();
  EXPECT_FALSE(f.window.hand);
  f.layered->post_click_through(true);
  f.layered->set_hover(true);
  f.window.run_posted();
  EXPECT_FALSE(f.window.hand);
}

TEST(LayeredWindow, PressesMoveThePetAndRightReleasesAskForTheMenu) {
  LayeredFixture f;
  f.open();
  f.window.pointer(K::left_press, {30, 40});
  EXPECT_EQ(f.drags, (std::vector<platform::Point>{{130, 240}}));
  EXPECT_EQ(f.events("mewrix-win7"), (std::vector<std::string>{"mewrix-win7-close-menu null"}));

  struct Case {
    double scale;
    platform::Point at;
    double x, y;
  };
  const Case cases[] = {
      {1.5, {200, 100}, 200 / 1.5, 100 / 1.5}, {0.25, {200, 100}, 400, 200}, {1.0, {-20, -8}, -20, -8}};
  for (const auto& c : cases) {
    f.shell.clear_events();
    f.desktop.scale = c.scale;
    f.window.pointer(K::right_press, c.at);
    f.window.pointer(K::right_release, c.at);
    auto ev = f.events("mewrix-win7");
    ASSERT_EQ(ev.size(), 1u) << c.scale;
    auto payload = json::parse(ev[0].substr(std::string("mewrix-win7-contextmenu ").size()));
    ASSERT_TRUE(payload);
    EXPECT_NEAR((*payload)["x"].get<double>(), c.x, 1e-9) << c.scale;
    EXPECT_NEAR((*payload)["y"].get<double>(), c.y, 1e-9) << c.scale;
  }

  // Locked clicks pass the pet by unless Alt is held.
  f.desktop.scale = 1.0;
  f.state->settings->with([](state::AppSettings& s) { s.clickThroughLocked = true; });
  f.shell.clear_events();
  f.window.pointer(K::left_press, {1, 1});
  f.window.pointer(K::right_release, {1, 1});
  EXPECT_EQ(f.drags.size(), 1u);
  EXPECT_TRUE(f.events("mewrix-win7").empty());
  f.desktop.keys_down.insert(platform::VK_MENU);
  f.window.pointer(K::left_press, {1, 1});
  EXPECT_EQ(f.drags.size(), 2u);
}

TEST(LayeredWindow, TheSixthPaintIsDumpedOnceWhenAFileIsNamed) {
  LayeredFixture f;
  auto file = f.tmp.path() / "frame.bin";
  ScopedEnv dump("MEWRIX_WIN7_ULW_DUMP", " " + file.string() + " ");
  f.open();
  for (int i = 1; i <= 5; ++i) {
    f.frame(std::uint8_t(i), 3, 2);
    f.window.run_posted();
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  f.frame(200, 3, 2);
  f.window.run_posted();
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 8u + 3 * 2 * 4);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\3\0\0\0\2\0\0\0", 8));
  EXPECT_EQ(std::uint8_t(bytes[8]), 200);
  f.frame(7, 3, 2);
  f.window.run_posted();
  std::ifstream again(file, std::ios::binary);
  std::string later((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(later, bytes);
}

// The pet window with a layered window behind it.
struct LayeredPetFixture : PetFixture {
  fake::FakeLayeredWindow window;
  LayeredPetFixture() { pet->use_layered_window(window); }
  platform::LayeredWindow& lw() { return window; }
};

TEST(LayeredPetWindow, StartsAtThePetsPlaceAndParksTheWebViewUncut) {
  state::AppSettings s;
  s.opacity = 0.5;
  s.clickThroughLocked = true;
  LayeredPetFixture f;
  f.state->settings->set(s);
  ASSERT_TRUE(f.pet->start_layered_window());
  f.window.run_posted();
  EXPECT_EQ(f.window.config.position, (platform::Point{1000, 500}));
  EXPECT_EQ(f.window.config.width, 420);
  EXPECT_TRUE(f.window.click_through);
  auto main = f.shell.window("main");
  ASSERT_TRUE(main);
  EXPECT_TRUE(main->visible);  // still mapped, so that its page goes on drawing
  ASSERT_TRUE(main->shape);
  EXPECT_TRUE(main->shape->empty());
  EXPECT_EQ(f.pet->layered()->alpha(), 128);
}

TEST(LayeredPetWindow, AWindowThatCannotBeMadeLeavesThePetInItsWebView) {
  LayeredPetFixture f;
  f.window.open_error = "no display";
  auto st = f.pet->start_layered_window();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "no display");
  EXPECT_FALSE(f.shell.window("main")->shape);
  EXPECT_FALSE(f.pet->layered_window_visible());
  // Placement and visibility go back to the web view.
  f.pet->set_pet_visible(false);
  EXPECT_FALSE(f.shell.window("main")->visible);
  EXPECT_TRUE(f.events("mewrix-win7").empty());
}

TEST(LayeredPetWindow, TheOverlayShowsTheControlsOverThePetAndParksWithoutThem) {
  LayeredPetFixture f;
  ASSERT_TRUE(f.pet->start_layered_window());
  f.window.run_posted();
  f.window.position = {300, 400};
  f.pet->sync_layered_overlay({10, 20, 110, 220, 12, 99}, true);
  auto main = f.shell.window("main");
  EXPECT_TRUE(f.pet->layered()->overlay_active.load());
  ASSERT_TRUE(main->shape);
  EXPECT_EQ(*main->shape, (std::vector<platform::ShapePiece>{{{10, 20, 110, 220}, 24}}));
  EXPECT_EQ(main->position, (platform::Point{300, 400}));
  EXPECT_TRUE(main->focused);

  f.pet->sync_layered_overlay({}, false);
  EXPECT_FALSE(f.pet->layered()->overlay_active.load());
  EXPECT_TRUE(f.shell.window("main")->visible);
  EXPECT_TRUE(f.shell.window("main")->shape->empty());
}

TEST(LayeredPetWindow, HidingTellsThePageAndParksTheWebView) {
  LayeredPetFixture f;
  ASSERT_TRUE(f.pet->start_layered_window());
  f.pet->sync_layered_overlay({0, 0, 50, 50, 0}, false);
  f.shell.clear_events();
  f.pet->set_pet_visible(false);
  f.window.run_posted();
  EXPECT_FALSE(f.window.shown);
  EXPECT_EQ(f.pet->layered_window_visible(), std::optional<bool>(false));  // what the tray asks
  EXPECT_FALSE(f.pet->layered()->overlay_active.load());
  EXPECT_TRUE(f.shell.window("main")->shape->empty());
  // The window's unmapping follows, as the window's thread sees it.
  EXPECT_EQ(f.events("mewrix-win7"), (std::vector<std::string>{"mewrix-win7-close-menu null",
                                                                "mewrix-win7-visibility false", "mewrix-win7-mapped false"}));
  f.shell.clear_events();
  f.pet->set_pet_visible(true);
  f.window.run_posted();
  EXPECT_TRUE(f.window.shown);
  EXPECT_EQ(f.events("mewrix-win7"),
            (std::vector<std::string>{"mewrix-win7-visibility true", "mewrix-win7-mapped true"}));
}

// A window manager unmaps the window (another workspace) and maps it again: the
// page is told, so that it stops drawing for nobody, and nothing else changes: the
// pet is still shown for the tray, the open menu stays open over it. The
// program's own hide and show while it is away still come through.
TEST(LayeredPetWindow, AWindowManagersUnmapOnlyTellsThePage) {
  LayeredPetFixture f;
  ASSERT_TRUE(f.pet->start_layered_window());
  f.window.run_posted();
  f.pet->sync_layered_overlay({0, 0, 50, 50, 0}, true);
  f.shell.clear_events();
  f.window.mapped(false);
  EXPECT_EQ(f.events("mewrix-win7"), (std::vector<std::string>{"mewrix-win7-mapped false"}));
  EXPECT_EQ(f.pet->layered_window_visible(), std::optional<bool>(true));
  EXPECT_TRUE(f.pet->layered()->overlay_active.load());
  EXPECT_FALSE(f.shell.window("main")->shape->empty());
  f.window.mapped(true);
  EXPECT_EQ(f.events("mewrix-win7"), (std::vector<std::string>{"mewrix-win7-mapped false", "mewrix-win7-mapped true"}));

  f.window.mapped(false);
  f.shell.clear_events();
  f.pet->set_pet_visible(false);
  f.window.run_posted();
  EXPECT_EQ(f.pet->layered_window_visible(), std::optional<bool>(false));
  EXPECT_EQ(f.events("mewrix-win7"),
            (std::vector<std::string>{"mewrix-win7-close-menu null", "mewrix-win7-visibility false"}));
  f.pet->set_pet_visible(true);
  f.window.run_posted();
  EXPECT_EQ(f.pet->layered_window_visible(), std::optional<bool>(true));
}

TEST(LayeredPetWindow, PlacementMovesTheLayeredWindowAndTheWebViewTogether) {
  LayeredPetFixture f;
  ASSERT_TRUE(f.pet->start_layered_window());
  f.window.run_posted();
  f.pet->reset_pet_position();
  f.window.run_posted();
  // The home spot of the 1920 x 1040 work area for a 420 x 440 pet.
  EXPECT_EQ(f.window.position, (platform::Point{1920 - 420 - 28, 1040 - 440 - 16}));
  EXPECT_EQ(f.shell.window("main")->position, f.window.position);
  EXPECT_EQ(f.live().x, f.window.position.x);
}

}  // namespace
}  // namespace mewrix::test
