#include <gtest/gtest.h>

#include "mcp/agent_event.h"
#include "platform/fake/fake.h"

namespace mewrix::mcp {
namespace {

json::Value J(const char* text) { return *json::parse(text); }

std::optional<AgentCompanionEvent> build(const char* payload, std::optional<std::string> source = std::nullopt,
                                         std::optional<std::string> status = std::nullopt,
                                         std::optional<std::string> text = std::nullopt) {
  return build_agent_event(J(payload), source, status, text);
}

TEST(AgentEventJson, CompactTextKeepsDeclarationOrderAndValueSortsKeys) {
  AgentCompanionEvent e;
  e.kind = "bubble";
  e.text = "任务完成！";
  EXPECT_EQ(write_agent_event_json(e), R"({"kind":"bubble","text":"任务完成！","ts":0})");
  e.autoType = false;
  e.sound = false;
  EXPECT_EQ(write_agent_event_json(e),
            R"({"kind":"bubble","text":"任务完成！","autoType":false,"sound":false,"ts":0})");
  EXPECT_EQ(json::dump(*agent_event_to_value(e)),
            R"({"autoType":false,"kind":"bubble","sound":false,"text":"任务完成！","ts":0})");
  AgentCompanionEvent full{"status", "working", "pet", "Claude", "t", "Edit", true, false, 45000, 7};
  EXPECT_EQ(
      write_agent_event_json(full),
      R"({"kind":"status","status":"working","action":"pet","source":"Claude","text":"t","tool":"Edit","autoType":true,"sound":false,"ttlMs":45000,"ts":7})");
  auto back = parse_agent_event(*json::parse(write_agent_event_json(full)));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, full);
}

TEST(AgentEventJson, Reader) {
  struct Case {
    const char* json;
    bool ok;
  };
  const Case cases[] = {
      {R"({"kind":"status","status":"done","extra":1})", true},
      {R"({"status":"done"})", false},
      {R"({"kind":"status","ttlMs":"5"})", false},
      {R"({"kind":"status","ttlMs":null})", true},
      {R"({"kind":"status","ttlMs":-1})", false},
      {R"({"kind":"status","ttlMs":1.5})", false},
      {R"({"kind":3})", false},
      {R"({"kind":"x","ts":null})", false},
      {R"({"Kind":"status"})", false},
      {R"(["action",null,"pet"])", true},
      {R"(["a",null,null,null,null,null,null,null,null,1,2])", false},
      {R"([])", false},
      {R"("status")", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_agent_event(J(c.json)).ok(), c.ok) << c.json;
  auto e = parse_agent_event(J(R"({"kind":"status","status":"done","extra":1})"));
  EXPECT_EQ(e->ts, 0u);
  EXPECT_FALSE(e->ttlMs);
  auto a = parse_agent_event(J(R"(["action",null,"pet"])"));
  EXPECT_EQ(a->kind, "action");
  EXPECT_EQ(a->action, "pet");
  EXPECT_FALSE(a->status);
  EXPECT_EQ(millis_since_epoch(-5), 0u);
  EXPECT_GT(now_millis(), 1'600'000'000'000u);
}

TEST(AgentEventText, ClampAndActivity) {
  EXPECT_EQ(clamp_display_text("  a \t\n b  ", 72), "a b");
  EXPECT_FALSE(clamp_display_text(" \u3000 ", 72));
  std::string s73(73, 'x');
  auto c = clamp_display_text(s73, 72);
  EXPECT_EQ(*c, std::string(71, 'x') + "…");
  std::string zh;
  for (int i = 0; i < 72; ++i) zh += "猫";
  EXPECT_EQ(clamp_display_text(zh, 72), zh);
  EXPECT_EQ(tool_activity_text(""), "处理任务中…");
  EXPECT_EQ(tool_activity_text("MultiEdit"), "写代码中…");
  EXPECT_EQ(tool_activity_text(" Bash "), "运行命令中…");
  EXPECT_EQ(tool_activity_text("WebFetch"), "查阅资料中…");
  EXPECT_EQ(tool_activity_text("Grep"), "阅读代码中…");
  EXPECT_EQ(tool_activity_text("Task"), "协作处理中…");
  EXPECT_EQ(tool_activity_text("mcp__x"), "调用工具中…");
}

TEST(BuildAgentEvent, HookEvents) {
  auto e =
      build(R"({"hook_event_name":"PreToolUse","tool_name":"Bash","transcript_path":"/home/u/.claude/p/x.jsonl"})");
  ASSERT_TRUE(e);
  EXPECT_EQ(write_agent_event_json(AgentCompanionEvent{*e}).find("\"ts\":") != std::string::npos, true);
  EXPECT_EQ(e->kind, "status");
  EXPECT_EQ(e->status, "working");
  EXPECT_EQ(e->source, "Claude");
  EXPECT_EQ(e->text, "运行命令中…");
  EXPECT_EQ(e->tool, "Bash");
  EXPECT_EQ(e->ttlMs, 45000u);
  EXPECT_EQ(e->autoType, true);
  EXPECT_EQ(e->sound, false);

  EXPECT_EQ(build(R"({"hookEventName":"PreToolUse","tool_name":"Bash"})")->source, "Antigravity");

  auto codex = build(R"({"type":"agent-turn-complete"})");
  EXPECT_EQ(codex->source, "Codex");
  EXPECT_EQ(codex->status, "done");
  EXPECT_EQ(codex->text, "任务完成！");
  EXPECT_EQ(codex->ttlMs, 6500u);
  EXPECT_EQ(codex->sound, true);
  auto caps = build(R"({"type":"AGENT-TURN-COMPLETE"})");
  EXPECT_EQ(caps->status, "done");
  EXPECT_EQ(caps->source, "AI");

  auto cancel = build(R"({"event":"Stop","terminationReason":"user_canceled","ttlMs":60000,"text":"x"})");
  EXPECT_EQ(cancel->status, "idle");
  EXPECT_FALSE(cancel->text);
  EXPECT_EQ(cancel->ttlMs, 1000u);

  EXPECT_EQ(build(R"({"event":"Stop","error":"   "})")->status, "done");
  auto err = build(R"({"event":"SubagentStop","error":"boom"})");
  EXPECT_EQ(err->status, "error");
  EXPECT_EQ(err->ttlMs, 9000u);
  EXPECT_EQ(build(R"({"event":"stop","termination_reason":"Error"})")->status, "error");

  auto end = build(R"({"event":"SessionEnd","text":"bye"})");
  EXPECT_EQ(end->status, "idle");
  EXPECT_FALSE(end->text);
  EXPECT_EQ(build(R"({"event":"session_start"})")->text, "已连接，待命中");
  auto perm = build(R"({"event":"PermissionRequest","toolCall":{"name":"Write"}})");
  EXPECT_EQ(perm->status, "waiting");
  EXPECT_EQ(perm->tool, "Write");
  EXPECT_EQ(perm->sound, true);
  EXPECT_EQ(build(R"({"event":"UserPromptSubmit"})")->text, "思考写代码中…");
  EXPECT_EQ(build(R"({"event":"PostToolUseFailure","toolName":"Read"})")->text, "工具执行失败");
  auto tool_err = build(R"({"event":"PostToolUse","tool_name":"Edit","error":"x"})");
  EXPECT_EQ(tool_err->status, "error");
  EXPECT_EQ(tool_err->ttlMs, 8000u);

  EXPECT_FALSE(build(R"({"event":"SomethingElse","text":"hi"})"));
  EXPECT_FALSE(build(R"({"event":""})"));
}

TEST(BuildAgentEvent, ActionsStatusesBubblesAndOverrides) {
  auto bubble = build(R"({"text":"hello"})");
  EXPECT_EQ(bubble->kind, "bubble");
  EXPECT_EQ(bubble->ttlMs, 5000u);
  EXPECT_EQ(bubble->sound, false);
  EXPECT_EQ(bubble->source, "AI");

  struct Ttl {
    const char* payload;
    std::optional<std::uint64_t> ttl;
  };
  for (const Ttl& t : {Ttl{R"({"text":"x","ttlMs":10})", 1000}, Ttl{R"({"text":"x","ttlMs":999999})", 300000},
                       Ttl{R"({"text":"x","ttlMs":1500.5})", 5000}, Ttl{R"({"text":"x","ttlMs":-3})", 5000}})
    EXPECT_EQ(build(t.payload)->ttlMs, t.ttl) << t.payload;

  auto happy = build(R"({"action":"  CELEBRATE "})");
  EXPECT_EQ(happy->kind, "action");
  EXPECT_EQ(happy->action, "happy");
  EXPECT_FALSE(happy->sound);
  EXPECT_EQ(happy->autoType, false);
  EXPECT_FALSE(build(R"({"action":"happyness"})"));
  EXPECT_EQ(build(R"({"action":"pet","status":"done"})")->kind, "action");

  auto over = build(R"({"hook_event_name":"PreToolUse"})", std::nullopt, std::string("Stop"));
  EXPECT_EQ(over->status, "done");
  EXPECT_EQ(over->text, "任务完成！");
  auto idle = build(R"({"status":"reset"})");
  EXPECT_EQ(idle->status, "idle");
  EXPECT_FALSE(idle->text);
  EXPECT_EQ(idle->ttlMs, 1500u);
  auto tool = build(R"({"status":"working","tool":"  Edit  "})");
  EXPECT_EQ(tool->tool, "Edit");

  EXPECT_EQ(build(R"({"source":"Codex","text":"x"})", std::string("   "))->source, "Codex");
  EXPECT_EQ(build(R"({"source":"Codex","text":"x"})", std::string(" Me "))->source, "Me");
  EXPECT_FALSE(build(R"("just text")"));
  EXPECT_FALSE(build(R"([1,2])"));
  auto forced = build(R"([1,2])", std::nullopt, std::nullopt, std::string("hi"));
  EXPECT_EQ(forced->kind, "bubble");
  EXPECT_EQ(forced->source, "AI");
  // An override that clamps to nothing leaves no text; the payload is not read.
  EXPECT_FALSE(build(R"({"text":"payload"})", std::nullopt, std::nullopt, std::string("  ")));

  struct Src {
    const char* path;
    const char* source;
  };
  for (const Src& s : {Src{"C:\\Users\\u\\.dsh\\t.jsonl", "DeepSeek"}, Src{"/x/doubao/t", "豆包工作版"},
                       Src{"/x/.codebuddy/t", "WorkBuddy"}, Src{"/x/.qwen/t", "千问"}, Src{"/x/.cursor/t", "Cursor"},
                       Src{"/x/.Codex/t", "Codex"}}) {
    json::Value p{{"transcriptPath", s.path}, {"text", "x"}};
    EXPECT_EQ(build_agent_event(p, std::nullopt, std::nullopt, std::nullopt)->source, s.source) << s.path;
  }
}

TEST(EmitAgentEvent, PagesGetTheCompactTextEvenWhenObsHasNoClients) {
  fake::FakeShell shell;
  AgentCompanionEvent e;
  e.kind = "bubble";
  e.text = "hi";
  e.ts = 5;
  auto back = emit_built_agent_event(shell, e);
  ASSERT_TRUE(back);
  auto events = shell.events_named("mewrix-agent-event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, R"({"kind":"bubble","text":"hi","ts":5})");
  EXPECT_FALSE(emit_built_agent_event(shell, std::nullopt));
  EXPECT_EQ(shell.events_named("mewrix-agent-event").size(), 1u);
}

}  // namespace
}  // namespace mewrix::mcp
