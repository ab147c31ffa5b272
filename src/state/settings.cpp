#include "state/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "platform/system.h"
#include "state/paths.h"
#include "util/fs.h"
#include "util/utf8.h"

namespace mewrix::state {

namespace {

using S = AppSettings;
using Member = std::variant<std::optional<std::int32_t> S::*, std::optional<std::string> S::*, double S::*, bool S::*,
                            std::string S::*, std::uint16_t S::*, std::vector<std::string> S::*>;
using Sanitiser =
    std::variant<std::monostate, double (*)(double), std::uint16_t (*)(std::uint16_t),
                 std::string (*)(std::string_view), std::vector<std::string> (*)(const std::vector<std::string>&)>;

// Whether a reader insists on the key (the others take the default record's value).
enum class Read { Optional, Required };
// When the sanitiser runs: on every load and every patch, or only on patches (a
// hand-edited file keeps its layout, orientation and ports).
enum class Clean { Always, OnPatch };
// How the MCP settings tool may change the key: not at all, as a value of the
// key's type, as a port from 1024 up, or by the tool itself (it needs a service
// the state layer does not have).
enum class Mcp { No, Yes, Port, ByCaller };

struct Field {
  std::string_view key;
  Member member;
  Read read;
  Sanitiser sanitise;
  Clean clean;
  Mcp mcp;
};

// The one table of the record: declaration order (the written order and the
// index of app_settings_field_index), reading rule, sanitiser, MCP access. The
// defaults are the member initialisers of AppSettings.
const std::vector<Field>& fields() {
  constexpr auto A = Clean::Always;
  constexpr auto P = Clean::OnPatch;
  static const std::vector<Field> table = {
      {"x", &S::x, Read::Optional, {}, A, Mcp::No},
      {"y", &S::y, Read::Optional, {}, A, Mcp::No},
      {"windowsDisplayId", &S::windowsDisplayId, Read::Optional, {}, A, Mcp::No},
      {"scale", &S::scale, Read::Required, apply_scale_rule, A, Mcp::Yes},
      {"opacity", &S::opacity, Read::Optional, apply_opacity_rule, A, Mcp::Yes},
      {"alwaysOnTop", &S::alwaysOnTop, Read::Required, {}, A, Mcp::Yes},
      {"clickThroughLocked", &S::clickThroughLocked, Read::Required, {}, A, Mcp::Yes},
      {"showKeyBubbles", &S::showKeyBubbles, Read::Required, {}, A, Mcp::Yes},
      {"soundEnabled", &S::soundEnabled, Read::Required, {}, A, Mcp::Yes},
      {"typingSoundEnabled", &S::typingSoundEnabled, Read::Optional, {}, A, Mcp::Yes},
      {"autostart", &S::autostart, Read::Required, {}, A, Mcp::ByCaller},
      {"catBreed", &S::catBreed, Read::Optional, {}, A, Mcp::ByCaller},
      {"mcpEnabled", &S::mcpEnabled, Read::Optional, {}, A, Mcp::No},
      {"mcpPort", &S::mcpPort, Read::Optional, mcp_port_or_default, P, Mcp::No},
      {"keyboardLayout", &S::keyboardLayout, Read::Optional, sanitize_keyboard_layout, P, Mcp::Yes},
      {"keyboardOrientation", &S::keyboardOrientation, Read::Optional, sanitize_keyboard_orientation, P, Mcp::Yes},
      {"privacyPasswordGuard", &S::privacyPasswordGuard, Read::Optional, {}, A, Mcp::Yes},
      {"tailKeyMode", &S::tailKeyMode, Read::Optional, sanitize_tail_key_mode, A, Mcp::Yes},
      {"tailKeyIds", &S::tailKeyIds, Read::Optional, sanitize_tail_key_ids, A, Mcp::Yes},
      {"obsEnabled", &S::obsEnabled, Read::Optional, {}, A, Mcp::Yes},
      {"obsPort", &S::obsPort, Read::Optional, obs_port_or_default, P, Mcp::Port},
      {"obsHidePet", &S::obsHidePet, Read::Optional, {}, A, Mcp::Yes},
      {"liveCaptureEnabled", &S::liveCaptureEnabled, Read::Optional, {}, A, Mcp::Yes},
      {"liveChromaColor", &S::liveChromaColor, Read::Optional, sanitize_live_chroma_color, A, Mcp::Yes},
      {"liveHidePet", &S::liveHidePet, Read::Optional, {}, A, Mcp::Yes},
      {"renderMode", &S::renderMode, Read::Optional, sanitize_render_mode, A, Mcp::Yes},
      {"collarColor", &S::collarColor, Read::Optional, sanitize_collar_color, A, Mcp::Yes},
      {"headphoneMode", &S::headphoneMode, Read::Optional, sanitize_headphone_mode, A, Mcp::Yes},
      {"fpsCap", &S::fpsCap, Read::Optional, apply_fps_cap_rule, A, Mcp::Yes},
      {"language", &S::language, Read::Optional, sanitize_language, A, Mcp::Yes},
  };
  return table;
}

// A hide-pet flag holds only while its feature is on.
struct HidePetRule {
  bool S::*flag;
  bool S::*feature;
};
constexpr HidePetRule kHidePetRules[] = {{&S::obsHidePet, &S::obsEnabled}, {&S::liveHidePet, &S::liveCaptureEnabled}};

void apply_hide_pet_rule(AppSettings& s, const HidePetRule& r) { s.*r.flag = s.*r.flag && s.*r.feature; }

std::atomic<std::uint64_t> g_save_counter{0};
// The file as this process's last save left it.
std::mutex g_own_write_mu;
std::optional<platform::FileStamp> g_own_write;

// Applies one member to the record; an optional field reads null as none.
Status read_field(AppSettings& s, const Field& f, const json::Value& v) {
  return std::visit(
      [&](auto m) -> Status {
        auto& slot = s.*m;
        auto r = json::read<std::decay_t<decltype(slot)>>(v);
        if (!r) return make_error(r.error());
        slot = std::move(*r);
        return {};
      },
      f.member);
}

// Runs the field's sanitiser over its value (nothing for a field without one).
void sanitise_field(AppSettings& s, const Field& f) {
  std::visit(
      [&](auto m, auto fn) {
        auto& slot = s.*m;
        using T = std::decay_t<decltype(slot)>;
        using F = decltype(fn);
        if constexpr (std::is_same_v<F, T (*)(T)> || std::is_same_v<F, T (*)(const T&)> ||
                      (std::is_same_v<T, std::string> && std::is_same_v<F, std::string (*)(std::string_view)>))
          slot = fn(slot);
      },
      f.member, f.sanitise);
}

bool is_non_negative_integer(const json::Value& v) {
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// The lenient reading of the MCP tool: true when the value had the key's type and
// was taken.
bool patch_field(AppSettings& s, const Field& f, const json::Value& v) {
  return std::visit(
      [&](auto m) -> bool {
        auto& slot = s.*m;
        using T = std::decay_t<decltype(slot)>;
        if constexpr (std::is_same_v<T, bool>) {
          if (!v.is_boolean()) return false;
          slot = v.get<bool>();
        } else if constexpr (std::is_same_v<T, double>) {
          if (!v.is_number()) return false;
          slot = v.get<double>();
        } else if constexpr (std::is_same_v<T, std::string>) {
          if (!v.is_string()) return false;
          slot = v.get<std::string>();
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          if (!v.is_array()) return false;
          slot = collect_string_array(v);
        } else if constexpr (std::is_same_v<T, std::uint16_t>) {
          if (!is_non_negative_integer(v)) return false;
          std::uint64_t n = v.get<std::uint64_t>();
          if (f.mcp == Mcp::Port) {
            if (n < kMcpLowestPort || n > 65535) return false;
            slot = static_cast<std::uint16_t>(n);
          } else {
            slot = static_cast<std::uint16_t>(n % 65536);
          }
        } else {
          return false;  // the optional fields are never patched
        }
        return true;
      },
      f.member);
}

// The written forms share the table: declaration order; an optional number is
// always present (null when none), an optional text only when set.
template <class J>
J to_json(const AppSettings& s) {
  J j = J::object();
  for (const Field& f : fields()) {
    std::visit(
        [&](auto m) {
          const auto& v = s.*m;
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::optional<std::int32_t>>) {
            j[std::string(f.key)] = v ? J(*v) : J(nullptr);
          } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            if (v) j[std::string(f.key)] = *v;
          } else {
            j[std::string(f.key)] = v;
          }
        },
        f.member);
  }
  return j;
}

std::string sanitize_choice(std::string_view s, std::string_view key) {
  const SettingWords& w = words_of(key);
  std::string t = utf8::trim_copy(s);
  if (w.any_case) t = utf8::ascii_lower(t);
  for (std::string_view k : w.words)
    if (t == k) return t;
  return std::string(w.fallback);
}

// The record as the loader sees it: the sanitisers and numeric rules that run on
// every load.
void normalise_loaded(AppSettings& s) {
  for (const Field& f : fields())
    if (f.clean == Clean::Always) sanitise_field(s, f);
}

// The record the file's text holds, or why it holds none the loader accepts.
Result<AppSettings> file_record(const std::string& text) {
  if (!utf8::is_valid(text)) return make_error("not UTF-8");
  return parse_app_settings(text);
}

// Whether the file on disk is one the loader would accept.
bool file_loads(const std::string& text) { return file_record(text).ok(); }

}  // namespace

AppSettings default_app_settings() { return AppSettings{}; }
AppSettings clone_app_settings(const AppSettings& s) { return s; }

std::size_t app_settings_field_index(std::string_view key) {
  for (std::size_t i = 0; i < kAppSettingsFieldCount; ++i)
    if (key == fields()[i].key) return i;
  return kAppSettingsFieldCount;
}

std::string_view app_settings_field_name(std::size_t index) {
  return index < kAppSettingsFieldCount ? fields()[index].key : std::string_view();
}

bool mcp_may_patch_setting(std::string_view key) {
  std::size_t i = app_settings_field_index(key);
  return i < kAppSettingsFieldCount && fields()[i].mcp != Mcp::No;
}

platform::Size pet_window_base_size(std::string_view keyboard_layout) {
  return keyboard_layout == "108" ? platform::Size{540, 456} : platform::Size{420, 440};
}

Result<AppSettings> app_settings_from_value(const json::Value& v) {
  if (!v.is_object()) return make_error(json::type_error(v, "struct AppSettings"));
  AppSettings s;
  bool seen[kAppSettingsFieldCount] = {};
  for (auto it = v.begin(); it != v.end(); ++it) {
    std::size_t idx = app_settings_field_index(it.key());
    if (idx == kAppSettingsFieldCount) continue;
    // Duplicates cannot survive in a parsed object; the text reader rejects them
    // with the same message before we get here.
    if (seen[idx]) return make_error("duplicate field `" + it.key() + "`");
    seen[idx] = true;
    auto st = read_field(s, fields()[idx], it.value());
    if (!st.ok()) return make_error(st.error());
  }
  // Missing required keys are reported in declaration order.
  for (std::size_t i = 0; i < kAppSettingsFieldCount; ++i)
    if (fields()[i].read == Read::Required && !seen[i])
      return make_error("missing field `" + std::string(fields()[i].key) + "`");
  return s;
}

Result<AppSettings> parse_app_settings(std::string_view text) {
  auto v = json::parse(text);
  if (!v.ok()) return make_error(v.error());
  return app_settings_from_value(*v);
}

void serialize_app_settings(const AppSettings& s, std::string& out) { out += json::dump(to_json<json::Ordered>(s)); }

std::string serialize_app_settings(const AppSettings& s) { return json::dump(to_json<json::Ordered>(s)); }

std::string serialize_app_settings_pretty(const AppSettings& s) { return json::dump_pretty(to_json<json::Ordered>(s)); }

json::Value app_settings_to_value(const AppSettings& s) { return to_json<json::Value>(s); }

const std::vector<SettingWords>& setting_words() {
  static const std::vector<SettingWords> table = {
      {"renderMode", {"2d", "3d"}, "3d", true},
      {"collarColor", {"none", "red", "blue", "pink", "green"}, "none", true},
      {"headphoneMode", {"auto", "on", "off"}, "off", true},
      {"keyboardLayout", {"65", "108"}, "65", false},
      {"keyboardOrientation", {"cat", "viewer"}, "cat", false},
      {"tailKeyMode", {"smart", "custom", "edge", "off"}, "smart", true},
      {"liveChromaColor", {"blue", "green", "magenta"}, "blue", true},
  };
  return table;
}

const SettingWords& words_of(std::string_view key) {
  for (const SettingWords& w : setting_words())
    if (w.key == key) return w;
  throw std::logic_error("no word list for setting " + std::string(key));
}

std::string sanitize_render_mode(std::string_view s) { return sanitize_choice(s, "renderMode"); }
std::string sanitize_collar_color(std::string_view s) { return sanitize_choice(s, "collarColor"); }
std::string sanitize_headphone_mode(std::string_view s) { return sanitize_choice(s, "headphoneMode"); }
std::string sanitize_keyboard_layout(std::string_view s) { return sanitize_choice(s, "keyboardLayout"); }
std::string sanitize_keyboard_orientation(std::string_view s) { return sanitize_choice(s, "keyboardOrientation"); }
std::string sanitize_tail_key_mode(std::string_view s) { return sanitize_choice(s, "tailKeyMode"); }
std::string sanitize_live_chroma_color(std::string_view s) { return sanitize_choice(s, "liveChromaColor"); }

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
  if (!std::isfinite(scale)) return AppSettings{}.scale;
  return std::clamp(scale, kScaleMin, kScaleMax);
}

double apply_opacity_rule(double opacity) {
  if (!std::isfinite(opacity)) return AppSettings{}.opacity;
  double v = (opacity >= 10.0 && opacity <= 100.0) ? opacity / 100.0 : opacity;
  return std::clamp(v, kOpacityMin, kOpacityMax);
}

std::uint16_t apply_fps_cap_rule(std::uint16_t fps_cap) {
  for (std::uint16_t allowed : kFpsCapValues)
    if (fps_cap == allowed) return fps_cap;
  return 0;
}

void clean_settings_patch(AppSettings& s) {
  for (const Field& f : fields()) sanitise_field(s, f);
  for (const HidePetRule& r : kHidePetRules) apply_hide_pet_rule(s, r);
}

void patch_app_settings(AppSettings& s, const json::Value& patch) {
  if (!patch.is_object()) return;
  std::vector<Member> given;
  for (const Field& f : fields()) {
    if (f.mcp == Mcp::No || f.mcp == Mcp::ByCaller) continue;
    auto it = patch.find(std::string(f.key));
    if (it == patch.end() || !patch_field(s, f, *it)) continue;
    sanitise_field(s, f);
    given.push_back(f.member);
  }
  auto was_given = [&](bool S::*m) { return std::find(given.begin(), given.end(), Member(m)) != given.end(); };
  for (const HidePetRule& r : kHidePetRules)
    if (was_given(r.flag) || was_given(r.feature)) apply_hide_pet_rule(s, r);
}

namespace {

std::mutex g_notice_mu;
std::optional<std::string> g_kept_aside_notice;

}  // namespace

namespace {

// Reads settings.json under its file lock. A file that does not load is handed to
// `damaged` with the reason, still under the lock; what it returns is the read.
SettingsRead read_settings_file(const std::function<SettingsRead(const std::string& problem)>& damaged) {
  const auto path = settings_path();
  std::error_code ec;
  // A missing file is read without the lock, which would make the folder.
  if (!std::filesystem::exists(path, ec) && !ec) return {default_app_settings(), std::nullopt, {}};
  fs::FileLock lock(path);
  if (!std::filesystem::exists(path, ec) && !ec) return {default_app_settings(), std::nullopt, {}};
  const auto text = fs::read_file(path);
  auto loaded = text.ok() ? file_record(*text) : Result<AppSettings>(make_error(text.error()));
  if (loaded.ok()) {
    AppSettings s = std::move(loaded).value();
    normalise_loaded(s);
    return {std::move(s), std::nullopt, {}};
  }
  return damaged(loaded.error());
}

std::mutex g_unrepaired_mu;
// The last damage a read-only reader reported, so a process that reads often
// (the stdio mode reads before every call) says it once.
std::optional<std::string> g_unrepaired_said;

}  // namespace

SettingsRead read_settings(const std::function<AppSettings()>& in_force) {
  return read_settings_file([&](const std::string& problem) {
    const auto path = settings_path();
    std::error_code ec;
    SettingsRead out{in_force(), std::nullopt, problem};
    const std::string shown = path.string();
    const auto file = fs::resolve_links(path);
    // Only a file is kept aside; anything else where the file belongs (a folder)
    // is the user's and stays, and saves then fail with the system's reason.
    if (!std::filesystem::is_regular_file(file, ec)) {
      std::fprintf(stderr, "[mewrix] load_settings: %s cannot be read (%s)\n", shown.c_str(), problem.c_str());
      return out;
    }
    auto aside = fs::move_aside_broken(file);
    if (!aside.ok()) {
      // Nothing may be written over a file that could not be kept.
      std::fprintf(stderr, "[mewrix] load_settings: %s cannot be read (%s) and cannot be kept aside (%s)\n",
                   shown.c_str(), problem.c_str(), aside.error().c_str());
      return out;
    }
    out.kept_aside = aside->string();
    std::fprintf(stderr, "[mewrix] load_settings: %s cannot be read (%s); kept aside as %s\n", shown.c_str(),
                 problem.c_str(), out.kept_aside->c_str());
    if (auto st = save_settings(out.record); !st)
      std::fprintf(stderr, "[mewrix] save_settings: %s\n", st.error().c_str());
    {
      std::lock_guard<std::mutex> g(g_notice_mu);
      g_kept_aside_notice = unreadable_file_notice("settings.json", problem, kept_aside_outcome(*out.kept_aside));
    }
    return out;
  });
}

AppSettings read_settings_without_repair() {
  SettingsRead read = read_settings_file([](const std::string& problem) {
    return SettingsRead{default_app_settings(), std::nullopt, problem};
  });
  std::lock_guard<std::mutex> g(g_unrepaired_mu);
  if (read.problem.empty()) {
    g_unrepaired_said.reset();
  } else if (g_unrepaired_said != read.problem) {
    g_unrepaired_said = read.problem;
    std::fprintf(stderr, "[mewrix] load_settings: %s cannot be read (%s); using the defaults and leaving it as it is\n",
                 settings_path().string().c_str(), read.problem.c_str());
  }
  return std::move(read.record);
}

AppSettings load_settings() { return read_settings(default_app_settings).record; }

std::string unreadable_file_notice(std::string_view name, std::string_view problem, std::string_view outcome) {
  std::string text(name);
  text.append(" 无法读取（").append(problem).append("），").append(outcome);
  return text;
}

std::string kept_aside_outcome(std::string_view kept_as) { return "原文件已另存为 " + std::string(kept_as); }

std::optional<std::string> take_kept_aside_notice() {
  std::lock_guard<std::mutex> g(g_notice_mu);
  std::optional<std::string> out;
  out.swap(g_kept_aside_notice);
  return out;
}

Status save_settings(const AppSettings& record) {
  AppSettings s = record;
  // Never write a non-finite float: it would come out as null and reset every
  // setting at the next load.
  if (!std::isfinite(s.scale)) s.scale = 1.0;
  if (!std::isfinite(s.opacity)) s.opacity = 1.0;
  const auto path = settings_path();
  fs::FileLock lock(path);
  // Through a link, the file that is kept aside and replaced is the link's target.
  const auto file = fs::resolve_links(path);
  auto existing = fs::read_file(file);
  std::error_code ec;
  // A file that cannot be read is kept aside like a damaged one: it may hold the
  // user's settings all the same.
  if (existing.ok() ? !file_loads(*existing) : std::filesystem::is_regular_file(file, ec)) {
    auto aside = fs::move_aside_broken(file);
    if (!aside.ok()) return make_error(aside.error());
  }
  auto written = fs::write_file_atomic(path, serialize_app_settings_pretty(s), g_save_counter);
  if (written) {
    std::lock_guard<std::mutex> g(g_own_write_mu);
    g_own_write = platform::file_stamp(path);
  }
  return written;
}

bool is_own_settings_write(const std::optional<platform::FileStamp>& stamp) {
  std::lock_guard<std::mutex> g(g_own_write_mu);
  return stamp && g_own_write && *stamp == *g_own_write;
}

void save_settings_quietly(const AppSettings& s) { (void)save_settings(s); }

Result<AppSettings> modify_settings_file(const std::function<bool(AppSettings&)>& change) {
  fs::FileLock lock(settings_path());
  AppSettings s = load_settings();
  if (!change(s)) return s;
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
