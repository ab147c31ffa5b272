// Pet validation: the id rule, colours, aliases, clamps and the order of checks.
#include <gtest/gtest.h>

#include "cats/validation.h"

using namespace mewrix;
using cats::CatSkinConfig;
using cats::CatSpot;

namespace {

CatSkinConfig minimal() {
  CatSkinConfig c;
  c.id = "pet";
  c.name = "Pet";
  c.furColor = "#fff";
  return c;
}

}  // namespace

TEST(CatId, NormalisationTable) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  My Cat!  ", "my-cat"},
      {"Hello World", "hello-world"},
      {"a--b", "a--b"},
      {"a..b", "a--b"},
      {"snake_case_9", "snake_case_9"},
      {"---x---", "x"},
      {"\xE4\xB8\x89\xE8\x8A\xB1", "custom-cat"},  // only non-ASCII letters
      {" \t\n\xE3\x80\x80", "custom-cat"},         // only white space (ideographic space included)
      {"---", "custom-cat"},
      {"", "custom-cat"},
      {"Caf\xC3\xA9 Cat", "caf--cat"},  // é is one character, one "-"
      {"\xE2\x84\xAA"
       "itty",
       "kitty"},                         // Kelvin sign lower-cases to k
      {"\xC4\xB0stanbul", "i-stanbul"},  // İ lower-cases to two characters
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", "abcdefghijklmnopqrstuvwxyzabcdefghij"},
      // Cut at 36 lands on a "-": stripped again, so the id is stable.
      {"abcdefghijklmnopqrstuvwxyzabcdefghi-jk", "abcdefghijklmnopqrstuvwxyzabcdefghi"},
  };
  for (const auto& c : cases) {
    std::string id = cats::normalize_cat_id(c.in);
    EXPECT_EQ(id, c.out) << c.in;
    EXPECT_EQ(cats::normalize_cat_id(id), id) << "not stable: " << c.in;
  }
}

TEST(CatColor, SyntaxTable) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"#abc", true},
      {"#ABC", true},
      {"#a1B2c3", true},
      {"  #fff\t", true},
      {"rgb(1,2,3)", true},
      {" RGBA(0,0,0,0.5) ", true},
      {"rgb()", true},
      {"rgba(" + std::string(42, '1') + ")", true},   // 48 bytes
      {"rgba(" + std::string(43, '1') + ")", false},  // 49 bytes
      {"#abcd", false},
      {"#aabbccdd", false},
      {"#ab", false},
      {"#ggg", false},
      {"#", false},
      {"red", false},
      {"rgb(1,2,3", false},
      {"hsl(0,0%,0%)", false},
      {"", false},
      {"   ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(cats::is_valid_css_color(c.text), c.ok) << "'" << c.text << "'";
}

TEST(CatShape, AliasTable) {
  using Fn = std::optional<std::string> (*)(std::string_view);
  struct Case {
    Fn fn;
    const char* in;
    const char* out;  // nullptr: not found
  } cases[] = {
      {cats::normalize_face_shape, " Tibetan-Fox ", "square"},
      {cats::normalize_face_shape, "cat", "round"},
      {cats::normalize_face_shape, "V", "fox"},
      {cats::normalize_face_shape, "heart", nullptr},
      {cats::normalize_ear_shape, "Scottish-Fold", "folded"},
      {cats::normalize_ear_shape, "droopy", "floppy"},
      {cats::normalize_ear_shape, "fox", "tall"},
      {cats::normalize_pupil_shape, "cat", "oval"},
      {cats::normalize_pupil_shape, "dot", "dot"},
      {cats::normalize_pupil_shape, "small", "dot"},
      {cats::normalize_nose_shape, "dot", "round"},
      {cats::normalize_nose_shape, "hidden", "none"},
      {cats::normalize_mouth_shape, "U", "smile"},
      {cats::normalize_mouth_shape, "cat", "w"},
      {cats::normalize_mouth_shape, "o", "open"},
      {cats::normalize_eyebrow_style, "dot", "thick"},
      {cats::normalize_eyebrow_style, "droopy", "worried"},
      {cats::normalize_eyebrow_style, "default", "none"},
      {cats::normalize_eyebrow_style, "", nullptr},
  };
  for (const auto& c : cases) {
    auto r = c.fn(c.in);
    if (c.out) EXPECT_EQ(r.value_or("<none>"), c.out) << c.in;
    else EXPECT_FALSE(r.has_value()) << c.in;
  }
}

TEST(CatValidation, NormalisesEachKey) {
  CatSkinConfig c = minimal();
  c.id = "  My Cat! ";
  c.name = std::string(41, 'n');
  c.builtin = true;
  c.furColor = "  #ABC ";
  c.eyeColorTop = "   ";
  c.outlineColor = " rgb(1, 2, 3) ";
  c.maskColor = "  ";
  c.pattern = " Tabby ";
  c.faceShape = " Tibetan-Fox ";
  c.mouthShape = "U";
  c.earShape = "  ";
  c.headWidth = 5;
  c.earTilt = -3;
  c.whiskerLength = 0.3;
  c.spots.push_back(CatSpot{"head", 5, -7, 0, 200, 9, " #000 ", 3});
  c.spots.push_back(CatSpot{"rightArm", 0.5, 0, 10, 10, 0, "#111", 0.01});

  auto r = cats::normalize_custom_cat(c);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->id, "my-cat");
  EXPECT_EQ(r->name, std::string(40, 'n'));
  EXPECT_FALSE(r->builtin);
  EXPECT_EQ(r->furColor, "#ABC");
  EXPECT_EQ(r->eyeColorTop, "#d4f044");
  EXPECT_EQ(r->outlineColor, "rgb(1, 2, 3)");
  EXPECT_FALSE(r->maskColor.has_value());
  EXPECT_EQ(r->pattern, "tabby");
  EXPECT_EQ(r->faceShape, "square");
  EXPECT_EQ(r->mouthShape, "smile");
  EXPECT_FALSE(r->earShape.has_value());
  EXPECT_EQ(r->headWidth, 1.32);
  EXPECT_EQ(r->earTilt, -0.45);
  EXPECT_EQ(r->whiskerLength, 0.3);
  EXPECT_FALSE(r->eyeScale.has_value());
  const CatSpot& s = r->spots.at(0);
  EXPECT_EQ(s.color, "#000");
  EXPECT_EQ(s.rx, 1.5);
  EXPECT_EQ(s.ry, 90);
  EXPECT_EQ(s.opacity, 1);
  EXPECT_EQ(s.x, 5);
  EXPECT_EQ(s.y, -7);
  EXPECT_EQ(s.rotation, 9);
  EXPECT_EQ(r->spots.at(1).opacity, 0.05);
}

TEST(CatValidation, NameRules) {
  struct Case {
    std::string name;
    std::string stored;
  } cases[] = {
      {"   ", "pet"},
      {"", "pet"},
      {" Tom ", "Tom"},
      {std::string(41, 'x'), std::string(40, 'x')},
      // Cut by characters, not bytes: 41 three-byte characters keep 40.
      {[] {
         std::string s;
         for (int i = 0; i < 41; ++i) s += "\xE7\x8C\xAB";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "\xE7\x8C\xAB";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    CatSkinConfig cat = minimal();
    cat.name = c.name;
    auto r = cats::normalize_custom_cat(cat);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->name, c.stored) << "'" << c.name << "'";
  }
}

TEST(CatValidation, ErrorsInCheckOrder) {
  auto with = [](auto change) {
    CatSkinConfig c = minimal();
    change(c);
    return c;
  };
  const std::string tail = ". Expected #RGB, #RRGGBB, rgb(...), or rgba(...).";
  struct Case {
    CatSkinConfig cat;
    std::string error;
  } cases[] = {
      {with([](CatSkinConfig& c) { c.furColor = "  "; }), "Invalid color '' for 'furColor'" + tail},
      {with([](CatSkinConfig& c) {
         c.furColor = " red ";
         c.pattern = "zebra";
       }),
       "Invalid color 'red' for 'furColor'" + tail},
      {with([](CatSkinConfig& c) { c.eyeColorTop = " #12 "; }), "Invalid color '#12' for 'eyeColorTop'" + tail},
      {with([](CatSkinConfig& c) {
         c.accentSideColor = "blue";
         c.furSecondaryColor = " nope ";
       }),
       "Invalid color 'nope' for 'furSecondaryColor'" + tail},
      {with([](CatSkinConfig& c) {
         c.eyebrowColor = "x";
         c.armColor = "y";
       }),
       "Invalid color 'x' for 'eyebrowColor'" + tail},
      {with([](CatSkinConfig& c) { c.pattern = " Zebra "; }),
       "Invalid pattern ' Zebra '. Expected one of: solid, bicolor, tuxedo, tabby, calico, siamese."},
      {with([](CatSkinConfig& c) {
         c.pattern = "zebra";
         c.faceShape = "heart";
       }),
       "Invalid pattern 'zebra'. Expected one of: solid, bicolor, tuxedo, tabby, calico, siamese."},
      {with([](CatSkinConfig& c) { c.earShape = " Pointy"; }),
       "Invalid earShape ' Pointy'. Expected one of: cat, round, tall, small, wide, folded, floppy."},
      {with([](CatSkinConfig& c) {
         c.faceShape = "heart";
         c.eyebrowStyle = "x";
       }),
       "Invalid faceShape 'heart'. Expected one of: round, square, wide, fox, oval."},
      {with([](CatSkinConfig& c) { c.pupilShape = "x"; }),
       "Invalid pupilShape 'x'. Expected one of: oval, round, slit, dot, star."},
      {with([](CatSkinConfig& c) { c.noseShape = "x"; }),
       "Invalid noseShape 'x'. Expected one of: cat, round, wide, small, none."},
      {with([](CatSkinConfig& c) { c.mouthShape = "x"; }),
       "Invalid mouthShape 'x'. Expected one of: w, smile, flat, open, blep, none."},
      {with([](CatSkinConfig& c) { c.eyebrowStyle = "x"; }),
       "Invalid eyebrowStyle 'x'. Expected one of: none, soft, thick, angry, worried."},
      {with([](CatSkinConfig& c) {
         c.spots = {CatSpot{"head", 0, 0, 5, 5, 0, "#000", 1}, CatSpot{"Head", 0, 0, 5, 5, 0, "#000", 1}};
       }),
       "Invalid part 'Head' for 'spots[1].part'. Expected head, body, leftArm, or rightArm."},
      {with([](CatSkinConfig& c) {
         c.spots = {CatSpot{" head", 0, 0, 5, 5, 0, "#000", 1}};
       }),
       "Invalid part ' head' for 'spots[0].part'. Expected head, body, leftArm, or rightArm."},
      {with([](CatSkinConfig& c) {
         c.spots = {CatSpot{"Head", 0, 0, 5, 5, 0, " pink ", 1}};
       }),
       "Invalid color 'pink' for 'spots[0].color'."},
  };
  for (const auto& c : cases) {
    auto r = cats::normalize_custom_cat(c.cat);
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
}
