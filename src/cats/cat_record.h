#pragma once
// A pet's whole look: `CatSkinConfig` with its markings (`CatSpot`), and the
// three JSON forms the native side writes: the stored file form (pretty,
// declaration order), the compact list form the pages receive (declaration
// order, no white space) and the JSON-value form (keys in byte order) that the
// MCP tools and the OBS state embed.
//
// Member names are the JSON keys, so a key in a message, a patch or a page maps
// one to one onto the code.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace mewrix::cats {

inline constexpr const char* kDefaultEyeColorTop = "#d4f044";
std::string default_eye_color_top();

struct CatSpot {
  std::string part;  // "head", "body", "leftArm" or "rightArm"
  double x = 0;
  double y = 0;
  double rx = 0;
  double ry = 0;
  double rotation = 0;
  std::string color;
  double opacity = 0.85;

  bool operator==(const CatSpot&) const = default;
};

struct CatSkinConfig {
  // Keys 1-40: always written (an unset optional key as null).
  std::string id;
  std::string name;
  std::optional<std::string> emoji;
  bool builtin = false;
  std::string furColor;
  std::optional<std::string> furSecondaryColor;
  std::optional<std::string> outlineColor;
  std::optional<std::string> legLineColor;
  std::optional<std::string> pattern;
  std::optional<std::string> maskColor;
  std::optional<std::string> foreheadBridgeColor;
  std::optional<std::string> flankColor;
  std::optional<std::string> bellyBibColor;
  std::optional<std::string> stripeColor;
  std::optional<std::string> calicoPatchColor;
  std::optional<std::string> earOuterColor;
  std::optional<std::string> earTipColor;
  std::optional<std::string> earInnerColor;
  std::optional<std::string> earTuftColor;
  std::optional<std::string> tailColor;
  std::optional<std::string> tailTipColor;
  std::optional<bool> tailFluffy;
  std::optional<bool> tailStripes;
  std::string eyeColorTop = kDefaultEyeColorTop;
  std::optional<std::string> eyeColorBottom;
  std::optional<std::string> pupilColor;
  std::optional<bool> eyeCatchlight;
  std::optional<std::string> eyeRimColor;
  std::optional<std::string> squintColor;
  std::optional<std::string> squintGlowColor;
  std::optional<std::string> noseColor;
  std::optional<std::string> mouthColor;
  std::optional<std::string> blushColor;
  std::optional<std::string> whiskerColor;
  std::optional<std::string> armColor;
  std::optional<std::string> pawColor;
  std::optional<std::string> pawOutlineColor;
  std::optional<std::string> armCreaseColor;
  std::optional<std::string> accentColor;
  std::optional<std::string> accentSideColor;
  // Keys 41-69: written only when set.
  std::optional<std::string> faceShape;
  std::optional<double> headWidth;
  std::optional<double> jawSquareness;
  std::optional<std::string> earShape;
  std::optional<double> earScale;
  std::optional<double> earSpacing;
  std::optional<double> earTilt;
  std::optional<double> eyeSquint;
  std::optional<double> eyeScale;
  std::optional<double> eyeAspect;
  std::optional<double> eyeSpacing;
  std::optional<double> eyeOffsetY;
  std::optional<double> eyeTilt;
  std::optional<std::string> pupilShape;
  std::optional<double> pupilScale;
  std::optional<std::string> rightEyeColorTop;
  std::optional<std::string> rightEyeColorBottom;
  std::optional<std::string> noseShape;
  std::optional<double> noseScale;
  std::optional<double> noseOffsetY;
  std::optional<std::string> mouthShape;
  std::optional<double> mouthScale;
  std::optional<double> mouthOffsetY;
  std::optional<double> whiskerLength;
  std::optional<std::string> eyebrowStyle;
  std::optional<std::string> eyebrowColor;
  std::optional<bool> blushAlways;
  std::optional<double> blushScale;
  std::optional<double> bodyChubbiness;
  // Key 70: always written.
  std::vector<CatSpot> spots;

  bool operator==(const CatSkinConfig&) const = default;
};

inline constexpr std::size_t kCatSkinConfigKeyCount = 70;
inline constexpr std::size_t kCatSpotKeyCount = 8;

// The keys of the record in declaration order.
const std::vector<std::string_view>& cat_skin_config_keys();

// JSON-value form: an object whose keys come out in byte order.
json::Value cat_to_json_value(const CatSkinConfig& cat);
json::Value cats_to_json_array(const std::vector<CatSkinConfig>& cats);

// Compact list form (command reply of get_cats, payload of "mewrix-cats").
std::string write_cat_list_json(const std::vector<CatSkinConfig>& cats);
// File form of cats.json: pretty, two spaces, no final line break, "[]" when empty.
std::string write_cat_list_pretty(const std::vector<CatSkinConfig>& cats);

// Readers. Unknown keys are ignored, values are taken as given (no trimming or
// clamping). Errors are the reader's texts: "missing field `furColor`",
// "invalid type: integer `5`, expected a string", "duplicate field `name`".
Result<CatSkinConfig> cat_from_json_value(const json::Value& value);
// A JSON array of records as text, read strictly (no byte-order mark, no trailing
// text, no duplicate keys, nesting at most 128 levels).
Result<std::vector<CatSkinConfig>> parse_cat_list(std::string_view text);

}  // namespace mewrix::cats
