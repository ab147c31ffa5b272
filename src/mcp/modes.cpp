// The two windowless modes: MCP over standard input and output, and the one-shot
// agent-hook forwarder. Neither opens a window or takes the single-instance lock;
// both always end with exit status 0.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "mcp/mcp.h"
#include "platform/system.h"
#include "state/settings.h"
#include "util/utf8.h"

namespace mewrix::mcp {

namespace {

constexpr const char* kDisabledText =
    "MCP server is disabled in Mewrix settings. Enable 'MCP 扩展' in Mewrix's menu or tray.";
constexpr std::size_t kHookStdinCap = 524288;

// One line of compact JSON, flushed. A reply that cannot be written (the reader
// of standard output went away) is dropped: the calls still queued on standard
// input run all the same, since each may change settings or pets.
void write_line(const json::Value& v) {
  std::string line = json::dump(v);
  line += '\n';
  (void)std::fwrite(line.data(), 1, line.size(), stdout);
  (void)std::fflush(stdout);
  // A failed write leaves the stream in error; later replies try again.
  std::clearerr(stdout);
}

// A line far above any real message: what lies beyond is skipped, not kept.
constexpr std::size_t kStdioLineCap = 4 * 1024 * 1024;

enum class LineRead { ok, end, too_long };

// Reads one line ("\n" dropped, and a "\r" before it). `end` at the end of input,
// on a read error, or on a line that is not UTF-8; `too_long` (the rest of the
// line read and dropped) for a line over the cap.
LineRead read_line(std::string& line) {
  line.clear();
  int c;
  bool any = false;
  bool over = false;
  while ((c = std::getc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.size() < kStdioLineCap) line += static_cast<char>(c);
    else over = true;
  }
  if (!any) return LineRead::end;
  if (c == EOF && std::ferror(stdin)) return LineRead::end;
  if (over) {
    line.clear();
    line.shrink_to_fit();
    return LineRead::too_long;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return utf8::is_valid(line) ? LineRead::ok : LineRead::end;
}

json::Value parse_error_reply(const std::string& message) {
  return json::Value{
      {"error", {{"code", -32700}, {"message", "Parse error: " + message}}}, {"id", nullptr}, {"jsonrpc", "2.0"}};
}

std::optional<std::uint16_t> parse_port(const std::string& s) {
  std::string_view v = s;
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty() || v.size() > 5) return std::nullopt;
  unsigned n = 0;
  for (char ch : v) {
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(ch - '0');
  }
  if (n > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(n);
}

}  // namespace

int run_stdio_mode(AutostartSwitch autostart) {
  const ToolContext tools{[] {}, forward_agent_event_from_stdio, std::move(autostart)};
  platform::ignore_broken_pipes();
  std::string line;
  for (;;) {
    const LineRead read = read_line(line);
    if (read == LineRead::end) break;
    if (read == LineRead::too_long) {
      write_line(parse_error_reply("line longer than " + std::to_string(kStdioLineCap) + " bytes"));
      continue;
    }
    std::string_view text = utf8::trim(line);
    if (text.empty()) continue;
    auto msg = json::parse(text);
    if (!msg) {
      write_line(parse_error_reply(msg.error()));
      continue;
    }
    if (msg->is_object()) {
      auto m = msg->find("method");
      if (m != msg->end() && m->is_string() && m->get_ref<const std::string&>() == "tools/call" &&
          !state::read_settings_without_repair().mcpEnabled) {
        if (auto id = msg->find("id"); id != msg->end())
          write_line(json::Value{{"id", *id}, {"jsonrpc", "2.0"}, {"result", tool_error_result(kDisabledText)}});
        continue;
      }
    }
    if (auto reply = handle_jsonrpc_message(*msg, tools)) {
      write_line(*reply);
    }
  }
  return 0;
}

int run_hook_mode(const std::vector<std::string>& args) {
  platform::ignore_broken_pipes();
  std::optional<std::string> hook_json, source, status, text;
  std::optional<std::uint16_t> port;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_next = i + 1 < args.size();
    if (a == "--hook" || a.empty()) continue;
    if (has_next && (a == "--source" || a == "--status" || a == "--event" || a == "--message" || a == "--text")) {
      std::optional<std::string>& slot = a == "--source" ? source : (a == "--status" || a == "--event") ? status : text;
      slot = args[++i];
      continue;
    }
    if (has_next && a == "--port") {
      port = parse_port(args[++i]);
      continue;
    }
    std::string_view t = utf8::trim(a);
    if (!t.empty() && t.front() == '{') hook_json = a;
  }

  json::Value payload = json::Value::object();
  if (hook_json) {
    if (auto v = json::parse(*hook_json)) payload = std::move(*v);
  } else if (!status && !::isatty(STDIN_FILENO)) {
    std::string input;
    char buf[8192];
    while (input.size() < kHookStdinCap) {
      ssize_t n = ::read(STDIN_FILENO, buf, std::min(sizeof buf, kHookStdinCap - input.size()));
      if (n <= 0) break;
      input.append(buf, static_cast<std::size_t>(n));
    }
    if (auto v = json::parse(input)) payload = std::move(*v);
  }

  const state::AppSettings settings = state::read_settings_without_repair();
  if (settings.mcpEnabled) {
    if (auto event = build_agent_event(payload, source, status, text)) {
      if (auto value = agent_event_to_value(*event)) forward_agent_event(port.value_or(settings.mcpPort), *value);
    }
  }
  std::fwrite("{}\n", 1, 3, stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace mewrix::mcp
