#include "state/settings.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/system.h"
#include "state/paths.h"
#include "util/fs.h"
#include "util/utf8.h"

namespace mewrix::state {

namespace {

constexpr const char* kFieldNames[kAppSettingsFieldCount] = {
    "x",          "y",           "windowsDisplayId", "scale",          "opacity",
    "alwaysOnTop", "clickThroughLocked", "showKeyBubbles", "soundEnabled", "typingSoundEnabled",
    "autostart",  "catBreed",    "mcpEnabled",       "mcpPort",        "keyboardLayout",
    "keyboardOrientation", "privacyPasswordGuard", "tailKeyMode", "tailKeyIds", "obsEnabled",
    "obsPort",    "obsHidePet",  "liveCaptureEnabled", "liveChromaColor", "liveHidePet",
    "renderMode", "collarColor", "headphoneMode",    "fpsCap",         "language",
};

// Required keys, in the order a missing one is reported.
constexpr const char* kRequired[] = {"scale", "alwaysOnTop", "clickThroughLocked",
                                     "showKeyBubbles", "soundEnabled", "autostart"};

std::atomic<std::uint64_t> g_save_counter{0};

Error invalid_type(const json::Value& v, const char* expected) {
  return make_error("invalid type: " + json::describe(v) + ", expected " + expected);
}

Result<bool> read_bool(const json::Value& v) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  return v.get<bool>();
}

Result<double> read_f64(const json::Value& v) {
  if (!v.is_number()) return invalid_type(v, "f64");
  return v.get<double>();
}

Result<std::int64_t> read_int(const json::Value& v, std::int64_t lo, std::int64_t hi, const char* name) {
  if (v.is_number_unsigned()) {
    std::uint64_t u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(hi))
      return make_error("invalid value: integer `" + std::to_string(u) + "`, expected " + name);
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) {
    std::int64_t i = v.get<std::int64_t>();
    if (i < lo || i > hi) return make_error("invalid value: integer `" + std::to_string(i) + "`, expected " + name);
    return i;
  }
  return invalid_type(v, name);
}

Result<std::string> read_string(const json::Value& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

Result<std::vector<std::string>> read_string_list(const json::Value& v) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    if (!e.is_string()) return invalid_type(e, "a string");
    out.push_back(e.get<std::string>());
  }
  return out;
}

// Applies one member to the record; the index comes from app_settings_field_index.
Status read_field(AppSettings& s, std::size_t idx, const json::Value& v) {
#define MX_TRY(expr, target)            \
  do {                                  \
    auto r_ = (expr);                   \
    if (!r_.ok()) return make_error(r_.error()); \
    target = std::move(r_.value());     \
  } while (0)
  switch (idx) {
    case 0:
    case 1: {
      std::optional<std::int32_t>& slot = idx == 0 ? s.x : s.y;
      if (v.is_null()) {
        slot.reset();
      } else {
        std::int64_t i = 0;
        MX_TRY(read_int(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), "i32"), i);
        slot = static_cast<std::int32_t>(i);
      }
      return {};
    }
    case 2:
      if (v.is_null()) {
        s.windowsDisplayId.reset();
      } else {
        std::string str;
        MX_TRY(read_string(v), str);
        s.windowsDisplayId = std::move(str);
      }
      return {};
    case 3: MX_TRY(read_f64(v), s.scale); return {};
    case 4: MX_TRY(read_f64(v), s.opacity); return {};
    case 5: MX_TRY(read_bool(v), s.alwaysOnTop); return {};
    case 6: MX_TRY(read_bool(v), s.clickThroughLocked); return {};
    case 7: MX_TRY(read_bool(v), s.showKeyBubbles); return {};
    case 8: MX_TRY(read_bool(v), s.soundEnabled); return {};
    case 9: MX_TRY(read_bool(v), s.typingSoundEnabled); return {};
    case 10: MX_TRY(read_bool(v), s.autostart); return {};
    case 11: MX_TRY(read_string(v), s.catBreed); return {};
    case 12: MX_TRY(read_bool(v), s.mcpEnabled); return {};
    case 13: {
      std::int64_t i = 0;
      MX_TRY(read_int(v, 0, 65535, "u16"), i);
      s.mcpPort = static_cast<std::uint16_t>(i);
      return {};
    }
    case 14: MX_TRY(read_string(v), s.keyboardLayout); return {};
    case 15: MX_TRY(read_string(v), s.keyboardOrientation); return {};
    case 16: MX_TRY(read_bool(v), s.privacyPasswordGuard); return {};
    case 17: MX_TRY(read_string(v), s.tailKeyMode); return {};
    case 18: MX_TRY(read_string_list(v), s.tailKeyIds); return {};
    case 19: MX_TRY(read_bool(v), s.obsEnabled); return {};
    case 20: {
      std::int64_t i = 0;
      MX_TRY(read_int(v, 0, 65535, "u16"), i);
      s.obsPort = static_cast<std::uint16_t>(i);
      return {};
    }
    case 21: MX_TRY(read_bool(v), s.obsHidePet); return {};
    case 22: MX_TRY(read_bool(v), s.liveCaptureEnabled); return {};
    case 23: MX_TRY(read_string(v), s.liveChromaColor); return {};
    case 24: MX_TRY(read_bool(v), s.liveHidePet); return {};
    case 25: MX_TRY(read_string(v), s.renderMode); return {};
    case 26: MX_TRY(read_string(v), s.collarColor); return {};
    case 27: MX_TRY(read_string(v), s.headphoneMode); return {};
    case 28: {
      std::int64_t i = 0;
      MX_TRY(read_int(v, 0, 65535, "u16"), i);
      s.fpsCap = static_cast<std::uint16_t>(i);
      return {};
    }
    case 29: MX_TRY(read_string(v), s.language); return {};
    default: return {};
  }
#undef MX_TRY
}

// The written forms share one member list: declaration order, `x`/`y` always
// present (null when none), `windowsDisplayId` only when set.
template <class J>
J to_json(const AppSettings& s) {
  J j = J::object();
  j["x"] = s.x ? J(*s.x) : J(nullptr);
  j["y"] = s.y ? J(*s.y) : J(nullptr);
  if (s.windowsDisplayId) j["windowsDisplayId"] = *s.windowsDisplayId;
  j["scale"] = s.scale;
  j["opacity"] = s.opacity;
  j["alwaysOnTop"] = s.alwaysOnTop;
  j["clickThroughLocked"] = s.clickThroughLocked;
  j["showKeyBubbles"] = s.showKeyBubbles;
  j["soundEnabled"] = s.soundEnabled;
  j["typingSoundEnabled"] = s.typingSoundEnabled;
  j["autostart"] = s.autostart;
  j["catBreed"] = s.catBreed;
  j["mcpEnabled"] = s.mcpEnabled;
  j["mcpPort"] = s.mcpPort;
  j["keyboardLayout"] = s.keyboardLayout;
  j["keyboardOrientation"] = s.keyboardOrientation;
  j["privacyPasswordGuard"] = s.privacyPasswordGuard;
  j["tailKeyMode"] = s.tailKeyMode;
  j["tailKeyIds"] = s.tailKeyIds;
  j["obsEnabled"] = s.obsEnabled;
  j["obsPort"] = s.obsPort;
  j["obsHidePet"] = s.obsHidePet;
  j["liveCaptureEnabled"] = s.liveCaptureEnabled;
  j["liveChromaColor"] = s.liveChromaColor;
  j["liveHidePet"] = s.liveHidePet;
  j["renderMode"] = s.renderMode;
  j["collarColor"] = s.collarColor;
  j["headphoneMode"] = s.headphoneMode;
  j["fpsCap"] = s.fpsCap;
  j["language"] = s.language;
  return j;
}

std::string sanitize_choice(std::string_view s, bool lower, std::initializer_list<const char*> kept,
                            const char* fallback) {
  std::string t = utf8::trim_copy(s);
  if (lower) t = utf8::ascii_lower(t);
  for (const char* k : kept)
    if (t == k) return t;
  return fallback;
}

// The record as the loader and the savers see it: the sanitisers of the string
// settings and the three numeric rules.
void normalise_loaded(AppSettings& s) {
  s.tailKeyMode = sanitize_tail_key_mode(s.tailKeyMode);
  s.tailKeyIds = sanitize_tail_key_ids(s.tailKeyIds);
  s.renderMode = sanitize_render_mode(s.renderMode);
  s.liveChromaColor = sanitize_live_chroma_color(s.liveChromaColor);
  s.collarColor = sanitize_collar_color(s.collarColor);
  s.headphoneMode = sanitize_headphone_mode(s.headphoneMode);
  s.language = sanitize_language(s.language);
  s.scale = apply_scale_rule(s.scale);
  s.opacity = apply_opacity_rule(s.opacity);
  s.fpsCap = apply_fps_cap_rule(s.fpsCap);
}

// Whether the file on disk is one the loader would accept.
bool file_loads(const std::string& text) {
  if (!utf8::is_valid(text)) return false;
  return parse_app_settings(text).ok();
}

}  // namespace

AppSettings default_app_settings() { return AppSettings{}; }
AppSettings clone_app_settings(const AppSettings& s) { return s; }

std::size_t app_settings_field_index(std::string_view key) {
  for (std::size_t i = 0; i < kAppSettingsFieldCount; ++i)
    if (key == kFieldNames[i]) return i;
  return kAppSettingsFieldCount;
}

Result<AppSettings> app_settings_from_value(const json::Value& v) {
  if (!v.is_object()) return invalid_type(v, "struct AppSettings");
  AppSettings s;
  bool seen[kAppSettingsFieldCount] = {};
  for (auto it = v.begin(); it != v.end(); ++it) {
    std::size_t idx = app_settings_field_index(it.key());
    if (idx == kAppSettingsFieldCount) continue;
    // Duplicates cannot survive in a parsed object; the text reader rejects them
    // with the same message before we get here.
    if (seen[idx]) return make_error("duplicate field `" + it.key() + "`");
    seen[idx] = true;
    auto st = read_field(s, idx, it.value());
    if (!st.ok()) return make_error(st.error());
  }
  for (const char* req : kRequired)
    if (!seen[app_settings_field_index(req)]) return make_error(std::string("missing field `") + req + "`");
  return s;
}

Result<AppSettings> parse_app_settings(std::string_view text) {
  auto v = json::parse(text);
  if (!v.ok()) return make_error(v.error());
  return app_settings_from_value(*v);
}

void serialize_app_settings(const AppSettings& s, std::string& out) { out += json::dump(to_json<json::Ordered>(s)); }

std::string serialize_app_settings(const AppSettings& s) { return json::dump(to_json<json::Ordered>(s)); }

std::string serialize_app_settings_pretty(const AppSettings& s) {
  return json::dump_pretty(to_json<json::Ordered>(s));
}

json::Value app_settings_to_value(const AppSettings& s) { return to_json<json::Value>(s); }

std::string sanitize_render_mode(std::string_view s) { return sanitize_choice(s, true, {"2d"}, "3d"); }
std::string sanitize_collar_color(std::string_view s) {
  return sanitize_choice(s, true, {"red", "green", "blue", "pink"}, "none");
}
std::string sanitize_headphone_mode(std::string_view s) { return sanitize_choice(s, true, {"on", "auto"}, "off"); }
std::string sanitize_keyboard_layout(std::string_view s) { return sanitize_choice(s, false, {"108"}, "65"); }
std::string sanitize_keyboard_orientation(std::string_view s) {
  return sanitize_choice(s, false, {"viewer"}, "cat");
}
std::string sanitize_tail_key_mode(std::string_view s) {
  return sanitize_choice(s, true, {"off", "edge", "custom"}, "smart");
}
std::string sanitize_live_chroma_color(std::string_view s) {
  return sanitize_choice(s, true, {"magenta", "green"}, "blue");
}

std::string sanitize_language(std::string_view s) {
  std::string_view t = utf8::trim(s);
  if (t.empty()) return "auto";
  if (t.size() == 4 && utf8::ascii_lower(t) == "auto") return "auto";
  return normalize_locale(t);
}

std::vector<std::string> sanitize_tail_key_ids(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const auto& raw : ids) {
    if (out.size() >= 120) break;
    std::string lowered = utf8::ascii_lower(utf8::trim(raw));
    std::string kept;
    for (char c : lowered) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
      if (ok && kept.size() < 24) kept += c;
    }
    if (kept.empty()) continue;
    bool dup = false;
    for (const auto& o : out)
      if (o == kept) dup = true;
    if (!dup) out.push_back(std::move(kept));
  }
  return out;
}

std::vector<std::string> collect_string_array(const json::Value& array) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  for (const auto& e : array)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

double apply_scale_rule(double scale) {
  // A non-finite scale would be written as null and make the whole file unreadable
  // at the next start; it becomes the default instead.
  if (!std::isfinite(scale)) return 1.0;
  if (scale < 0.2) return 0.2;
  if (scale > 1.5) return 1.5;
  return scale;
}

double apply_opacity_rule(double opacity) {
  if (!std::isfinite(opacity)) return 1.0;
  double v = (opacity >= 10.0 && opacity <= 100.0) ? opacity / 100.0 : opacity;
  if (v < 0.2) return 0.2;
  if (v > 1.0) return 1.0;
  return v;
}

std::uint16_t apply_fps_cap_rule(std::uint16_t fps_cap) { return (fps_cap == 30 || fps_cap == 60) ? fps_cap : 0; }

namespace {
// One read of the file: the normalised record, the defaults when there is no file,
// or none when the file is there but unusable.
std::optional<AppSettings> read_settings_file() {
  const auto path = settings_path();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) return default_app_settings();
  auto text = fs::read_file(path);
  if (!text.ok() || !utf8::is_valid(*text)) return std::nullopt;
  auto parsed = parse_app_settings(*text);
  if (!parsed.ok()) return std::nullopt;
  AppSettings s = std::move(parsed.value());
  normalise_loaded(s);
  return s;
}
}  // namespace

AppSettings load_settings() { return read_settings_file().value_or(default_app_settings()); }

std::optional<AppSettings> load_settings_for_reload() { return read_settings_file(); }

Status save_settings(const AppSettings& record) {
  AppSettings s = record;
  // Never write a non-finite float: it would come out as null and reset every
  // setting at the next load.
  if (!std::isfinite(s.scale)) s.scale = 1.0;
  if (!std::isfinite(s.opacity)) s.opacity = 1.0;
  const auto path = settings_path();
  fs::FileLock lock(path);
  auto existing = fs::read_file(path);
  if (existing.ok() && !file_loads(*existing)) {
    auto aside = fs::move_aside_broken(path);
    if (!aside.ok()) return make_error(aside.error());
  }
  return fs::write_file_atomic(path, serialize_app_settings_pretty(s), g_save_counter);
}

void save_settings_quietly(const AppSettings& s) { (void)save_settings(s); }

Result<AppSettings> modify_settings_file(const std::function<void(AppSettings&)>& change) {
  fs::FileLock lock(settings_path());
  AppSettings s = load_settings();
  change(s);
  auto st = save_settings(s);
  if (!st.ok()) return make_error(st.error());
  return s;
}

std::uint64_t settings_save_counter() { return g_save_counter.load(); }

Status emit_settings(platform::Shell& shell, AppSettings s) {
  return shell.emit("mewrix-settings", serialize_app_settings(s));
}

std::string normalize_locale(std::string_view text) {
  std::string t = utf8::trim_copy(text);
  if (auto dot = t.find('.'); dot != std::string::npos) t.resize(dot);
  if (auto at = t.find('@'); at != std::string::npos) t.resize(at);
  for (char& c : t)
    if (c == '_') c = '-';
  t = utf8::ascii_lower(t);
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dash = t.find('-', start);
    parts.push_back(t.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  const std::string& first = parts.front();
  if (first == "ja") return "ja-JP";
  if (first == "ko") return "ko-KR";
  if (first == "zh") {
    for (std::size_t i = 1; i < parts.size(); ++i)
      if (parts[i] == "tw" || parts[i] == "hk" || parts[i] == "mo" || parts[i] == "hant") return "zh-TW";
    return "zh-CN";
  }
  return "en-US";
}

std::string resolve_locale(std::string_view language) {
  std::string_view lang = utf8::trim(language);
  if (!lang.empty() && utf8::ascii_lower(lang) != "auto") return normalize_locale(lang);
  std::string system = platform::system_locale_name();
  return system.empty() ? "en-US" : normalize_locale(system);
}

}  // namespace mewrix::state
