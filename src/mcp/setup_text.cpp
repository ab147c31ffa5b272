// The set-up text that the user pastes into an AI coding client: what to do in
// prose, then a JSON object with ready-to-merge configuration for each client.
#include <unistd.h>

#include <climits>

#include "mcp/mcp.h"
#include "platform/system.h"
#include "state/settings.h"

namespace mewrix::mcp {

namespace {

using json::Value;

std::string running_executable() { return platform::executable_path().string(); }

Value hook_entry(const std::string& command) {
  return Value{{"type", "command"}, {"command", command}, {"timeout", 3}};
}

// {"hooks":[entry]} with an optional "matcher":"*".
Value wrapped(const std::string& command, bool matcher) {
  Value v{{"hooks", Value::array({hook_entry(command)})}};
  if (matcher) v["matcher"] = "*";
  return Value::array({v});
}

// The five-event hook object shared by Claude Code, DeepSeek, Qwen and WorkBuddy.
Value five_event_hooks(const std::string& command) {
  Value h = Value::object();
  h["PermissionRequest"] = wrapped(command, false);
  h["PostToolUseFailure"] = wrapped(command, true);
  h["PreToolUse"] = wrapped(command, true);
  h["Stop"] = wrapped(command, false);
  h["UserPromptSubmit"] = wrapped(command, false);
  return Value{{"hooks", h}};
}

std::string fill(std::string tmpl, std::initializer_list<std::string> values) {
  for (const std::string& v : values) {
    std::size_t at = tmpl.find("{}");
    if (at == std::string::npos) break;
    tmpl.replace(at, 2, v);
  }
  return tmpl;
}

constexpr const char* kEnglish =
    "Please configure **live task-status sync** for the Mewrix desktop pet on your current client. First detect "
    "which client you are running in (Doubao Work, WorkBuddy, DeepSeek Harness, OpenAI Codex CLI, Qwen Code, "
    "Antigravity, Claude Code or Cursor), then connect it so the pet auto-types while working and alerts on "
    "waiting/error/done.\n"
    "\n"
    "1. **Case A — Desktop Agents without local hooks config files (e.g. Doubao Work)**:\n"
    "   - Do not touch other clients' configuration files and do not create temporary script files in the "
    "workspace.\n"
    "   - Save `doubao_work_setup.memory_rule` into your long-term memory, so that future chats POST UTF-8 JSON to "
    "http://127.0.0.1:{}/hook with `status` `working`, `waiting`, `error` or `done`.\n"
    "2. **Case B — Clients with local config files (MERGE cleanly without overwriting existing entries)**:\n"
    "   - WorkBuddy / CodeBuddy: merge `mcpServers.mewrix` and `workbuddy_hooks`.\n"
    "   - DeepSeek Harness (`dsh`): merge `mcpServers.mewrix` and `deepseek_harness_hooks`.\n"
    "   - OpenAI Codex CLI: add `[mcp_servers.mewrix]` and `notify` from `codex_config_toml` to "
    "`~/.codex/config.toml`, and merge `codex_hooks_json` into `~/.codex/hooks.json`.\n"
    "   - Qwen Code: merge `mcpServers.mewrix` and `qwen_code_hooks` into `~/.qwen/settings.json`.\n"
    "   - Antigravity: merge `mcpServers.mewrix` into `~/.gemini/config/mcp_config.json` and "
    "`antigravity_hooks_json` into `~/.gemini/config/hooks.json`.\n"
    "   - Claude Code / Cursor / Windsurf / Trae: merge `mcpServers.mewrix` and `claude_code_hooks`, or use "
    "Streamable HTTP at http://127.0.0.1:{}/mcp.\n"
    "3. **Live verification**: POST the UTF-8 JSON "
    "`{\"status\":\"done\",\"source\":\"<your-name>\",\"text\":\"Mewrix AI Companion connected!\"}` to "
    "http://127.0.0.1:{}/hook, then reply briefly with the result. Do not suggest extra features.\n"
    "\n"
    "```json\n"
    "{}\n"
    "```";

constexpr const char* kChinese =
    "请帮我把桌面宠物 Mewrix 的**任务状态联动**接入你当前运行的客户端。先判断你运行在哪个客户端"
    "（豆包工作版 / WorkBuddy / DeepSeek Harness / Codex / 千问 / Antigravity / Claude Code / Cursor），"
    "再完成接入，让小猫在你工作时自动敲键盘，并在等待确认、出错和完成时提醒我。\n"
    "\n"
    "1. **情况 A — 无本地 hooks 配置文件的桌面端 Agent（如豆包工作版）**：\n"
    "   - 不要改动其他客户端的配置文件，也不要在工作区创建临时脚本文件。\n"
    "   - 把 `doubao_work_setup.memory_rule` 保存为长期记忆，以后每次对话都向 http://127.0.0.1:{}/hook 发送 "
    "UTF-8 JSON（`status` 为 `working`、`waiting`、`error` 或 `done`）。通过本地 HTTP 发送 UTF-8 JSON，"
    "可以避免 Windows 命令行里的中文乱码。\n"
    "2. **情况 B — 支持本地配置文件的 Agent（合并写入，完整保留我原有的其他配置，绝不覆盖删除已有项）**：\n"
    "   - 腾讯 WorkBuddy / CodeBuddy：合并 `mcpServers.mewrix` 和 `workbuddy_hooks`。\n"
    "   - DeepSeek Harness（`dsh`）：合并 `mcpServers.mewrix` 和 `deepseek_harness_hooks`。\n"
    "   - OpenAI Codex CLI：把 `codex_config_toml` 里的 `[mcp_servers.mewrix]` 和 `notify` 写入 "
    "`~/.codex/config.toml`，把 `codex_hooks_json` 合并进 `~/.codex/hooks.json`。\n"
    "   - 千问 Qwen Code：把 `mcpServers.mewrix` 和 `qwen_code_hooks` 合并进 `~/.qwen/settings.json`。\n"
    "   - Antigravity（反重力）：把 `mcpServers.mewrix` 合并进 `~/.gemini/config/mcp_config.json`，把 "
    "`antigravity_hooks_json` 合并进 `~/.gemini/config/hooks.json`。\n"
    "   - Claude Code / Cursor / Windsurf / Trae：合并 `mcpServers.mewrix` 和 `claude_code_hooks`，"
    "或使用 Streamable HTTP：http://127.0.0.1:{}/mcp。\n"
    "3. **立刻验收**：向 http://127.0.0.1:{}/hook 发送 UTF-8 JSON "
    "`{\"status\":\"done\",\"source\":\"<你的名字>\",\"text\":\"AI 伴侣配置成功！\"}`，"
    "让我看到小猫的气泡，然后简短回复结果，不要推荐额外功能。\n"
    "\n"
    "```json\n"
    "{}\n"
    "```";

}  // namespace

std::string build_agent_hooks_config(std::uint16_t port, const std::string& locale, const std::string& exe_path) {
  port = state::mcp_port_or_default(port);
  const std::string p = std::to_string(port);
  const std::string exe = exe_path.empty() ? std::string("Mewrix.exe") : exe_path;
  const std::string quoted = json::dump(Value(exe));
  const std::string mcp_url = "http://127.0.0.1:" + p + "/mcp";
  const std::string hook_url = "http://127.0.0.1:" + p + "/hook";
  auto command = [&](const char* tag) { return "\"" + exe + "\" --hook --source " + tag; };
  const Value stdio_server{{"args", Value::array({"--mcp"})}, {"command", exe}};

  Value setup = Value::object();
  {
    const std::string c = command("Antigravity");
    Value events = Value::object();
    events["PostToolUse"] = wrapped(c, true);
    events["PreInvocation"] = Value::array({hook_entry(c)});
    events["SessionStart"] = Value::array({hook_entry(c)});
    events["Stop"] = Value::array({hook_entry(c)});
    setup["antigravity_hooks_json"] = Value{{"mewrix-companion", events}};
  }
  setup["claude_code_hooks"] = five_event_hooks(command("Claude"));
  setup["codex_config_toml"] = "notify = [" + quoted + ", \"--hook\", \"--source\", \"Codex\"]\n\n" +
                               "[mcp_servers.mewrix]\ncommand = " + quoted + "\nargs = [\"--mcp\"]";
  {
    Value codex = five_event_hooks(command("Codex"));
    codex["hooks"].erase("PostToolUseFailure");
    setup["codex_hooks_json"] = codex;
  }
  setup["deepseek_harness_hooks"] = five_event_hooks(command("DeepSeek"));
  setup["doubao_work_setup"] =
      Value{{"hook_endpoint", hook_url},
            {"mcp_endpoint", mcp_url},
            {"memory_rule",
             "将以下规则保存为跨会话长期偏好（不要在用户目录创建临时脚本文件）：每次开始处理实质任务前，向 "
             "http://127.0.0.1:" +
                 p +
                 "/hook 发送 UTF-8 JSON "
                 "{\"status\":\"working\",\"source\":\"豆包工作版\",\"text\":\"处理任务中…\"}；需用户确认发 "
                 "status:\"waiting\"；报错发 status:\"error\"；完成后发 status:\"done\",\"text\":\"任务完成！\"。"},
            {"mode", "direct_http_and_memory (no local hooks.json needed)"},
            {"optional_native_mcp_connector", {{"stdio", stdio_server}, {"streamable_http_url", mcp_url}}}};
  setup["http_hook_url"] = hook_url;
  setup["http_streamable_mcp_url"] = mcp_url;
  setup["mcpServers"] = Value{{"mewrix", stdio_server}};
  setup["qwen_code_hooks"] = five_event_hooks(command("Qwen"));
  setup["workbuddy_hooks"] = five_event_hooks(command("WorkBuddy"));

  const bool chinese = locale == "zh-CN" || locale == "zh-TW";
  return fill(chinese ? kChinese : kEnglish, {p, p, p, json::dump_pretty(setup)});
}

std::string get_agent_hooks_config(const state::AppState& app) {
  const state::AppSettings s = app.settings->get();
  return build_agent_hooks_config(s.mcpPort, state::resolve_locale(s.language), running_executable());
}

}  // namespace mewrix::mcp
