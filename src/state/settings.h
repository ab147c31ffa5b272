#pragma once
// The settings record, its three JSON forms, the sanitisers, loading, saving and
// broadcasting.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "platform/system.h"
#include "util/json.h"
#include "util/result.h"

namespace mewrix::state {

// The numeric rules of the settings, defined once for every reader.
// Size factor of the pet window.
inline constexpr double kScaleMin = 0.2;
inline constexpr double kScaleMax = 1.5;
// Window opacity; a value from 10 to 100 is read as a percentage.
inline constexpr double kOpacityMin = 0.2;
inline constexpr double kOpacityMax = 1.0;
// Frame-rate caps of the pages; 0 is no cap, any other value becomes 0.
inline constexpr std::uint16_t kFpsCapValues[] = {0, 30, 60};
// Loopback ports of the two servers, also taken when a port of 0 is given.
inline constexpr std::uint16_t kDefaultMcpPort = 27420;
inline constexpr std::uint16_t kDefaultObsPort = 27421;

// The port a server listens on: a stored or asked-for 0 means the default one.
inline std::uint16_t mcp_port_or_default(std::uint16_t port) { return port == 0 ? kDefaultMcpPort : port; }
inline std::uint16_t obs_port_or_default(std::uint16_t port) { return port == 0 ? kDefaultObsPort : port; }
// The MCP settings tool takes a port only from here up: the ports below belong to
// the system.
inline constexpr std::uint16_t kMcpLowestPort = 1024;

// Logical size of the pet window at scale 1.0: 420 x 440, or 540 x 456 with the
// wider "108" keyboard.
platform::Size pet_window_base_size(std::string_view keyboard_layout);

// The record; the member initialisers are the default record.
struct AppSettings {
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
  std::optional<std::string> windowsDisplayId;
  double scale = 1.0;
  double opacity = 1.0;
  bool alwaysOnTop = true;
  bool clickThroughLocked = false;
  bool showKeyBubbles = true;
  bool soundEnabled = true;
  bool typingSoundEnabled = false;
  bool autostart = false;
  std::string catBreed = "black";
  bool mcpEnabled = true;
  std::uint16_t mcpPort = kDefaultMcpPort;
  std::string keyboardLayout = "65";
  std::string keyboardOrientation = "cat";
  bool privacyPasswordGuard = true;
  std::string tailKeyMode = "smart";
  std::vector<std::string> tailKeyIds{"enter", "space", "bs", "esc"};
  bool obsEnabled = false;
  std::uint16_t obsPort = kDefaultObsPort;
  bool obsHidePet = false;
  bool liveCaptureEnabled = false;
  std::string liveChromaColor = "blue";
  bool liveHidePet = false;
  std::string renderMode = "3d";
  std::string collarColor = "none";
  std::string headphoneMode = "off";
  std::uint16_t fpsCap = 0;
  std::string language = "auto";
};

inline constexpr std::size_t kAppSettingsFieldCount = 30;

AppSettings default_app_settings();
AppSettings clone_app_settings(const AppSettings& s);

// 0..29 for the thirty keys in declaration order, 30 for any other key.
std::size_t app_settings_field_index(std::string_view key);
// The key of field 0..29.
std::string_view app_settings_field_name(std::size_t index);
// Whether an MCP client may change the key through the settings tool.
bool mcp_may_patch_setting(std::string_view key);

// Compact text (event payloads and command replies), appended to `out`.
void serialize_app_settings(const AppSettings& s, std::string& out);
std::string serialize_app_settings(const AppSettings& s);
// Pretty text (the file).
std::string serialize_app_settings_pretty(const AppSettings& s);
// Map form: a JSON value, keys in byte order.
json::Value app_settings_to_value(const AppSettings& s);

// Reads a record from text (errors carry line and column) or from a parsed
// value (no position). Unknown keys are skipped; no sanitising happens here.
Result<AppSettings> parse_app_settings(std::string_view text);
Result<AppSettings> app_settings_from_value(const json::Value& v);

// Sanitisers: always return one of the allowed values.
// The words a text setting takes, in the order the MCP catalogue offers them;
// anything else reads as its fallback. `any_case` settings are trimmed and
// lower-cased before the comparison, the others only trimmed.
struct SettingWords {
  std::string_view key;
  std::vector<std::string_view> words;
  std::string_view fallback;
  bool any_case;
};
const std::vector<SettingWords>& setting_words();
// The entry of `key`; a key without one is a programming error (it throws).
const SettingWords& words_of(std::string_view key);

std::string sanitize_render_mode(std::string_view s);
std::string sanitize_collar_color(std::string_view s);
std::string sanitize_headphone_mode(std::string_view s);
std::string sanitize_keyboard_layout(std::string_view s);
std::string sanitize_keyboard_orientation(std::string_view s);
std::string sanitize_tail_key_mode(std::string_view s);
std::string sanitize_live_chroma_color(std::string_view s);
std::string sanitize_language(std::string_view s);
std::vector<std::string> sanitize_tail_key_ids(const std::vector<std::string>& ids);
// The elements of a JSON array that are strings, in order.
std::vector<std::string> collect_string_array(const json::Value& array);

// The three numeric rules applied wherever a record is normalised.
double apply_scale_rule(double scale);
double apply_opacity_rule(double opacity);
std::uint16_t apply_fps_cap_rule(std::uint16_t fps_cap);

// Cleans a whole record a page sends: every field's sanitiser and numeric rule, a
// port of 0 becomes its default, and a hide-pet flag is cleared while its feature
// is off. The pet id is left to the caller, which knows the pets.
void clean_settings_patch(AppSettings& s);

// Writes the members of a partial change (the MCP settings tool's arguments) into
// `s`, each through its sanitiser: only keys an MCP client may change, and only
// values of the key's JSON type (a wrong type is ignored; `tailKeyIds` keeps the
// strings of its array; `obsPort` is taken only from 1024 to 65535; `fpsCap` keeps
// the low 16 bits). A hide-pet flag given or whose feature is given ends up set
// only while its feature is on. `catBreed` and `autostart` are left to the caller:
// they need the pet catalogue and the system's start entry.
void patch_app_settings(AppSettings& s, const json::Value& patch);

// The one rule for reading settings.json, shared by every reader: a missing file
// gives the default record; a file that cannot be read whole (unreadable, not
// UTF-8, damaged, a required key missing or of the wrong type) does not load.
// What happens to such a file depends on who reads it:
// - Readers that may write repair it (read_settings): the desktop at start and on
//   reload, and the MCP tools that save settings (through modify_settings_file).
//   The file is kept aside as settings.json.broken-<unix time> under the file
//   lock, said once on the standard error stream, and replaced by the record
//   `in_force` gives (the defaults, or the running program's live record), so
//   every reader afterwards reads one record.
// - Readers that only read leave it as it is (read_settings_without_repair): the
//   --hook forwarder, the --mcp mode's check of mcpEnabled before each call and
//   the port its events go to, and the MCP tools that only read. They use the
//   defaults for themselves and say so once on the standard error stream; the
//   running program, or the next writer, repairs the file with the settings in
//   force. Repairing with the defaults here would put them over the running
//   pet's settings (its port among them) before its watcher sees the damage.
// Never fails.
struct SettingsRead {
  AppSettings record;
  std::optional<std::string> kept_aside;  // where a damaged file went
  std::string problem;                    // why it could not be read
};
SettingsRead read_settings(const std::function<AppSettings()>& in_force);

// read_settings with the defaults in force.
AppSettings load_settings();

// The record settings.json holds, or the defaults when it does not load; the file
// is never changed.
AppSettings read_settings_without_repair();

// The pet's message about the last settings file this process kept aside, once:
// none when there was none or it has been taken.
std::optional<std::string> take_kept_aside_notice();

// The pet's message about a data file (settings.json, cats.json) that cannot be
// read: its name, why, and what became of it (`kept_aside_outcome` once it was
// moved aside).
std::string unreadable_file_notice(std::string_view name, std::string_view problem, std::string_view outcome);
std::string kept_aside_outcome(std::string_view kept_as);

// Writes settings.json whole (temporary sibling, then rename) under the file lock.
// A file that exists but cannot be read or does not load is first moved aside as
// settings.json.broken-<unix time>, so a damaged file is never silently lost;
// when that fails, nothing is written and the error is returned.
Status save_settings(const AppSettings& s);
void save_settings_quietly(const AppSettings& s);

// Whether settings.json with this stamp is the file as this process's last save
// left it (a watcher need not read its own writes back).
bool is_own_settings_write(const std::optional<platform::FileStamp>& stamp);

// Read-modify-write of the file for writers that work on the file rather than on
// the live record (the MCP tools, possibly in another process): loads, lets `change`
// edit the record, saves when `change` returns true, all under the file lock, so two
// such writers never lose each other's change. Returns the record as `change` left
// it, or the save error.
Result<AppSettings> modify_settings_file(const std::function<bool(AppSettings&)>& change);

// Number of settings saves this process has started (the temporary-file counter).
std::uint64_t settings_save_counter();

// Broadcasts the whole record as "mewrix-settings".
Status emit_settings(platform::Shell& shell, AppSettings s);

// Locale helpers the sanitiser needs: map any locale text to one of the five
// locales, and resolve the "auto" language from the system.
std::string normalize_locale(std::string_view text);
std::string resolve_locale(std::string_view language);

}  // namespace mewrix::state
