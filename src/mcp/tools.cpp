// The ten MCP tools. They work on settings.json and cats.json, not on the running
// program's memory; every read-modify-write of a file happens under that file's
// lock, so overlapping calls (other connections, the windowless MCP process, the
// menu) never lose each other's change.
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <mutex>
#include <optional>

#include "cats/cats.h"
#include "mcp/mcp.h"
#include "state/paths.h"
#include "state/settings.h"

namespace mewrix::mcp {

namespace {

using json::Value;

const Value* arg(const Value& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// Loads the settings, lets `change` edit them and saves them when it returns true,
// all under the settings file's lock. The record, or the save's error text.
Result<state::AppSettings> change_settings(const std::function<bool(state::AppSettings&)>& change) {
  auto saved = state::modify_settings_file(change);
  if (!saved) return make_error("Failed to save settings: " + saved.error());
  return saved;
}

// Makes `id` the active pet unless `activate` is false. Error text when the
// settings could not be saved.
Result<bool> activate_if_asked(const Value& args, const std::string& id) {
  const Value* a = arg(args, "activate");
  if (a && a->is_boolean() && !a->get<bool>()) return false;
  auto saved = change_settings([&](state::AppSettings& s) {
    s.catBreed = id;
    return true;
  });
  if (!saved) return make_error(saved.error());
  return true;
}

void notify(const SettingsChanged& cb) {
  if (cb) cb();
}

// What a client is told of a cats.json that cannot be read, so that it knows why
// its pets are missing and where a write put the damaged file.
std::string unreadable_text(const cats::Unreadable& u) {
  if (u.kept_aside)
    return "cats.json could not be read (" + u.problem + "); it was kept aside as " + *u.kept_aside +
           " and a new cats.json was started.";
  return "cats.json cannot be read (" + u.problem +
         "), so its custom pets are not listed; the next upsert_cat or patch_cat keeps it aside as "
         "cats.json.broken-<unix time> and starts a new file.";
}

// A tool's result with the warning about an unreadable cats.json, when there was one.
Value with_warning(Value result, const std::optional<cats::Unreadable>& unreadable) {
  if (unreadable) result["warning"] = unreadable_text(*unreadable);
  return result;
}

std::string with_warning(std::string error, const std::optional<cats::Unreadable>& unreadable) {
  if (unreadable) error += " " + unreadable_text(*unreadable);
  return error;
}

Value list_cats() {
  state::AppSettings s = state::read_settings_without_repair();
  std::optional<cats::Unreadable> unreadable;
  auto all = cats::list_all_cats(&unreadable);
  return with_warning(Value{{"activeCatId", s.catBreed},
                            {"cats", cats::cats_to_json_array(all)},
                            {"count", all.size()},
                            {"storagePath", cats::cats_file_path().string()}},
                      unreadable);
}

Value upsert_cat(const Value& args, const SettingsChanged& changed) {
  const Value* cat = arg(args, "cat");
  if (!cat) return tool_error_result("Missing required 'cat' object argument.");
  std::optional<cats::CatSkinConfig> stored;
  std::optional<cats::Unreadable> unreadable;
  const Value* merge = arg(args, "merge");
  if (merge && merge->is_boolean() && merge->get<bool>()) {
    if (!cat->is_object()) return tool_error_result("'cat' must be a JSON object.");
    auto id = cat->find("id");
    if (id == cat->end() || !id->is_string()) return tool_error_result("Missing required 'cat.id' string.");
    if (cats::is_known_cat_id(id->get<std::string>())) {
      auto patched = cats::patch_custom_cat(id->get<std::string>(), *cat, &unreadable);
      if (!patched) return tool_error_result(with_warning("Failed to save custom cat: " + patched.error(), unreadable));
      stored = std::move(*patched);
    }
  }
  if (!stored) {
    auto read = cats::cat_from_json_value(*cat);
    if (!read) return tool_error_result("Failed to save custom cat: Invalid cat skin JSON: " + read.error());
    auto saved = cats::save_custom_cat(*read, &unreadable);
    if (!saved) return tool_error_result(with_warning("Failed to save custom cat: " + saved.error(), unreadable));
    stored = std::move(*saved);
  }
  auto activated = activate_if_asked(args, stored->id);
  notify(changed);
  if (!activated) return tool_error_result(activated.error());
  return tool_result_json(with_warning(
      Value{{"activated", *activated}, {"cat", cats::cat_to_json_value(*stored)}, {"status", "saved"}}, unreadable));
}

Value patch_cat(const Value& args, const SettingsChanged& changed) {
  const Value* id = arg(args, "id");
  if (!id || !id->is_string()) return tool_error_result("Missing required 'id' string argument.");
  const Value* patch = arg(args, "patch");
  if (!patch || !patch->is_object()) return tool_error_result("Missing required 'patch' object argument.");
  std::optional<cats::Unreadable> unreadable;
  auto patched = cats::patch_custom_cat(id->get<std::string>(), *patch, &unreadable);
  if (!patched) return tool_error_result(with_warning("Failed to patch cat: " + patched.error(), unreadable));
  auto activated = activate_if_asked(args, patched->id);
  notify(changed);
  if (!activated) return tool_error_result(activated.error());
  return tool_result_json(with_warning(
      Value{{"activated", *activated}, {"cat", cats::cat_to_json_value(*patched)}, {"status", "patched"}}, unreadable));
}

Value switch_cat(const Value& args, const SettingsChanged& changed) {
  const Value* id = arg(args, "id");
  if (!id || !id->is_string()) return tool_error_result("Missing required 'id' string argument.");
  const std::string norm = cats::normalize_cat_id(id->get<std::string>());
  if (!cats::is_known_cat_id(norm)) {
    std::optional<cats::Unreadable> unreadable;
    std::string list = "[";
    bool first = true;
    for (const auto& known : cats::collect_cat_ids(cats::list_all_cats(&unreadable))) {
      if (!first) list += ", ";
      first = false;
      list += "\"" + known + "\"";
    }
    list += "]";
    return tool_error_result(with_warning("Cat '" + norm + "' not found. Available IDs: " + list, unreadable));
  }
  auto saved = change_settings([&](state::AppSettings& s) {
    s.catBreed = norm;
    return true;
  });
  if (!saved) return tool_error_result(saved.error());
  notify(changed);
  return tool_result_json(Value{{"activeCatId", norm}, {"status", "switched"}});
}

Value delete_cat(const Value& args, const SettingsChanged& changed) {
  const Value* id = arg(args, "id");
  if (!id || !id->is_string()) return tool_error_result("Missing required 'id' string argument.");
  const std::string norm = cats::normalize_cat_id(id->get<std::string>());
  std::optional<cats::Unreadable> unreadable;
  auto removed = cats::delete_custom_cat(norm, &unreadable);
  if (!removed) return tool_error_result(with_warning("Failed to delete cat: " + removed.error(), unreadable));
  if (!*removed) return tool_error_result(with_warning("No custom cat entry found for '" + norm + "'.", unreadable));
  auto saved = change_settings([&](state::AppSettings& s) {
    if (s.catBreed != norm || cats::is_known_cat_id(norm)) return false;
    s.catBreed = state::default_app_settings().catBreed;
    return true;
  });
  notify(changed);
  if (!saved) return tool_error_result(saved.error());
  return tool_result_json(Value{{"id", norm}, {"status", "deleted"}});
}

// What tells one settings file from another: a save renames a new file into
// place, an edit in place moves the change time, and this process's own saves
// are counted.
struct SettingsStamp {
  std::string path;
  dev_t dev;
  ino_t ino;
  off_t size;
  timespec mtime, ctime;
  std::uint64_t saves;
  bool operator==(const SettingsStamp& o) const {
    return path == o.path && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec &&
           saves == o.saves;
  }
};

std::optional<SettingsStamp> settings_stamp() {
  struct stat st {};
  const std::uint64_t saves = state::settings_save_counter();
  std::string path = state::settings_path().string();
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return SettingsStamp{std::move(path), st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, saves};
}

// A change within the file system's time granularity of the one a stamp saw
// could keep its size and times; a file changed at least a second ago cannot.
bool settled(const SettingsStamp& s) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return s.ctime.tv_sec + 1 < now.tv_sec;
}

// The settings as the file holds them, read again only when the file changed
// since it was last read here (agents ask for them often).
state::AppSettings settings_on_file() {
  static std::mutex mu;
  static std::optional<std::pair<SettingsStamp, state::AppSettings>> last;
  const auto before = settings_stamp();
  if (before && settled(*before)) {
    std::lock_guard<std::mutex> g(mu);
    if (last && last->first == *before) return last->second;
  }
  state::AppSettings s = state::read_settings_without_repair();
  const auto after = settings_stamp();
  if (before && after && *before == *after && settled(*after)) {
    std::lock_guard<std::mutex> g(mu);
    last.emplace(*after, s);
  }
  return s;
}

Value get_settings() { return tool_result_json(state::app_settings_to_value(settings_on_file())); }

Value update_settings(const Value& args, const SettingsChanged& changed, const AutostartSwitch& autostart) {
  std::optional<std::string> unknown_breed;
  auto saved = change_settings([&](state::AppSettings& s) {
    // The pet must exist before anything is saved; the start entry is written
    // last and the setting follows only when that worked.
    if (const Value* v = arg(args, "catBreed"); v && v->is_string()) {
      std::string id = cats::normalize_cat_id(v->get<std::string>());
      if (!cats::is_known_cat_id(id)) {
        unknown_breed = id;
        return false;
      }
      s.catBreed = id;
    }
    state::patch_app_settings(s, args);
    if (const Value* v = arg(args, "autostart"); v && v->is_boolean()) {
      const Status switched =
          autostart ? autostart(v->get<bool>()) : make_error("start with the system is not available");
      if (switched) s.autostart = v->get<bool>();
    }
    return true;
  });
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

json::Value tool_result_json(const json::Value& value) {
  return Value{{"content", Value::array({Value{{"text", json::dump_pretty(value)}, {"type", "text"}}})},
               {"isError", false}};
}

json::Value tool_error_result(const std::string& message) {
  return Value{{"content", Value::array({Value{{"text", message}, {"type", "text"}}})}, {"isError", true}};
}

json::Value call_mcp_tool(const std::string& name, const json::Value& arguments, const ToolContext& context) {
  const SettingsChanged& on_settings_changed = context.on_settings_changed;
  const AgentEventSink& on_agent_event = context.on_agent_event;
  if (name == "list_cats") return tool_result_json(list_cats());
  if (name == "get_cat_schema") return tool_result_json(cats::cat_schema_document());
  if (name == "upsert_cat") return upsert_cat(arguments, on_settings_changed);
  if (name == "patch_cat") return patch_cat(arguments, on_settings_changed);
  if (name == "switch_cat") return switch_cat(arguments, on_settings_changed);
  if (name == "delete_cat") return delete_cat(arguments, on_settings_changed);
  if (name == "get_settings") return get_settings();
  if (name == "update_settings") return update_settings(arguments, on_settings_changed, context.autostart);
  if (name == "set_agent_status")
    return agent_tool(arguments, on_agent_event,
                      "Invalid 'status'. Expected one of: working, thinking, waiting, done, error, idle.");
  if (name == "trigger_action")
    return agent_tool(arguments, on_agent_event,
                      "Invalid 'action'. Expected one of: happy, pet, angry, curious, sleep, wake, tail_pat.");
  return tool_error_result("Unknown tool: " + name);
}

}  // namespace mewrix::mcp
