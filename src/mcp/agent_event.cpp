#include "mcp/agent_event.h"

#include <chrono>

#include "util/utf8.h"

namespace mewrix::mcp {

namespace {

bool is_non_negative_integer(const json::Value& v) {
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

std::uint64_t as_u64(const json::Value& v) {
  return v.is_number_unsigned() ? v.get<std::uint64_t>() : static_cast<std::uint64_t>(v.get<std::int64_t>());
}

const json::Value* member(const json::Value& p, const char* key) {
  if (!p.is_object()) return nullptr;
  auto it = p.find(key);
  return it == p.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const json::Value& p, const char* key) {
  const json::Value* v = member(p, key);
  if (v && v->is_string()) return v->get<std::string>();
  return std::nullopt;
}

// The first of `keys` that is present: its text, or "" when it is not a string.
// None when no key is present.
std::optional<std::string> first_present(const json::Value& p, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    if (const json::Value* v = member(p, k)) return v->is_string() ? v->get<std::string>() : std::string();
  }
  return std::nullopt;
}

std::string normalize_word(std::string_view s) { return utf8::ascii_lower(utf8::trim(s)); }

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

template <std::size_t N>
bool one_of(const std::string& w, const char* const (&words)[N]) {
  for (const char* x : words)
    if (w == x) return true;
  return false;
}

std::optional<std::string> lookup_action(const std::string& w) {
  static const char* const happy[] = {"happy", "cheer", "smile", "celebrate"};
  static const char* const pet[] = {"pet", "pat", "purr"};
  static const char* const angry[] = {"angry", "mad", "huff", "cross", "grumpy"};
  static const char* const curious[] = {"curious", "look", "alert"};
  static const char* const sleep[] = {"sleep", "nap", "zzz"};
  static const char* const wake[] = {"wake", "wakeup"};
  static const char* const tail[] = {"tail_pat", "tail", "slap"};
  if (one_of(w, happy)) return "happy";
  if (one_of(w, pet)) return "pet";
  if (one_of(w, angry)) return "angry";
  if (one_of(w, curious)) return "curious";
  if (one_of(w, sleep)) return "sleep";
  if (one_of(w, wake)) return "wake";
  if (one_of(w, tail)) return "tail_pat";
  return std::nullopt;
}

struct StatusDefaults {
  const char* status;
  const char* text;  // nullptr: none
  std::uint64_t ttl;
  bool auto_type;
  bool sound;
};

std::optional<StatusDefaults> lookup_status(const std::string& w) {
  static const char* const working[] = {"working", "running", "busy", "tool", "coding", "typing"};
  static const char* const thinking[] = {"thinking", "planning", "reasoning", "prompt"};
  static const char* const waiting[] = {"waiting", "confirm", "input", "approval", "permission", "waiting_approval"};
  static const char* const done[] = {"done", "stop", "success", "complete", "completed", "finished"};
  static const char* const error[] = {"error", "fail", "failed", "failure"};
  static const char* const idle[] = {"idle", "off", "clear", "reset", "cancel", "canceled", "cancelled"};
  if (one_of(w, working)) return StatusDefaults{"working", "写代码中…", 45000, true, false};
  if (one_of(w, thinking)) return StatusDefaults{"thinking", "思考中…", 35000, false, false};
  if (one_of(w, waiting)) return StatusDefaults{"waiting", "等你确认操作", 90000, false, true};
  if (one_of(w, done)) return StatusDefaults{"done", "任务完成！", 6500, false, true};
  if (one_of(w, error)) return StatusDefaults{"error", "任务出错了", 8500, false, true};
  if (one_of(w, idle)) return StatusDefaults{"idle", nullptr, 1500, false, false};
  return std::nullopt;
}

std::string detect_source(const json::Value& payload) {
  std::string path = utf8::ascii_lower(first_present(payload, {"transcriptPath", "transcript_path"}).value_or(""));
  const bool obj = payload.is_object();
  auto type = string_member(payload, "type");
  if (contains(path, "doubao")) return "豆包工作版";
  if (contains(path, "workbuddy") || contains(path, "codebuddy")) return "WorkBuddy";
  if (contains(path, "deepseek") || contains(path, "/.dsh/") || contains(path, "\\.dsh\\")) return "DeepSeek";
  if (contains(path, "codex") || (type && *type == "agent-turn-complete")) return "Codex";
  if (contains(path, "qwen")) return "千问";
  if (contains(path, "antigravity") || (obj && payload.contains("hookEventName"))) return "Antigravity";
  if (contains(path, "cursor")) return "Cursor";
  if (contains(path, "claude") || (obj && payload.contains("hook_event_name"))) return "Claude";
  return "AI";
}

AgentCompanionEvent status_event(std::uint64_t ts, const std::string& source, const char* status) {
  AgentCompanionEvent e;
  e.kind = "status";
  e.status = status;
  e.source = source;
  e.ts = ts;
  return e;
}

std::optional<std::string> given_or(const std::optional<std::string>& given, const char* fallback) {
  if (given) return given;
  return std::string(fallback);
}

}  // namespace

std::string write_agent_event_json(const AgentCompanionEvent& e) {
  json::Ordered o = json::Ordered::object();
  o["kind"] = e.kind;
  if (e.status) o["status"] = *e.status;
  if (e.action) o["action"] = *e.action;
  if (e.source) o["source"] = *e.source;
  if (e.text) o["text"] = *e.text;
  if (e.tool) o["tool"] = *e.tool;
  if (e.autoType) o["autoType"] = *e.autoType;
  if (e.sound) o["sound"] = *e.sound;
  if (e.ttlMs) o["ttlMs"] = *e.ttlMs;
  o["ts"] = e.ts;
  return json::dump(o);
}

Result<json::Value> agent_event_to_value(const AgentCompanionEvent& e) {
  json::Value v = json::Value::object();
  v["kind"] = e.kind;
  if (e.status) v["status"] = *e.status;
  if (e.action) v["action"] = *e.action;
  if (e.source) v["source"] = *e.source;
  if (e.text) v["text"] = *e.text;
  if (e.tool) v["tool"] = *e.tool;
  if (e.autoType) v["autoType"] = *e.autoType;
  if (e.sound) v["sound"] = *e.sound;
  if (e.ttlMs) v["ttlMs"] = *e.ttlMs;
  v["ts"] = e.ts;
  return v;
}

Result<AgentCompanionEvent> parse_agent_event(const json::Value& v) {
  static const char* const kFields[] = {"kind", "status",   "action", "source", "text",
                                        "tool", "autoType", "sound",  "ttlMs",  "ts"};
  AgentCompanionEvent e;
  bool have_kind = false;
  // Reads field `i` from `x`; false on a value of the wrong type.
  auto read_field = [&](int i, const json::Value& x) -> bool {
    std::optional<std::string>* strings[] = {nullptr, &e.status, &e.action, &e.source, &e.text, &e.tool};
    if (i == 0) {
      if (!x.is_string()) return false;
      e.kind = x.get<std::string>();
      have_kind = true;
      return true;
    }
    if (i <= 5) {
      if (x.is_null()) return true;
      if (!x.is_string()) return false;
      *strings[i] = x.get<std::string>();
      return true;
    }
    if (i == 6 || i == 7) {
      if (x.is_null()) return true;
      if (!x.is_boolean()) return false;
      (i == 6 ? e.autoType : e.sound) = x.get<bool>();
      return true;
    }
    if (i == 8) {
      if (x.is_null()) return true;
      if (!is_non_negative_integer(x)) return false;
      e.ttlMs = as_u64(x);
      return true;
    }
    if (!is_non_negative_integer(x)) return false;
    e.ts = as_u64(x);
    return true;
  };
  if (v.is_object()) {
    for (int i = 0; i < 10; ++i) {
      auto it = v.find(kFields[i]);
      if (it != v.end() && !read_field(i, *it))
        return make_error(std::string("invalid type for field `") + kFields[i] + "`");
    }
  } else if (v.is_array()) {
    if (v.size() > 10)
      return make_error("invalid length " + std::to_string(v.size()) + ", expected at most 10 elements");
    for (std::size_t i = 0; i < v.size(); ++i)
      if (!read_field(static_cast<int>(i), v[i]))
        return make_error(std::string("invalid type for field `") + kFields[i] + "`");
  } else {
    return make_error(json::type_error(v, "struct AgentCompanionEvent"));
  }
  if (!have_kind) return make_error("missing field `kind`");
  return e;
}

std::uint64_t millis_since_epoch(std::int64_t unix_ms) { return unix_ms < 0 ? 0 : static_cast<std::uint64_t>(unix_ms); }

std::uint64_t now_millis() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  return millis_since_epoch(static_cast<std::int64_t>(ms));
}

std::optional<std::string> clamp_display_text(std::string_view text, std::size_t limit) {
  std::string joined;
  std::string piece;
  std::size_t i = 0;
  auto flush = [&] {
    if (piece.empty()) return;
    if (!joined.empty()) joined += ' ';
    joined += piece;
    piece.clear();
  };
  while (i < text.size()) {
    std::size_t start = i;
    char32_t c = utf8::next(text, i);
    if (utf8::is_whitespace(c)) flush();
    else piece.append(text.substr(start, i - start));
  }
  flush();
  if (joined.empty()) return std::nullopt;
  if (utf8::char_count(joined) <= limit) return joined;
  std::string cut(utf8::take_chars(joined, limit - 1));
  cut += "…";
  return cut;
}

std::string tool_activity_text(std::string_view tool_name) {
  std::string n = normalize_word(tool_name);
  if (n.empty()) return "处理任务中…";
  auto any = [&](std::initializer_list<const char*> words) {
    for (const char* w : words)
      if (contains(n, w)) return true;
    return false;
  };
  if (any({"edit", "write", "patch", "replace", "notebook"})) return "写代码中…";
  if (any({"command", "bash", "shell", "exec", "terminal"})) return "运行命令中…";
  if (any({"browser", "web", "fetch"})) return "查阅资料中…";
  if (any({"read", "grep", "search", "find", "list", "glob", "view"})) return "阅读代码中…";
  if (any({"subagent", "agent", "task"})) return "协作处理中…";
  return "调用工具中…";
}

std::optional<AgentCompanionEvent> build_agent_event(const json::Value& payload,
                                                     const std::optional<std::string>& source_override,
                                                     const std::optional<std::string>& status_override,
                                                     const std::optional<std::string>& text_override) {
  const std::uint64_t ts = now_millis();
  const bool obj = payload.is_object();

  // Source.
  std::optional<std::string> source;
  if (source_override) source = clamp_display_text(*source_override, 24);
  if (!source) {
    if (auto s = string_member(payload, "source")) source = clamp_display_text(*s, 24);
  }
  if (!source) source = detect_source(payload);

  // Text, sound, autoType, ttl as given.
  std::optional<std::string> given_text;
  if (text_override) {
    given_text = clamp_display_text(*text_override, 72);
  } else if (auto t = string_member(payload, "text")) {
    given_text = clamp_display_text(*t, 72);
  } else if (auto m = string_member(payload, "message")) {
    given_text = clamp_display_text(*m, 72);
  }
  std::optional<bool> given_sound, given_auto;
  std::optional<std::uint64_t> given_ttl;
  if (obj) {
    if (const json::Value* v = member(payload, "sound"); v && v->is_boolean()) given_sound = v->get<bool>();
    if (const json::Value* v = member(payload, "autoType"); v && v->is_boolean()) given_auto = v->get<bool>();
    if (const json::Value* v = member(payload, "ttlMs"); v && is_non_negative_integer(*v))
      given_ttl = std::clamp<std::uint64_t>(as_u64(*v), 1000, 300000);
  }

  // Action.
  if (auto a = string_member(payload, "action")) {
    if (auto action = lookup_action(normalize_word(*a))) {
      AgentCompanionEvent e;
      e.kind = "action";
      e.action = *action;
      e.source = source;
      e.text = given_text;
      e.ttlMs = given_ttl.value_or(5000);
      e.autoType = false;
      e.sound = given_sound;
      e.ts = ts;
      return e;
    }
  }

  // Status word.
  std::optional<std::string> status_word = status_override;
  if (!status_word) status_word = string_member(payload, "status");
  if (status_word) {
    if (auto d = lookup_status(normalize_word(*status_word))) {
      AgentCompanionEvent e = status_event(ts, *source, d->status);
      e.text = given_text;
      if (!e.text && d->text) e.text = d->text;
      if (auto t = string_member(payload, "tool")) e.tool = clamp_display_text(*t, 36);
      e.ttlMs = given_ttl.value_or(d->ttl);
      e.autoType = given_auto.value_or(d->auto_type);
      e.sound = given_sound.value_or(d->sound);
      return e;
    }
  }

  // Hook events.
  if (obj) {
    auto type = string_member(payload, "type");
    if (type && utf8::ascii_lower(*type) == "agent-turn-complete") {
      AgentCompanionEvent e = status_event(ts, *source, "done");
      e.text = given_or(given_text, "任务完成！");
      e.ttlMs = given_ttl.value_or(6500);
      e.autoType = false;
      e.sound = given_sound.value_or(true);
      return e;
    }
    const json::Value* name_value = nullptr;
    for (const char* k : {"hookEventName", "hook_event_name", "event"}) {
      if ((name_value = member(payload, k))) break;
    }
    if (name_value && name_value->is_string() && !name_value->get<std::string>().empty()) {
      const std::string name = normalize_word(name_value->get<std::string>());
      std::optional<std::string> tool_name;
      if (const json::Value* call = member(payload, "toolCall"); call && call->is_object() && call->contains("name"))
        tool_name = (*call)["name"].is_string() ? (*call)["name"].get<std::string>() : std::string();
      if (!tool_name) tool_name = first_present(payload, {"tool_name", "toolName"});
      const std::string tool_text = tool_name.value_or("");
      std::optional<std::string> tool = clamp_display_text(tool_text, 36);
      const bool has_error = !utf8::trim(string_member(payload, "error").value_or("")).empty();
      const std::string reason = utf8::ascii_lower(
          utf8::trim(first_present(payload, {"terminationReason", "termination_reason"}).value_or("")));

      auto make = [&](const char* status, std::optional<std::string> text, std::uint64_t ttl,
                      std::optional<std::string> tl, bool auto_type, bool sound) {
        AgentCompanionEvent e = status_event(ts, *source, status);
        e.text = std::move(text);
        e.ttlMs = ttl;
        e.tool = std::move(tl);
        e.autoType = auto_type;
        e.sound = sound;
        return e;
      };
      static const char* const tool_events[] = {"pretooluse",    "posttooluse",    "afterfileedit",
                                                "subagentstart", "postinvocation", "beforeshellexecution"};
      static const char* const prompt_events[] = {"userpromptsubmit", "beforesubmitprompt", "preinvocation"};
      if (name == "stop" || name == "subagentstop") {
        if (reason == "user_canceled") return make("idle", std::nullopt, 1000, std::nullopt, false, false);
        if (reason == "error" || has_error)
          return make("error", given_or(given_text, "任务出错了"), given_ttl.value_or(9000), std::nullopt, false,
                      given_sound.value_or(true));
        return make("done", given_or(given_text, "任务完成！"), given_ttl.value_or(6500), std::nullopt, false,
                    given_sound.value_or(true));
      }
      if (name == "sessionend" || name == "session_end")
        return make("idle", std::nullopt, 1000, std::nullopt, false, false);
      if (name == "sessionstart" || name == "session_start")
        return make("idle", given_or(given_text, "已连接，待命中"), given_ttl.value_or(3200), std::nullopt, false,
                    false);
      if (name == "notification" || name == "permissionrequest")
        return make("waiting", given_or(given_text, "等你确认操作"), given_ttl.value_or(90000), tool, false,
                    given_sound.value_or(true));
      if (one_of(name, prompt_events))
        return make("working", given_or(given_text, "思考写代码中…"), given_ttl.value_or(45000), std::nullopt,
                    given_auto.value_or(true), false);
      if (name == "posttoolusefailure")
        return make("error", given_or(given_text, "工具执行失败"), given_ttl.value_or(8500), tool, false,
                    given_sound.value_or(true));
      if (one_of(name, tool_events)) {
        if (has_error)
          return make("error", given_or(given_text, "工具执行出错"), given_ttl.value_or(8000), tool, false,
                      given_sound.value_or(true));
        return make("working", given_text ? given_text : std::optional<std::string>(tool_activity_text(tool_text)),
                    given_ttl.value_or(45000), tool, given_auto.value_or(true), false);
      }
      return std::nullopt;  // an event name outside the table shows nothing
    }
  }

  // Bubble.
  if (!given_text) return std::nullopt;
  AgentCompanionEvent e;
  e.kind = "bubble";
  e.text = given_text;
  e.source = source;
  e.ttlMs = given_ttl.value_or(5000);
  e.autoType = false;
  e.sound = given_sound.value_or(false);
  e.ts = ts;
  return e;
}

std::string emit_agent_event(platform::Shell& shell, AgentCompanionEvent e) {
  std::string text = write_agent_event_json(e);
  (void)shell.emit("mewrix-agent-event", text);
  return text;
}

std::optional<AgentCompanionEvent> emit_built_agent_event(platform::Shell& shell,
                                                          std::optional<AgentCompanionEvent> e) {
  if (e) emit_agent_event(shell, *e);
  return e;
}

}  // namespace mewrix::mcp
