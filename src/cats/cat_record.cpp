#include "cats/cat_record.h"

#include <cmath>
#include <variant>

namespace mewrix::cats {

std::string default_eye_color_top() { return kDefaultEyeColorTop; }

namespace {

using C = CatSkinConfig;
using Member = std::variant<std::string C::*, std::optional<std::string> C::*, bool C::*, std::optional<bool> C::*,
                            std::optional<double> C::*, std::vector<CatSpot> C::*>;

// Whether a writer emits the key when it is unset.
enum class Out { Always, WhenSet };

struct Field {
  std::string_view key;
  Member member;
  Out out;
};

// The one table of the record: declaration order, JSON names, writing rule.
const std::vector<Field>& fields() {
  static const std::vector<Field> table = {
      {"id", &C::id, Out::Always},
      {"name", &C::name, Out::Always},
      {"emoji", &C::emoji, Out::Always},
      {"builtin", &C::builtin, Out::Always},
      {"furColor", &C::furColor, Out::Always},
      {"furSecondaryColor", &C::furSecondaryColor, Out::Always},
      {"outlineColor", &C::outlineColor, Out::Always},
      {"legLineColor", &C::legLineColor, Out::Always},
      {"pattern", &C::pattern, Out::Always},
      {"maskColor", &C::maskColor, Out::Always},
      {"foreheadBridgeColor", &C::foreheadBridgeColor, Out::Always},
      {"flankColor", &C::flankColor, Out::Always},
      {"bellyBibColor", &C::bellyBibColor, Out::Always},
      {"stripeColor", &C::stripeColor, Out::Always},
      {"calicoPatchColor", &C::calicoPatchColor, Out::Always},
      {"earOuterColor", &C::earOuterColor, Out::Always},
      {"earTipColor", &C::earTipColor, Out::Always},
      {"earInnerColor", &C::earInnerColor, Out::Always},
      {"earTuftColor", &C::earTuftColor, Out::Always},
      {"tailColor", &C::tailColor, Out::Always},
      {"tailTipColor", &C::tailTipColor, Out::Always},
      {"tailFluffy", &C::tailFluffy, Out::Always},
      {"tailStripes", &C::tailStripes, Out::Always},
      {"eyeColorTop", &C::eyeColorTop, Out::Always},
      {"eyeColorBottom", &C::eyeColorBottom, Out::Always},
      {"pupilColor", &C::pupilColor, Out::Always},
      {"eyeCatchlight", &C::eyeCatchlight, Out::Always},
      {"eyeRimColor", &C::eyeRimColor, Out::Always},
      {"squintColor", &C::squintColor, Out::Always},
      {"squintGlowColor", &C::squintGlowColor, Out::Always},
      {"noseColor", &C::noseColor, Out::Always},
      {"mouthColor", &C::mouthColor, Out::Always},
      {"blushColor", &C::blushColor, Out::Always},
      {"whiskerColor", &C::whiskerColor, Out::Always},
      {"armColor", &C::armColor, Out::Always},
      {"pawColor", &C::pawColor, Out::Always},
      {"pawOutlineColor", &C::pawOutlineColor, Out::Always},
      {"armCreaseColor", &C::armCreaseColor, Out::Always},
      {"accentColor", &C::accentColor, Out::Always},
      {"accentSideColor", &C::accentSideColor, Out::Always},
      {"faceShape", &C::faceShape, Out::WhenSet},
      {"headWidth", &C::headWidth, Out::WhenSet},
      {"jawSquareness", &C::jawSquareness, Out::WhenSet},
      {"earShape", &C::earShape, Out::WhenSet},
      {"earScale", &C::earScale, Out::WhenSet},
      {"earSpacing", &C::earSpacing, Out::WhenSet},
      {"earTilt", &C::earTilt, Out::WhenSet},
      {"eyeSquint", &C::eyeSquint, Out::WhenSet},
      {"eyeScale", &C::eyeScale, Out::WhenSet},
      {"eyeAspect", &C::eyeAspect, Out::WhenSet},
      {"eyeSpacing", &C::eyeSpacing, Out::WhenSet},
      {"eyeOffsetY", &C::eyeOffsetY, Out::WhenSet},
      {"eyeTilt", &C::eyeTilt, Out::WhenSet},
      {"pupilShape", &C::pupilShape, Out::WhenSet},
      {"pupilScale", &C::pupilScale, Out::WhenSet},
      {"rightEyeColorTop", &C::rightEyeColorTop, Out::WhenSet},
      {"rightEyeColorBottom", &C::rightEyeColorBottom, Out::WhenSet},
      {"noseShape", &C::noseShape, Out::WhenSet},
      {"noseScale", &C::noseScale, Out::WhenSet},
      {"noseOffsetY", &C::noseOffsetY, Out::WhenSet},
      {"mouthShape", &C::mouthShape, Out::WhenSet},
      {"mouthScale", &C::mouthScale, Out::WhenSet},
      {"mouthOffsetY", &C::mouthOffsetY, Out::WhenSet},
      {"whiskerLength", &C::whiskerLength, Out::WhenSet},
      {"eyebrowStyle", &C::eyebrowStyle, Out::WhenSet},
      {"eyebrowColor", &C::eyebrowColor, Out::WhenSet},
      {"blushAlways", &C::blushAlways, Out::WhenSet},
      {"blushScale", &C::blushScale, Out::WhenSet},
      {"bodyChubbiness", &C::bodyChubbiness, Out::WhenSet},
      {"spots", &C::spots, Out::Always},
  };
  return table;
}

const Field* find_field(std::string_view key) {
  for (const auto& f : fields())
    if (f.key == key) return &f;
  return nullptr;
}

// ---- writing -------------------------------------------------------------------

// A double goes out as a float (1.0, not 1); a non-finite one as null.
template <class J>
J number(double d) {
  if (!std::isfinite(d)) return J(nullptr);
  return J(d);
}

template <class J>
J spot_to(const CatSpot& s) {
  J o = J::object();
  o["part"] = s.part;
  o["x"] = number<J>(s.x);
  o["y"] = number<J>(s.y);
  o["rx"] = number<J>(s.rx);
  o["ry"] = number<J>(s.ry);
  o["rotation"] = number<J>(s.rotation);
  o["color"] = s.color;
  o["opacity"] = number<J>(s.opacity);
  return o;
}

template <class J>
J cat_to(const CatSkinConfig& cat) {
  J o = J::object();
  for (const auto& f : fields()) {
    std::visit(
        [&](auto m) {
          const auto& v = cat.*m;
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
            o[std::string(f.key)] = v;
          } else if constexpr (std::is_same_v<T, std::vector<CatSpot>>) {
            J arr = J::array();
            for (const auto& s : v) arr.push_back(spot_to<J>(s));
            o[std::string(f.key)] = std::move(arr);
          } else {
            if (!v.has_value()) {
              if (f.out == Out::Always) o[std::string(f.key)] = nullptr;
            } else if constexpr (std::is_same_v<T, std::optional<double>>) {
              o[std::string(f.key)] = number<J>(*v);
            } else {
              o[std::string(f.key)] = *v;
            }
          }
        },
        f.member);
  }
  return o;
}

json::Ordered list_to_ordered(const std::vector<CatSkinConfig>& cats) {
  json::Ordered arr = json::Ordered::array();
  for (const auto& c : cats) arr.push_back(cat_to<json::Ordered>(c));
  return arr;
}

// ---- reading -------------------------------------------------------------------

Error type_error(const json::Value& found, std::string_view expected) {
  return make_error(json::type_error(found, expected));
}

Result<CatSpot> spot_from(const json::Value& v) {
  if (!v.is_object()) return type_error(v, "struct CatSpot");
  CatSpot s;
  bool has_part = false, has_x = false, has_y = false, has_rx = false, has_ry = false, has_color = false;
  for (const auto& [key, member] : v.items()) {
    if (key == "part" || key == "color") {
      auto r = json::read_string(member);
      if (!r) return make_error(r.error());
      (key == "part" ? s.part : s.color) = std::move(*r);
      (key == "part" ? has_part : has_color) = true;
      continue;
    }
    double* target = nullptr;
    bool* seen = nullptr;
    if (key == "x") target = &s.x, seen = &has_x;
    else if (key == "y") target = &s.y, seen = &has_y;
    else if (key == "rx") target = &s.rx, seen = &has_rx;
    else if (key == "ry") target = &s.ry, seen = &has_ry;
    else if (key == "rotation") target = &s.rotation;
    else if (key == "opacity") target = &s.opacity;
    if (!target) continue;  // unknown keys are ignored
    auto r = json::read_f64(member);
    if (!r) return make_error(r.error());
    *target = *r;
    if (seen) *seen = true;
  }
  const std::pair<const char*, bool> required[] = {{"part", has_part}, {"x", has_x},   {"y", has_y},
                                                   {"rx", has_rx},     {"ry", has_ry}, {"color", has_color}};
  for (const auto& [key, present] : required)
    if (!present) return make_error(std::string("missing field `") + key + "`");
  return s;
}

}  // namespace

const std::vector<std::string_view>& cat_skin_config_keys() {
  static const std::vector<std::string_view> keys = [] {
    std::vector<std::string_view> k;
    for (const auto& f : fields()) k.push_back(f.key);
    return k;
  }();
  return keys;
}

json::Value cat_to_json_value(const CatSkinConfig& cat) { return cat_to<json::Value>(cat); }

json::Value cats_to_json_array(const std::vector<CatSkinConfig>& cats) {
  json::Value arr = json::Value::array();
  for (const auto& c : cats) arr.push_back(cat_to_json_value(c));
  return arr;
}

std::string write_cat_list_json(const std::vector<CatSkinConfig>& cats) { return json::dump(list_to_ordered(cats)); }

std::string write_cat_list_pretty(const std::vector<CatSkinConfig>& cats) {
  return json::dump_pretty(list_to_ordered(cats));
}

Result<CatSkinConfig> cat_from_json_value(const json::Value& value) {
  if (!value.is_object()) return type_error(value, "struct CatSkinConfig");
  CatSkinConfig cat;
  bool has_id = false, has_name = false, has_fur = false;
  for (const auto& entry : value.items()) {
    // Named rather than bound: the lambda below uses them, and clang before 16
    // (the fuzzing build) cannot capture structured bindings.
    const std::string& key = entry.key();
    const json::Value& member = entry.value();
    const Field* f = find_field(key);
    if (!f) continue;
    std::optional<Error> err;
    std::visit(
        [&](auto m) {
          auto& slot = cat.*m;
          using T = std::decay_t<decltype(slot)>;
          auto take = [&](auto r) {
            if (!r) {
              err = make_error(r.error());
              return;
            }
            slot = std::move(*r);
          };
          if constexpr (std::is_same_v<T, std::vector<CatSpot>>) {
            if (!member.is_array()) {
              err = type_error(member, "a sequence");
              return;
            }
            std::vector<CatSpot> spots;
            for (const auto& item : member) {
              auto s = spot_from(item);
              if (!s) {
                err = make_error(s.error());
                return;
              }
              spots.push_back(std::move(*s));
            }
            slot = std::move(spots);
          } else {
            take(json::read<T>(member));  // an optional key reads null as unset
          }
        },
        f->member);
    if (err) return *err;
    if (key == "id") has_id = true;
    if (key == "name") has_name = true;
    if (key == "furColor") has_fur = true;
  }
  if (!has_id) return make_error("missing field `id`");
  if (!has_name) return make_error("missing field `name`");
  if (!has_fur) return make_error("missing field `furColor`");
  return cat;
}

Result<std::vector<CatSkinConfig>> parse_cat_list(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return make_error(parsed.error());
  if (!parsed->is_array()) return type_error(*parsed, "a sequence");
  std::vector<CatSkinConfig> out;
  for (const auto& item : *parsed) {
    auto cat = cat_from_json_value(item);
    if (!cat) return make_error(cat.error());
    out.push_back(std::move(*cat));
  }
  return out;
}

}  // namespace mewrix::cats
