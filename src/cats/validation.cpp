#include "cats/validation.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "cats/store.h"
#include "util/utf8.h"

namespace mewrix::cats {

namespace {

constexpr std::size_t kMaxIdChars = 36;
constexpr std::size_t kMaxNameChars = 40;
constexpr std::size_t kMaxRgbBytes = 48;

bool is_id_char(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// The full lower-case mapping of one code point, as far as it matters to the id
// rule: only the characters whose lower-case form contains an ASCII letter survive
// as letters; every other character becomes one "-" per character of its lower
// case, which is one, except for U+0130 (i + combining dot above).
void append_lowered(std::string& out, char32_t c) {
  if (c >= 'A' && c <= 'Z') {
    out += static_cast<char>(c - 'A' + 'a');
  } else if (c < 0x80) {
    out += is_id_char(c) ? static_cast<char>(c) : '-';
  } else if (c == 0x212A) {  // KELVIN SIGN -> k
    out += 'k';
  } else if (c == 0x0130) {  // LATIN CAPITAL LETTER I WITH DOT ABOVE -> i + U+0307
    out += "i-";
  } else {
    out += '-';
  }
}

std::string_view strip_dashes(std::string_view s) {
  while (!s.empty() && s.front() == '-') s.remove_prefix(1);
  while (!s.empty() && s.back() == '-') s.remove_suffix(1);
  return s;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

struct Alias {
  std::string_view canonical;
  std::initializer_list<std::string_view> accepted;
};

std::optional<std::string> lookup(std::string_view text, std::initializer_list<Alias> table) {
  std::string t = utf8::ascii_lower(utf8::trim(text));
  for (const auto& row : table)
    for (auto a : row.accepted)
      if (a == t) return std::string(row.canonical);
  return std::nullopt;
}

std::string color_error(std::string_view value, std::string_view key) {
  return "Invalid color '" + std::string(value) + "' for '" + std::string(key) +
         "'. Expected #RGB, #RRGGBB, rgb(...), or rgba(...).";
}

using OptColor = std::optional<std::string> CatSkinConfig::*;
struct NamedColor {
  std::string_view key;
  OptColor member;
};

// The optional colours in the order they are checked (the first failure is reported).
constexpr std::array<NamedColor, 33> kOptionalColors = {{
    {"furSecondaryColor", &CatSkinConfig::furSecondaryColor},
    {"outlineColor", &CatSkinConfig::outlineColor},
    {"legLineColor", &CatSkinConfig::legLineColor},
    {"maskColor", &CatSkinConfig::maskColor},
    {"foreheadBridgeColor", &CatSkinConfig::foreheadBridgeColor},
    {"flankColor", &CatSkinConfig::flankColor},
    {"bellyBibColor", &CatSkinConfig::bellyBibColor},
    {"stripeColor", &CatSkinConfig::stripeColor},
    {"calicoPatchColor", &CatSkinConfig::calicoPatchColor},
    {"earOuterColor", &CatSkinConfig::earOuterColor},
    {"earTipColor", &CatSkinConfig::earTipColor},
    {"earInnerColor", &CatSkinConfig::earInnerColor},
    {"earTuftColor", &CatSkinConfig::earTuftColor},
    {"tailColor", &CatSkinConfig::tailColor},
    {"tailTipColor", &CatSkinConfig::tailTipColor},
    {"eyeColorBottom", &CatSkinConfig::eyeColorBottom},
    {"rightEyeColorTop", &CatSkinConfig::rightEyeColorTop},
    {"rightEyeColorBottom", &CatSkinConfig::rightEyeColorBottom},
    {"pupilColor", &CatSkinConfig::pupilColor},
    {"eyeRimColor", &CatSkinConfig::eyeRimColor},
    {"squintColor", &CatSkinConfig::squintColor},
    {"squintGlowColor", &CatSkinConfig::squintGlowColor},
    {"noseColor", &CatSkinConfig::noseColor},
    {"mouthColor", &CatSkinConfig::mouthColor},
    {"blushColor", &CatSkinConfig::blushColor},
    {"whiskerColor", &CatSkinConfig::whiskerColor},
    {"eyebrowColor", &CatSkinConfig::eyebrowColor},
    {"armColor", &CatSkinConfig::armColor},
    {"pawColor", &CatSkinConfig::pawColor},
    {"pawOutlineColor", &CatSkinConfig::pawOutlineColor},
    {"armCreaseColor", &CatSkinConfig::armCreaseColor},
    {"accentColor", &CatSkinConfig::accentColor},
    {"accentSideColor", &CatSkinConfig::accentSideColor},
}};

struct Shape {
  std::optional<std::string> CatSkinConfig::*member;
  std::optional<std::string> (*normalize)(std::string_view);
  std::string_view key;
  std::string_view expected;
};

const std::array<Shape, 6> kShapes = {{
    {&CatSkinConfig::faceShape, normalize_face_shape, "faceShape", "round, square, wide, fox, oval"},
    {&CatSkinConfig::earShape, normalize_ear_shape, "earShape", "cat, round, tall, small, wide, folded, floppy"},
    {&CatSkinConfig::pupilShape, normalize_pupil_shape, "pupilShape", "oval, round, slit, dot, star"},
    {&CatSkinConfig::noseShape, normalize_nose_shape, "noseShape", "cat, round, wide, small, none"},
    {&CatSkinConfig::mouthShape, normalize_mouth_shape, "mouthShape", "w, smile, flat, open, blep, none"},
    {&CatSkinConfig::eyebrowStyle, normalize_eyebrow_style, "eyebrowStyle", "none, soft, thick, angry, worried"},
}};

struct Range {
  std::optional<double> CatSkinConfig::*member;
  double min;
  double max;
};

constexpr std::array<Range, 19> kRanges = {{
    {&CatSkinConfig::headWidth, 0.78, 1.32},     {&CatSkinConfig::jawSquareness, 0, 1},
    {&CatSkinConfig::earScale, 0.55, 1.55},      {&CatSkinConfig::earSpacing, 0.7, 1.35},
    {&CatSkinConfig::earTilt, -0.45, 0.65},      {&CatSkinConfig::eyeSquint, 0, 0.75},
    {&CatSkinConfig::eyeScale, 0.55, 1.45},      {&CatSkinConfig::eyeAspect, 0.6, 1.4},
    {&CatSkinConfig::eyeSpacing, 0.72, 1.35},    {&CatSkinConfig::eyeOffsetY, -1, 1},
    {&CatSkinConfig::eyeTilt, -0.5, 0.5},        {&CatSkinConfig::pupilScale, 0.4, 1.45},
    {&CatSkinConfig::noseScale, 0.5, 1.8},       {&CatSkinConfig::noseOffsetY, -1, 1},
    {&CatSkinConfig::mouthScale, 0.55, 1.7},     {&CatSkinConfig::mouthOffsetY, -1, 1},
    {&CatSkinConfig::whiskerLength, 0, 1.6},     {&CatSkinConfig::blushScale, 0.5, 1.6},
    {&CatSkinConfig::bodyChubbiness, 0.8, 1.25},
}};

constexpr double kSpotRadiusMin = 1.5, kSpotRadiusMax = 90;
constexpr double kSpotOpacityMin = 0.05, kSpotOpacityMax = 1;

}  // namespace

std::string normalize_cat_id(std::string_view text) {
  std::string_view t = utf8::trim(text);
  std::string mapped;
  mapped.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) append_lowered(mapped, utf8::next(t, i));
  std::string_view id = strip_dashes(mapped);
  if (id.empty()) return "custom-cat";
  // Every character is ASCII now, so bytes are characters. Stripping again after
  // the cut keeps the rule stable: a stored id normalises to itself.
  return std::string(strip_dashes(id.substr(0, std::min(id.size(), kMaxIdChars))));
}

bool is_known_cat_id(std::string_view text) {
  std::string id = normalize_cat_id(text);
  for (const auto& c : list_all_cats())
    if (c.id == id) return true;
  return false;
}

bool is_valid_css_color(std::string_view text) {
  std::string_view t = utf8::trim(text);
  if (!t.empty() && t.front() == '#') {
    std::string_view hex = t.substr(1);
    return (hex.size() == 3 || hex.size() == 6) && std::all_of(hex.begin(), hex.end(), is_hex);
  }
  std::string lower = utf8::ascii_lower(t);
  bool opens = lower.rfind("rgb(", 0) == 0 || lower.rfind("rgba(", 0) == 0;
  return opens && lower.back() == ')' && lower.size() <= kMaxRgbBytes;
}

std::optional<std::string> normalize_face_shape(std::string_view text) {
  return lookup(text, {{"round", {"round", "cat", "default"}},
                       {"square", {"square", "box", "fox-square", "tibetan-fox"}},
                       {"wide", {"wide", "bear", "tiger", "broad"}},
                       {"fox", {"fox", "v", "slim", "pointed"}},
                       {"oval", {"oval", "tall", "long"}}});
}

std::optional<std::string> normalize_ear_shape(std::string_view text) {
  return lookup(text, {{"cat", {"cat", "default", "pointed"}},
                       {"round", {"round", "bear", "tiger", "panda"}},
                       {"tall", {"tall", "long", "fox", "bunny", "corgi", "rabbit"}},
                       {"small", {"small", "tiny", "short"}},
                       {"wide", {"wide", "flare", "fennec"}},
                       {"folded", {"folded", "fold", "scottish", "scottish-fold"}},
                       {"floppy", {"floppy", "lop", "dog", "puppy", "droopy"}}});
}

std::optional<std::string> normalize_pupil_shape(std::string_view text) {
  return lookup(text, {{"oval", {"oval", "cat", "default"}},
                       {"round", {"round", "big", "anime", "circle"}},
                       {"slit", {"slit", "sharp", "narrow", "vertical"}},
                       {"dot", {"dot", "bead", "small", "button"}},
                       {"star", {"star", "sparkle", "diamond"}}});
}

std::optional<std::string> normalize_nose_shape(std::string_view text) {
  return lookup(text, {{"cat", {"cat", "default", "triangle"}},
                       {"round", {"round", "dot", "dog", "puppy", "button"}},
                       {"wide", {"wide", "bear", "broad", "tiger", "snout"}},
                       {"small", {"small", "tiny", "mini"}},
                       {"none", {"none", "off", "hidden"}}});
}

std::optional<std::string> normalize_mouth_shape(std::string_view text) {
  return lookup(text, {{"w", {"w", "cat", "omega", "default"}},
                       {"smile", {"smile", "u", "happy"}},
                       {"flat", {"flat", "line", "neutral", "serious", "straight"}},
                       {"open", {"open", "o", "surprised"}},
                       {"blep", {"blep", "derp", "tongue"}},
                       {"none", {"none", "off", "hidden"}}});
}

std::optional<std::string> normalize_eyebrow_style(std::string_view text) {
  return lookup(text, {{"none", {"none", "off", "default"}},
                       {"soft", {"soft", "thin", "arched", "gentle"}},
                       {"thick", {"thick", "dot", "bold", "oval", "shiba"}},
                       {"angry", {"angry", "sharp", "fierce", "grumpy"}},
                       {"worried", {"worried", "sad", "droopy", "innocent"}}});
}

Result<std::optional<std::string>> normalize_optional_color(std::string_view key,
                                                            const std::optional<std::string>& value) {
  if (!value) return std::optional<std::string>();
  std::string t = utf8::trim_copy(*value);
  if (t.empty()) return std::optional<std::string>();
  if (!is_valid_css_color(t)) return make_error(color_error(t, key));
  return std::optional<std::string>(std::move(t));
}

Result<CatSkinConfig> normalize_custom_cat(CatSkinConfig cat) {
  cat.id = normalize_cat_id(cat.id);

  std::string name = utf8::trim_copy(cat.name);
  cat.name = name.empty() ? cat.id : std::string(utf8::take_chars(name, kMaxNameChars));

  cat.builtin = false;

  cat.furColor = utf8::trim_copy(cat.furColor);
  if (!is_valid_css_color(cat.furColor)) return make_error(color_error(cat.furColor, "furColor"));

  cat.eyeColorTop = utf8::trim_copy(cat.eyeColorTop);
  if (cat.eyeColorTop.empty()) cat.eyeColorTop = default_eye_color_top();
  else if (!is_valid_css_color(cat.eyeColorTop)) return make_error(color_error(cat.eyeColorTop, "eyeColorTop"));

  for (const auto& c : kOptionalColors) {
    auto r = normalize_optional_color(c.key, cat.*c.member);
    if (!r) return make_error(r.error());
    cat.*c.member = std::move(*r);
  }

  if (cat.pattern) {
    std::string p = utf8::ascii_lower(utf8::trim(*cat.pattern));
    static constexpr std::string_view kPatterns[] = {"solid", "bicolor", "tuxedo", "tabby", "calico", "siamese"};
    if (p.empty()) cat.pattern.reset();
    else if (std::find(std::begin(kPatterns), std::end(kPatterns), p) != std::end(kPatterns)) cat.pattern = p;
    else
      return make_error("Invalid pattern '" + *cat.pattern +
                        "'. Expected one of: solid, bicolor, tuxedo, tabby, calico, siamese.");
  }

  for (const auto& s : kShapes) {
    auto& slot = cat.*s.member;
    if (!slot) continue;
    if (utf8::trim(*slot).empty()) {
      slot.reset();
      continue;
    }
    auto canonical = s.normalize(*slot);
    if (!canonical)
      return make_error("Invalid " + std::string(s.key) + " '" + *slot +
                        "'. Expected one of: " + std::string(s.expected) + ".");
    slot = std::move(canonical);
  }

  for (const auto& r : kRanges) {
    auto& slot = cat.*r.member;
    if (slot) slot = std::clamp(*slot, r.min, r.max);
  }

  for (std::size_t i = 0; i < cat.spots.size(); ++i) {
    CatSpot& s = cat.spots[i];
    s.color = utf8::trim_copy(s.color);
    if (!is_valid_css_color(s.color))
      return make_error("Invalid color '" + s.color + "' for 'spots[" + std::to_string(i) + "].color'.");
    if (s.part != "head" && s.part != "body" && s.part != "leftArm" && s.part != "rightArm")
      return make_error("Invalid part '" + s.part + "' for 'spots[" + std::to_string(i) +
                        "].part'. Expected head, body, leftArm, or rightArm.");
    s.rx = std::clamp(s.rx, kSpotRadiusMin, kSpotRadiusMax);
    s.ry = std::clamp(s.ry, kSpotRadiusMin, kSpotRadiusMax);
    s.opacity = std::clamp(s.opacity, kSpotOpacityMin, kSpotOpacityMax);
  }
  return cat;
}

Result<CatSkinConfig> save_custom_cat(const CatSkinConfig& cat, std::optional<Unreadable>* unreadable) {
  auto normalized = normalize_custom_cat(cat);
  if (!normalized) return normalized;
  Status st = upsert_custom_cat(*normalized, unreadable);
  if (!st) return make_error(st.error());
  return normalized;
}

}  // namespace mewrix::cats
