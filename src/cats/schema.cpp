#include "cats/schema.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "util/version.h"

namespace mewrix::cats {

namespace {

using json::Value;

// A shape key: its canonical values in the order they are offered, and a guide.
Value options(std::initializer_list<std::string_view> values, std::string_view guide) {
  Value o = Value::object();
  o["values"] = Value::array();
  for (auto v : values) o["values"].push_back(v);
  o["guide"] = guide;
  return o;
}

// Numbers keep the form they are given in: 18 stays an integer, 0.0 a float.
Value spot(std::string_view part, Value x, Value y, Value rx, Value ry, std::string_view color, Value opacity) {
  Value s = Value::object();
  s["part"] = part;
  s["x"] = std::move(x);
  s["y"] = std::move(y);
  s["rx"] = std::move(rx);
  s["ry"] = std::move(ry);
  s["color"] = color;
  s["opacity"] = std::move(opacity);
  return s;
}

Value patterns() {
  Value s = Value::object();
  s["solid"] =
      "Single coat color (e.g., British Shorthair blue, white Persian, golden chinchilla, black cat, capybara)";
  s["bicolor"] = "Ragdoll / bicolor inverted-V face mask (uses maskColor, foreheadBridgeColor, flankColor)";
  s["tuxedo"] =
      "Dark hood & back with clean light chin/chest bib and mittens (uses furColor + bellyBibColor + pawColor)";
  s["tabby"] =
      "Forehead M stripes, cheek stripes, back/flank stripes, and ringed tail (uses furColor + stripeColor + "
      "bellyBibColor + tailStripes: true)";
  s["calico"] =
      "Creamy white base with asymmetric warm orange & dark espresso patches (uses furColor + maskColor + "
      "calicoPatchColor)";
  s["siamese"] = "Creamy body with dark seal/chocolate face mask, dark ears, dark paws, dark tail, sapphire eyes";
  return s;
}

Value contour_options() {
  Value s = Value::object();
  s["faceShape"] =
      options({"round", "square", "wide", "fox", "oval"},
              "round = classic chubby cat; square = boxy Tibetan fox (藏狐方脸); wide = bold broad tiger/bear/lion "
              "cheeks (老虎宽腮); fox = sleek tapered fox/shiba chin; oval = taller bunny/capybara face");
  s["headWidth"] = "Horizontal head width multiplier (0.78..1.32, default 1.0)";
  s["jawSquareness"] = "Jaw/cheek angularity (0.0..1.0; 0.85..0.95 creates a crisp square face)";
  s["earShape"] = options({"cat", "round", "tall", "small", "wide", "folded", "floppy"},
                          "cat = pointed cat ears; round = tiger/panda/bear round ears; tall = fox/bunny/corgi tall "
                          "ears; small = Tibetan fox compact ears; wide = fennec flared ears; folded = Scottish Fold "
                          "bent ears (折耳猫); floppy = puppy/lop-bunny hanging ears (垂耳狗/兔)");
  s["earScale"] = "Ear size multiplier (0.55..1.55, default 1.0)";
  s["earSpacing"] = "Horizontal ear spread multiplier (0.70..1.35, default 1.0)";
  s["earTilt"] = "Extra outward ear tilt in radians (-0.45 upright .. +0.65 outward/droopy, default 0.0)";
  s["bodyChubbiness"] = "Torso fullness multiplier (0.80..1.25, default 1.0)";
  return s;
}

Value facial_feature_options() {
  Value s = Value::object();
  s["eyeScale"] = "Overall eye size multiplier (0.55..1.45, default 1.0)";
  s["eyeAspect"] = "Eye height/width ratio (0.60 sleek narrow almond .. 1.40 big tall round eyes, default 1.0)";
  s["eyeSpacing"] = "Horizontal eye distance multiplier (0.72 close-set .. 1.35 wide-set, default 1.0)";
  s["eyeOffsetY"] = "Vertical eye placement (-1.0 higher on forehead .. +1.0 lower cute baby face, default 0.0)";
  s["eyeTilt"] = "Outer eye corner slant in radians (-0.50 droopy puppy eyes .. +0.50 upturned fox eyes, default 0.0)";
  s["eyeSquint"] = "Resting upper-eyelid droop (0.0..0.75; e.g. 0.50 for Tibetan fox deadpan gaze)";
  s["pupilShape"] =
      options({"oval", "round", "slit", "dot", "star"},
              "oval = classic cat oval; round = big anime/puppy pupil; slit = sharp vertical cat slit; dot = tiny "
              "kawaii bead/button eyes (Shiba/hamster/Snoopy); star = sparkling 4-point star pupil");
  s["pupilScale"] = "Pupil size multiplier (0.40..1.45, default 1.0)";
  s["heterochromia"] =
      "Set rightEyeColorTop (and optional rightEyeColorBottom) differently from eyeColorTop/eyeColorBottom for "
      "odd-eyed pets (异瞳/鸳鸯眼)!";
  s["noseShape"] = options({"cat", "round", "wide", "small", "none"},
                           "cat = inverted triangle; round = dog/bear button nose; wide = tiger/capybara snout; small "
                           "= tiny cute dot; none = hide nose");
  s["noseScale"] = "Nose size multiplier (0.50..1.80, default 1.0)";
  s["noseOffsetY"] = "Vertical nose placement (-1.0 higher .. +1.0 lower, default 0.0)";
  s["mouthShape"] =
      options({"w", "smile", "flat", "open", "blep", "none"},
              "w = classic :3 cat mouth; smile = cheerful curved U smile; flat = deadpan straight line; open = tiny "
              "surprised o; blep = :3 with tiny sticking-out pink tongue (吐舌呆萌); none = hide mouth");
  s["mouthScale"] = "Mouth size/width multiplier (0.55..1.70, default 1.0)";
  s["mouthOffsetY"] = "Vertical mouth placement (-1.0 higher .. +1.0 lower, default 0.0)";
  s["whiskerLength"] =
      "Whisker length multiplier (0.0 hides whiskers for dogs/bears/anime .. 1.60 long whiskers, default 1.0)";
  s["eyebrowStyle"] =
      options({"none", "soft", "thick", "angry", "worried"},
              "none = hidden; soft = thin arched brows; thick = adorable Shiba/husky dot-oval brows (豆豆眉); angry = "
              "fierce slanted brows; worried = sympathetic upturned-inner brows (八字眉)");
  s["eyebrowColor"] = "Optional eyebrow CSS color";
  s["blushAlways"] = "true keeps soft rosy cheeks permanently visible even when not being petted";
  s["blushScale"] = "Blush size multiplier (0.50..1.60, default 1.0)";
  return s;
}

Value spots_guide() {
  Value s = Value::object();
  s["maxIn3D"] = 16;
  s["units"] =
      "For 'head' and 'body': x and y are normalized (-1.0..1.0; +x right, +y down in 2D and auto-mirrored in 3D). For "
      "'leftArm'/'rightArm': x is 0.0..1.0 shoulder-to-paw. IMPORTANT: rx and ry are in 2D canvas pixels (recommended "
      "6..42; e.g. 14 is a medium spot, 28 is a big patch).";
  s["tip"] =
      "Use new custom IDs (e.g. 'bengal-tiger', 'tibetan-fox', 'my-calico') instead of built-in IDs unless you "
      "intentionally want to override a built-in skin (delete_cat resets an overridden built-in).";
  return s;
}

Value bengal_tiger() {
  Value e = Value::object();
  e["id"] = "bengal-tiger";
  e["name"] = "霸气小老虎";
  e["emoji"] = "🐯";
  e["furColor"] = "#f49235";
  e["furSecondaryColor"] = "#df7820";
  e["outlineColor"] = "#4c2c12";
  e["pattern"] = "tabby";
  e["bellyBibColor"] = "#fff7ea";
  e["stripeColor"] = "#231a16";
  e["earOuterColor"] = "#231a16";
  e["earInnerColor"] = "#f4c8b4";
  e["tailColor"] = "#eb882c";
  e["tailTipColor"] = "#231a16";
  e["tailStripes"] = true;
  e["eyeColorTop"] = "#c97a10";
  e["eyeColorBottom"] = "#ffdf6b";
  e["eyeCatchlight"] = true;
  e["noseColor"] = "#e87884";
  e["blushColor"] = "#f596a2";
  e["armColor"] = "#f49235";
  e["pawColor"] = "#fff7ea";
  e["accentColor"] = "#ff9e2c";
  e["accentSideColor"] = "#c4620a";
  e["faceShape"] = "wide";
  e["headWidth"] = 1.16;
  e["jawSquareness"] = 0.42;
  e["earShape"] = "round";
  e["earScale"] = 0.92;
  e["eyeSquint"] = 0.16;
  e["bodyChubbiness"] = 1.12;
  e["spots"] =
      Value::array({spot("head", 0.0, -0.58, 18, 5, "#231a16", 0.9), spot("head", -0.68, 0.12, 14, 12, "#fff7ea", 0.95),
                    spot("head", 0.68, 0.12, 14, 12, "#fff7ea", 0.95)});
  return e;
}

Value tibetan_fox() {
  Value e = Value::object();
  e["id"] = "tibetan-fox";
  e["name"] = "淡定藏狐";
  e["emoji"] = "🦊";
  e["furColor"] = "#c9a67d";
  e["furSecondaryColor"] = "#a88966";
  e["outlineColor"] = "#4e4032";
  e["pattern"] = "solid";
  e["bellyBibColor"] = "#efe9de";
  e["earOuterColor"] = "#a3825c";
  e["earTipColor"] = "#63503b";
  e["earInnerColor"] = "#dfd3c3";
  e["tailColor"] = "#b89670";
  e["tailTipColor"] = "#f4f1ea";
  e["tailFluffy"] = true;
  e["eyeColorTop"] = "#7c6742";
  e["eyeColorBottom"] = "#cdb278";
  e["eyeCatchlight"] = false;
  e["noseColor"] = "#2c2420";
  e["mouthColor"] = "#4d3e34";
  e["whiskerColor"] = "rgba(78, 64, 50, 0.5)";
  e["armColor"] = "#b8956e";
  e["pawColor"] = "#ede6da";
  e["accentColor"] = "#d9a86c";
  e["accentSideColor"] = "#9a6d38";
  e["faceShape"] = "square";
  e["headWidth"] = 1.22;
  e["jawSquareness"] = 0.94;
  e["earShape"] = "small";
  e["earScale"] = 0.76;
  e["eyeSquint"] = 0.5;
  e["bodyChubbiness"] = 1.04;
  e["spots"] =
      Value::array({spot("head", 0.0, 0.44, 34, 15, "#f2ece2", 0.94), spot("head", -0.74, 0.2, 16, 18, "#ded3c4", 0.72),
                    spot("head", 0.74, 0.2, 16, 18, "#ded3c4", 0.72)});
  return e;
}

Value my_calico() {
  Value e = Value::object();
  e["id"] = "my-calico";
  e["name"] = "定制三花";
  e["emoji"] = "🌸";
  e["furColor"] = "#fcfaf5";
  e["outlineColor"] = "#4f4640";
  e["pattern"] = "calico";
  e["maskColor"] = "#ea9446";
  e["calicoPatchColor"] = "#3c3634";
  e["earOuterColor"] = "#3c3634";
  e["earInnerColor"] = "#f2bfc4";
  e["tailColor"] = "#3c3634";
  e["tailTipColor"] = "#ea9446";
  e["eyeColorTop"] = "#5a8f3d";
  e["eyeColorBottom"] = "#c9e87c";
  e["eyeCatchlight"] = true;
  e["noseColor"] = "#ef95a2";
  e["blushColor"] = "#f498a8";
  e["pawColor"] = "#fcfaf5";
  e["accentColor"] = "#ffa6c1";
  e["accentSideColor"] = "#cc6c8b";
  return e;
}

Value scottish_fold_odd_eye() {
  Value e = Value::object();
  e["id"] = "scottish-fold-odd-eye";
  e["name"] = "异瞳折耳吐舌猫";
  e["emoji"] = "🤍";
  e["furColor"] = "#fcfaf5";
  e["outlineColor"] = "#5c544e";
  e["pattern"] = "solid";
  e["earInnerColor"] = "#f4c8d0";
  e["eyeColorTop"] = "#2c7be5";
  e["eyeColorBottom"] = "#8ad4ff";
  e["eyeCatchlight"] = true;
  e["noseColor"] = "#f498a8";
  e["mouthColor"] = "#5c4d4a";
  e["blushColor"] = "#f7a0b2";
  e["accentColor"] = "#8ad4ff";
  e["accentSideColor"] = "#4690d8";
  e["faceShape"] = "round";
  e["headWidth"] = 1.1;
  e["earShape"] = "folded";
  e["earScale"] = 0.92;
  e["eyeScale"] = 1.2;
  e["eyeAspect"] = 1.08;
  e["eyeOffsetY"] = 0.16;
  e["pupilShape"] = "round";
  e["pupilScale"] = 1.08;
  e["rightEyeColorTop"] = "#d9921c";
  e["rightEyeColorBottom"] = "#ffe066";
  e["noseShape"] = "small";
  e["mouthShape"] = "blep";
  e["blushAlways"] = true;
  e["blushScale"] = 1.15;
  return e;
}

Value shiba_inu() {
  Value e = Value::object();
  e["id"] = "shiba-inu";
  e["name"] = "豆豆眉柴犬";
  e["emoji"] = "🐕";
  e["furColor"] = "#e39848";
  e["outlineColor"] = "#593b1d";
  e["pattern"] = "bicolor";
  e["maskColor"] = "#e39848";
  e["bellyBibColor"] = "#fff8ec";
  e["earInnerColor"] = "#f0c8b0";
  e["tailFluffy"] = true;
  e["eyeColorTop"] = "#3b2c20";
  e["eyeColorBottom"] = "#5c4532";
  e["eyeCatchlight"] = true;
  e["noseColor"] = "#282220";
  e["mouthColor"] = "#443730";
  e["blushColor"] = "#f49aa6";
  e["pawColor"] = "#fff8ec";
  e["accentColor"] = "#f5b041";
  e["accentSideColor"] = "#ba7318";
  e["faceShape"] = "fox";
  e["headWidth"] = 1.08;
  e["earShape"] = "tall";
  e["earScale"] = 0.96;
  e["earSpacing"] = 1.08;
  e["eyeScale"] = 0.86;
  e["eyeAspect"] = 0.92;
  e["eyeSpacing"] = 1.06;
  e["eyeTilt"] = 0.1;
  e["pupilShape"] = "dot";
  e["pupilScale"] = 0.95;
  e["noseShape"] = "round";
  e["noseScale"] = 1.32;
  e["mouthShape"] = "smile";
  e["mouthScale"] = 1.18;
  e["whiskerLength"] = 0.0;
  e["eyebrowStyle"] = "thick";
  e["eyebrowColor"] = "#fff7e8";
  e["blushAlways"] = true;
  return e;
}
}  // namespace

Value cat_schema_document() {
  Value doc = Value::object();
  doc["description"] = std::string("Mewrix Custom Cat & Animal Skin Schema (v") + kVersion +
                       "). Pass any JSON to upsert_cat (with activate: true) or "
                       "partially modify an existing cat with patch_cat — hot-reloads live in both 2D & 3D!";
  doc["patterns"] = patterns();
  doc["contourOptions"] = contour_options();
  doc["facialFeatureOptions"] = facial_feature_options();
  doc["spotsGuide"] = spots_guide();
  Value examples = Value::object();
  examples["bengalTiger"] = bengal_tiger();
  examples["tibetanFox"] = tibetan_fox();
  examples["myCalico"] = my_calico();
  examples["scottishFoldOddEye"] = scottish_fold_odd_eye();
  examples["shibaInu"] = shiba_inu();
  doc["examples"] = std::move(examples);
  return doc;
}

}  // namespace mewrix::cats
