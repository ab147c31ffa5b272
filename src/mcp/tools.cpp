// The ten MCP tools. They work on settings.json and cats.json, not on the running
// program's memory; every read-modify-write of a file happens under that file's
// lock, so overlapping calls (other connections, the windowless MCP process, the
// menu) never lose each other's change.
#include <cmath>
#include <filesystem>

#include "cats/cats.h"
#include "state/paths.h"
#include "state/settings.h"
#include "mcp/mcp.h"
#include "mcp/tools_support.h"
#include "util/fs.h"

namespace mewrix::mcp {

namespace {

using json::Value;

const Value* arg(const Value& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

bool is_non_negative_integer(const Value& v) {
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// Loads the settings, lets `change` edit them and saves them, all under the
// settings file's lock. The saved record, or the save's error text.
template <class Fn>
Result<state::AppSettings> change_settings(Fn&& change) {
  fs::FileLock lock(state::settings_path());
  state::AppSettings s = state::load_settings();
  change(s);
  Status st = state::save_settings(s);
  if (!st) return make_error("Failed to save settings: " + st.error());
  return s;
}

// Makes `id` the active pet unless `activate` is false. Error text when the
// settings could not be saved.
Result<bool> activate_if_asked(const Value& args, const std::string& id) {
  const Value* a = arg(args, "activate");
  if (a && a->is_boolean() && !a->get<bool>()) return false;
  auto saved = change_settings([&](state::AppSettings& s) { s.catBreed = id; });
  if (!saved) return make_error(saved.error());
  return true;
}

void notify(const SettingsChanged& cb) {
  if (cb) cb();
}

Value list_cats() {
  state::AppSettings s = state::load_settings();
  auto all = cats::list_all_cats();
  return Value{{"activeCatId", s.catBreed},
               {"cats", cats::cats_to_json_array(all)},
               {"count", all.size()},
               {"storagePath", cats::cats_file_path().string()}};
}

Value upsert_cat(const Value& args, const SettingsChanged& changed) {
  const Value* cat = arg(args, "cat");
  if (!cat) return tool_error_result("Missing required 'cat' object argument.");
  std::optional<cats::CatSkinConfig> stored;
  const Value* merge = arg(args, "merge");
  if (merge && merge->is_boolean() && merge->get<bool>()) {
    if (!cat->is_object()) return tool_error_result("'cat' must be a JSON object.");
    auto id = cat->find("id");
    if (id == cat->end() || !id->is_string()) return tool_error_result("Missing required 'cat.id' string.");
    if (cats::is_known_cat_id(id->get<std::string>())) {
      auto patched = cats::patch_custom_cat(id->get<std::string>(), *cat);
      if (!patched) return tool_error_result("Failed to save custom cat: " + patched.error());
      stored = std::move(*patched);
    }
  }
  if (!stored) {
    auto read = cats::cat_from_json_value(*cat);
    if (!read) return tool_error_result("Failed to save custom cat: Invalid cat skin JSON: " + read.error());
    auto saved = cats::save_custom_cat(*read);
    if (!saved) return tool_error_result("Failed to save custom cat: " + saved.error());
    stored = std::move(*saved);
  }
  auto activated = activate_if_asked(args, stored->id);
  notify(changed);
  if (!activated) return tool_error_result(activated.error());
  return tool_result_json(
      Value{{"activated", *activated}, {"cat", cats::cat_to_json_value(*stored)}, {"status", "saved"}});
}

Value patch_cat(const Value& args, const SettingsChanged& changed) {
  const Value* id = arg(args, "id");
  if (!id || !id->is_string()) return tool_error_result("Missing required 'id' string argument.");
  const Value* patch = arg(args, "patch");
  if (!patch || !patch->is_object()) return tool_error_result("Missing required 'patch' object argument.");
  auto patched = cats::patch_custom_cat(id->get<std::string>(), *patch);
  if (!patched) return tool_error_result("Failed to patch cat: " + patched.error());
  auto activated = activate_if_asked(args, patched->id);
  notify(changed);
  if (!activated) return tool_error_result(activated.error());
  return tool_result_json(
      Value{{"activated", *activated}, {"cat", cats::cat_to_json_value(*patched)}, {"status", "patched"}});
}

Value switch_cat(const Value& args, const SettingsChanged& changed) {
  const Value* id = arg(args, "id");
  if (!id || !id->is_string()) return tool_error_result("Missing required 'id' string argument.");
  const std::string norm = cats::normalize_cat_id(id->get<std::string>());
  if (!cats::is_known_cat_id(norm)) {
    std::string list = "[";
    bool first = true;
    for (const auto& known : cats::collect_cat_ids(cats::list_all_cats())) {
      if (!first) list += ", ";
      first = false;
      list += "\"" + known + "\"";
    }
    list += "]";
    return tool_error_result("Cat '" + norm + "' not found. Available IDs: " + list);
  }
  auto saved = change_settings([&](state::AppSettings& s) { s.catBreed = norm; });
  if (!saved) return tool_error_result(saved.error());
  notify(changed);
  return tool_result_json(Value{{"activeCatId", norm}, {"status", "switched"}});
}

Value delete_cat(const Value& args, const SettingsChanged& changed) {
  const Value* id = arg(args, "id");
  if (!id || !id->is_string()) return tool_error_result("Missing required 'id' string argument.");
  const std::string norm = cats::normalize_cat_id(id->get<std::string>());
  auto removed = cats::delete_custom_cat(norm);
  if (!removed) return tool_error_result("Failed to delete cat: " + removed.error());
  if (!*removed) return tool_error_result("No custom cat entry found for '" + norm + "'.");
  Status st;
  {
    fs::FileLock lock(state::settings_path());
    state::AppSettings s = state::load_settings();
    if (s.catBreed == norm && !cats::is_known_cat_id(norm)) {
      s.catBreed = "black";
      st = state::save_settings(s);
    }
  }
  notify(changed);
  if (!st) return tool_error_result("Failed to save settings: " + st.error());
  return tool_result_json(Value{{"id", norm}, {"status", "deleted"}});
}

Value get_settings() { return tool_result_json(state::app_settings_to_value(state::load_settings())); }

Value update_settings(const Value& args, const SettingsChanged& changed) {
  std::optional<std::string> unknown_breed;
  auto saved = [&]() -> Result<state::AppSettings> {
    fs::FileLock lock(state::settings_path());
    state::AppSettings s = state::load_settings();
    if (args.is_object()) {
      auto str = [&](const char* k) -> const Value* {
        const Value* v = arg(args, k);
        return v && v->is_string() ? v : nullptr;
      };
      auto boolean = [&](const char* k) -> std::optional<bool> {
        const Value* v = arg(args, k);
        if (v && v->is_boolean()) return v->get<bool>();
        return std::nullopt;
      };
      auto number = [&](const char* k) -> std::optional<double> {
        const Value* v = arg(args, k);
        if (v && v->is_number()) return v->get<double>();
        return std::nullopt;
      };
      if (const Value* v = str("catBreed")) {
        std::string id = cats::normalize_cat_id(v->get<std::string>());
        if (!cats::is_known_cat_id(id)) {
          unknown_breed = id;
          return s;  // nothing is saved
        }
        s.catBreed = id;
      }
      if (auto v = number("scale")) s.scale = std::clamp(*v, 0.2, 1.5);
      if (auto v = number("opacity")) {
        double o = *v;
        if (!std::isfinite(o)) {
          o = 1.0;
        } else {
          if (o >= 10.0 && o <= 100.0) o /= 100.0;
          o = std::clamp(o, 0.2, 1.0);
        }
        s.opacity = o;
      }
      if (const Value* v = str("renderMode")) s.renderMode = state::sanitize_render_mode(v->get<std::string>());
      if (const Value* v = str("collarColor")) s.collarColor = state::sanitize_collar_color(v->get<std::string>());
      if (const Value* v = str("headphoneMode")) s.headphoneMode = state::sanitize_headphone_mode(v->get<std::string>());
      if (const Value* v = str("keyboardLayout")) s.keyboardLayout = state::sanitize_keyboard_layout(v->get<std::string>());
      if (const Value* v = str("keyboardOrientation"))
        s.keyboardOrientation = state::sanitize_keyboard_orientation(v->get<std::string>());
      if (const Value* v = str("tailKeyMode")) s.tailKeyMode = state::sanitize_tail_key_mode(v->get<std::string>());
      if (const Value* v = arg(args, "tailKeyIds"); v && v->is_array())
        s.tailKeyIds = state::sanitize_tail_key_ids(state::collect_string_array(*v));
      if (auto v = boolean("showKeyBubbles")) s.showKeyBubbles = *v;
      if (auto v = boolean("soundEnabled")) s.soundEnabled = *v;
      if (auto v = boolean("typingSoundEnabled")) s.typingSoundEnabled = *v;
      if (auto v = boolean("alwaysOnTop")) s.alwaysOnTop = *v;
      if (auto v = boolean("clickThroughLocked")) s.clickThroughLocked = *v;
      if (auto v = boolean("privacyPasswordGuard")) s.privacyPasswordGuard = *v;
      if (const Value* v = arg(args, "fpsCap"); v && is_non_negative_integer(*v)) {
        auto cap = static_cast<std::uint16_t>(v->get<std::uint64_t>() % 65536);
        s.fpsCap = (cap == 30 || cap == 60) ? cap : 0;
      }
      if (const Value* v = str("language")) s.language = state::sanitize_language(v->get<std::string>());
      if (auto v = boolean("obsEnabled")) {
        s.obsEnabled = *v;
        if (!*v) s.obsHidePet = false;
      }
      if (const Value* v = arg(args, "obsPort"); v && is_non_negative_integer(*v)) {
        std::uint64_t p = v->get<std::uint64_t>();
        if (p >= 1024 && p <= 65535) s.obsPort = static_cast<std::uint16_t>(p);
      }
      if (auto v = boolean("obsHidePet")) s.obsHidePet = s.obsEnabled && *v;
      if (auto v = boolean("liveCaptureEnabled")) {
        s.liveCaptureEnabled = *v;
        if (!*v) s.liveHidePet = false;
      }
      if (const Value* v = str("liveChromaColor"))
        s.liveChromaColor = state::sanitize_live_chroma_color(v->get<std::string>());
      if (auto v = boolean("liveHidePet")) s.liveHidePet = s.liveCaptureEnabled && *v;
      if (auto v = boolean("autostart")) {
        if (autostart_handler()(*v)) s.autostart = *v;
      }
    }
    Status st = state::save_settings(s);
    if (!st) return make_error("Failed to save settings: " + st.error());
    return s;
  }();
  if (unknown_breed) return tool_error_result("Unknown catBreed '" + *unknown_breed + "'.");
  if (!saved) return tool_error_result(saved.error());
  notify(changed);
  return tool_result_json(state::app_settings_to_value(*saved));
}

Value agent_tool(const Value& args, const AgentEventSink& sink, const char* invalid_message) {
  std::optional<std::string> source = std::string("MCP");
  if (const Value* s = arg(args, "source"); s && s->is_string()) source.reset();
  auto event = build_agent_event(args, source, std::nullopt, std::nullopt);
  if (!event) return tool_error_result(invalid_message);
  if (sink) sink(*event);
  auto value = agent_event_to_value(*event);
  return tool_result_json(Value{{"event", value ? *value : Value()}, {"status", "dispatched"}});
}

}  // namespace

std::function<Status(bool)>& autostart_handler() {
  static std::function<Status(bool)> handler = [](bool) -> Status {
    return make_error("start with the system is not available");
  };
  return handler;
}

json::Value tool_result_json(const json::Value& value) {
  return Value{{"content", Value::array({Value{{"text", json::dump_pretty(value)}, {"type", "text"}}})},
               {"isError", false}};
}

json::Value tool_error_result(const std::string& message) {
  return Value{{"content", Value::array({Value{{"text", message}, {"type", "text"}}})}, {"isError", true}};
}

json::Value call_mcp_tool(const std::string& name, const json::Value& arguments,
                          const SettingsChanged& on_settings_changed, const AgentEventSink& on_agent_event) {
  if (name == "list_cats") return tool_result_json(list_cats());
  if (name == "get_cat_schema") return tool_result_json(cats::cat_schema_document());
  if (name == "upsert_cat") return upsert_cat(arguments, on_settings_changed);
  if (name == "patch_cat") return patch_cat(arguments, on_settings_changed);
  if (name == "switch_cat") return switch_cat(arguments, on_settings_changed);
  if (name == "delete_cat") return delete_cat(arguments, on_settings_changed);
  if (name == "get_settings") return get_settings();
  if (name == "update_settings") return update_settings(arguments, on_settings_changed);
  if (name == "set_agent_status")
    return agent_tool(arguments, on_agent_event,
                      "Invalid 'status'. Expected one of: working, thinking, waiting, done, error, idle.");
  if (name == "trigger_action")
    return agent_tool(arguments, on_agent_event,
                      "Invalid 'action'. Expected one of: happy, pet, angry, curious, sleep, wake, tail_pat.");
  return tool_error_result("Unknown tool: " + name);
}

}  // namespace mewrix::mcp
