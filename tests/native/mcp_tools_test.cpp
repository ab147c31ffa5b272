#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "cats/cats.h"
#include "mcp/mcp.h"
#include "platform/autostart.h"
#include "state/paths.h"
#include "state/settings.h"
#include "test_support.h"
#include "util/fs.h"

namespace mewrix::mcp {
namespace {

json::Value J(const char* text) { return *json::parse(text); }

class McpToolsTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::ScopedEnv env{"XDG_CONFIG_HOME", dir.path().string()};
  int settings_changed = 0;
  std::vector<AgentCompanionEvent> events;
  SettingsChanged on_changed = [this] { ++settings_changed; };
  AgentEventSink on_event = [this](AgentCompanionEvent e) { events.push_back(std::move(e)); };
  AutostartSwitch autostart;
  ToolContext tools() const { return {on_changed, on_event, autostart}; }

  json::Value call(const std::string& name, const json::Value& args) { return call_mcp_tool(name, args, tools()); }
  // The tool's text parsed back, asserting success.
  json::Value ok(const std::string& name, const char* args) {
    json::Value r = call(name, J(args));
    EXPECT_EQ(r["isError"], false) << r.dump();
    return *json::parse(r["content"][0]["text"].get<std::string>());
  }
  std::string error(const std::string& name, const json::Value& args) {
    json::Value r = call(name, args);
    EXPECT_EQ(r["isError"], true) << r.dump();
    return r["content"][0]["text"].get<std::string>();
  }
  std::optional<json::Value> rpc(const char* msg) { return handle_jsonrpc_message(J(msg), tools()); }
};

TEST_F(McpToolsTest, JsonRpcMethods) {
  EXPECT_EQ(json::dump(*rpc(R"({"jsonrpc":"2.0","id":1,"method":"ping"})")), R"({"id":1,"jsonrpc":"2.0","result":{}})");
  EXPECT_FALSE(rpc(R"({"jsonrpc":"2.0","method":"ping"})"));
  EXPECT_FALSE(rpc(R"({"id":3,"method":"notifications/initialized"})"));
  EXPECT_FALSE(rpc(R"([{"id":1,"method":"ping"}])"));
  EXPECT_EQ((*rpc(R"({"id":null,"method":"ping"})"))["id"], nullptr);
  EXPECT_EQ((*rpc(R"({"id":"a","method":"ping"})"))["id"], "a");
  EXPECT_EQ(json::dump(*rpc(R"({"id":7,"method":"nope"})")),
            R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":7,"jsonrpc":"2.0"})");
  EXPECT_EQ((*rpc(R"({"id":7,"method":5})"))["error"]["message"], "Method not found: ");
  struct V {
    const char* msg;
    const char* version;
  };
  for (const V& v : {V{R"({"id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})", "2025-03-26"},
                     V{R"({"id":0,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})", "2024-11-05"},
                     V{R"({"id":0,"method":"initialize","params":["2025-06-18"]})", "2024-11-05"}})
    EXPECT_EQ((*rpc(v.msg))["result"]["protocolVersion"], v.version) << v.msg;
  auto init = *rpc(R"({"id":0,"method":"initialize"})");
  EXPECT_EQ(init["result"]["serverInfo"], J(R"({"name":"mewrix","version":"5.1.3"})"));
  EXPECT_EQ(init["result"]["capabilities"], J(R"({"tools":{"listChanged":false}})"));
  auto unknown = *rpc(R"({"id":2,"method":"tools/call"})");
  EXPECT_EQ(unknown["result"]["content"][0]["text"], "Unknown tool: ");
  auto str_args = *rpc(R"({"id":2,"method":"tools/call","params":{"name":"switch_cat","arguments":"black"}})");
  EXPECT_EQ(str_args["result"]["content"][0]["text"], "Missing required 'id' string argument.");
  EXPECT_FALSE(handle_jsonrpc_batch(J("[]"), tools()));
}

// The text path answers "tools/list" from a text made once; every reply must
// still be the text of the reply the message gets, whatever its id.
TEST_F(McpToolsTest, TextRepliesAreTheRepliesText) {
  for (const char* msg :
       {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
        R"({"id":"a\"b\u00e9","method":"tools/list","params":{"cursor":"x"}})", R"({"id":null,"method":"tools/list"})",
        R"({"id":{"k":[1,2.5]},"method":"tools/list"})", R"({"id":-3,"method":"ping"})",
        R"({"id":9,"method":"tools/call","params":{"name":"get_cat_schema","arguments":{}}})",
        R"({"id":9,"method":"nope"})"}) {
    auto text = handle_jsonrpc_text(J(msg), tools());
    ASSERT_TRUE(text) << msg;
    EXPECT_EQ(*text, json::dump(*rpc(msg))) << msg;
  }
  for (const char* msg : {R"({"method":"tools/list"})", R"({"id":2,"method":"notifications/x"})", "[]", "5"})
    EXPECT_FALSE(handle_jsonrpc_text(J(msg), tools())) << msg;
  EXPECT_EQ(*handle_jsonrpc_batch(
                J(R"([{"id":1,"method":"tools/list"},{"method":"tools/list"},{"id":2,"method":"ping"}])"), tools()),
            "[" + json::dump(*rpc(R"({"id":1,"method":"tools/list"})")) + R"(,{"id":2,"jsonrpc":"2.0","result":{}}])");
}

TEST_F(McpToolsTest, CatalogueShape) {
  json::Value tools = list_mcp_tools();
  std::vector<std::string> names;
  for (const auto& t : tools) names.push_back(t["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"list_cats", "get_cat_schema", "upsert_cat", "patch_cat", "switch_cat",
                                             "delete_cat", "get_settings", "update_settings", "set_agent_status",
                                             "trigger_action"}));
  EXPECT_EQ(json::dump(tools), json::dump(list_mcp_tools()));
  std::string text = json::dump(tools[0]);
  EXPECT_LT(text.find("\"description\""), text.find("\"inputSchema\""));
  EXPECT_LT(text.find("\"inputSchema\""), text.find("\"name\""));
  int additional = 0;
  for (const auto& t : tools) additional += t["inputSchema"].contains("additionalProperties");
  EXPECT_EQ(additional, 3);
  EXPECT_EQ(tools[7]["inputSchema"]["properties"].size(), 25u);
  // The settings tool offers exactly the keys the record lets MCP clients change.
  for (std::size_t i = 0; i < state::kAppSettingsFieldCount; ++i) {
    std::string key(state::app_settings_field_name(i));
    EXPECT_EQ(tools[7]["inputSchema"]["properties"].contains(key), state::mcp_may_patch_setting(key)) << key;
  }
  EXPECT_FALSE(tools[7]["inputSchema"].contains("required"));
  EXPECT_EQ(tools[2]["inputSchema"]["properties"]["cat"]["required"], J(R"(["id"])"));
  EXPECT_FALSE(tools[3]["inputSchema"]["properties"]["patch"].contains("required"));
  EXPECT_EQ(tools[9]["inputSchema"]["properties"]["ttlMs"], J(R"({"maximum":60000,"minimum":1000,"type":"integer"})"));
  EXPECT_FALSE(tools[9]["inputSchema"]["properties"].contains("autoType"));

  json::Value schema = cat_input_schema();
  EXPECT_EQ(schema.size(), 69u);
  EXPECT_FALSE(schema.contains("builtin"));
  for (const auto& key : cats::cat_skin_config_keys())
    if (key != "builtin") {
      EXPECT_TRUE(schema.contains(std::string(key))) << key;
    }
  std::string s = json::dump(schema);
  EXPECT_NE(
      s.find(
          R"x("jawSquareness":{"description":"Jawline & cheek squareness (0.0 round .. 1.0 boxy square face)","maximum":1.0,"minimum":0.0,"type":"number"})x"),
      std::string::npos);
  EXPECT_EQ(schema["spots"]["items"]["required"], J(R"(["part","x","y","rx","ry","color"])"));
}

TEST_F(McpToolsTest, UpdateSettingsRules) {
  struct Case {
    const char* args;
    const char* key;
    json::Value expected;
  };
  const Case cases[] = {
      {R"({"obsPort":80})", "obsPort", 27421},
      {R"({"obsPort":27500})", "obsPort", 27500},
      {R"({"fpsCap":45})", "fpsCap", 0},
      {R"({"fpsCap":30})", "fpsCap", 30},
      {R"({"fpsCap":60.0})", "fpsCap", 30},
      {R"({"fpsCap":65596})", "fpsCap", 60},
      {R"({"fpsCap":-30})", "fpsCap", 60},
      {R"({"opacity":50})", "opacity", 0.5},
      {R"({"opacity":5})", "opacity", 1.0},
      {R"({"opacity":0.1})", "opacity", 0.2},
      {R"({"opacity":100.5})", "opacity", 1.0},
      {R"({"scale":9})", "scale", 1.5},
      {R"({"renderMode":" 2D "})", "renderMode", "2d"},
      {R"({"tailKeyIds":["a",1,"b-c","a"]})", "tailKeyIds", J(R"(["a","bc"])")},
      {R"({"obsEnabled":true,"obsHidePet":true})", "obsHidePet", true},
      {R"({"obsEnabled":false,"obsHidePet":true})", "obsHidePet", false},
      {R"({"liveCaptureEnabled":false,"liveHidePet":true})", "liveHidePet", false},
      {R"({"mcpEnabled":false})", "mcpEnabled", true},
      {R"({"catBreed":"RAGDOLL"})", "catBreed", "ragdoll"},
      {R"({"language":"zh_tw"})", "language", "zh-TW"},
  };
  for (const Case& c : cases) {
    json::Value out = ok("update_settings", c.args);
    EXPECT_EQ(out[c.key], c.expected) << c.args;
    EXPECT_EQ(state::app_settings_to_value(state::load_settings())[c.key], c.expected) << c.args;
  }
  int before = settings_changed;
  EXPECT_EQ(error("update_settings", J(R"({"catBreed":"No Such Cat","scale":0.5})")),
            "Unknown catBreed 'no-such-cat'.");
  EXPECT_EQ(settings_changed, before);
  EXPECT_NE(state::load_settings().scale, 0.5);
  ok("update_settings", "{}");
  EXPECT_EQ(settings_changed, before + 1);
  EXPECT_EQ(ok("get_settings", "{}")["catBreed"], "ragdoll");
}

// get_settings may answer from what it read before, but only while the file is
// the one it read: an edit in place that keeps the size shows at once, as does
// this process's own save.
TEST_F(McpToolsTest, GetSettingsShowsEveryChangeOfTheFile) {
  ok("update_settings", R"({"scale":0.75})");
  const std::string file = state::settings_path().string();
  // Until the file is a second old a change could keep its times; wait past that.
  auto settled = [&] {
    struct stat st {};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return ::stat(file.c_str(), &st) == 0 && st.st_ctim.tv_sec + 1 < now.tv_sec;
  };
  while (!settled()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ok("get_settings", "{}")["scale"], 0.75);
  EXPECT_EQ(ok("get_settings", "{}")["scale"], 0.75);

  const std::string text = fs::read_file(file).value();
  const auto at = text.find("0.75");
  ASSERT_NE(at, std::string::npos);
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.write("0.55", 4);
  }
  EXPECT_EQ(ok("get_settings", "{}")["scale"], 0.55);
  ok("update_settings", R"({"scale":1.25})");
  EXPECT_EQ(ok("get_settings", "{}")["scale"], 1.25);
}

TEST_F(McpToolsTest, AutostartWritesTheEntryBeforeStoringIt) {
  const auto entry = dir.path() / "autostart" / "Mewrix.desktop";
  // As both run modes do at start-up: the platform's entry behind the tool.
  // Where nothing can switch start with the system, the change is refused.
  EXPECT_EQ(ok("update_settings", R"({"autostart":true})")["autostart"], false);
  EXPECT_FALSE(std::filesystem::exists(entry));
  auto xdg = std::shared_ptr<platform::Autostart>(platform::make_xdg_autostart([] { return "/opt/mewrix"; }));
  autostart = [xdg](bool on) { return xdg->set_enabled(on); };
  EXPECT_EQ(ok("update_settings", R"({"autostart":true})")["autostart"], true);
  EXPECT_TRUE(std::filesystem::exists(entry));
  EXPECT_TRUE(state::load_settings().autostart);
  EXPECT_EQ(ok("update_settings", R"({"autostart":false})")["autostart"], false);
  EXPECT_FALSE(std::filesystem::exists(entry));
  // An entry that cannot be written leaves the setting as it was.
  std::filesystem::create_directories(entry / "blocker");
  EXPECT_EQ(ok("update_settings", R"({"autostart":true})")["autostart"], false);
  EXPECT_FALSE(state::load_settings().autostart);
}

TEST_F(McpToolsTest, PetTools) {
  json::Value list = ok("list_cats", "{}");
  EXPECT_EQ(list["count"], 7);
  EXPECT_EQ(list["activeCatId"], "black");
  std::string text = call("list_cats", J("{}"))["content"][0]["text"];
  EXPECT_EQ(text.rfind("{\n  \"activeCatId\"", 0), 0u);

  json::Value saved = ok("upsert_cat", R"({"cat":{"id":"My Tiger","name":"Tiger","furColor":"#f2a452"}})");
  EXPECT_EQ(saved["activated"], true);
  EXPECT_EQ(saved["cat"]["id"], "my-tiger");
  EXPECT_EQ(state::load_settings().catBreed, "my-tiger");
  EXPECT_EQ(ok("upsert_cat", R"({"cat":{"id":"quiet","name":"Q","furColor":"#000"},"activate":false})")["activated"],
            false);
  EXPECT_EQ(state::load_settings().catBreed, "my-tiger");
  EXPECT_EQ(ok("upsert_cat", R"({"merge":true,"cat":{"id":"ragdoll","eyeScale":1.2}})")["cat"]["name"],
            cats::list_all_cats()[1].name);
  EXPECT_EQ(error("upsert_cat", J(R"({"merge":true,"cat":"x"})")), "'cat' must be a JSON object.");
  EXPECT_EQ(error("upsert_cat", J(R"({"merge":true,"cat":{}})")), "Missing required 'cat.id' string.");
  EXPECT_EQ(error("upsert_cat", J(R"({"cat":"x"})")).rfind("Failed to save custom cat: Invalid cat skin JSON: ", 0),
            0u);
  EXPECT_EQ(error("upsert_cat", J("{}")), "Missing required 'cat' object argument.");
  EXPECT_EQ(error("patch_cat", J(R"({"id":"black"})")), "Missing required 'patch' object argument.");
  EXPECT_EQ(ok("patch_cat", R"({"id":"quiet","patch":{"eyeScale":9}})")["status"], "patched");

  EXPECT_EQ(ok("switch_cat", R"({"id":"BLACK"})")["activeCatId"], "black");
  std::string missing = error("switch_cat", J(R"({"id":"zzz"})"));
  EXPECT_EQ(missing.rfind("Cat 'zzz' not found. Available IDs: [\"black\", ", 0), 0u) << missing;

  EXPECT_EQ(error("delete_cat", J(R"({"id":"nerimo"})")), "No custom cat entry found for 'nerimo'.");
  ok("switch_cat", R"({"id":"quiet"})");
  EXPECT_EQ(ok("delete_cat", R"({"id":"quiet"})")["status"], "deleted");
  EXPECT_EQ(state::load_settings().catBreed, "black");
  ok("switch_cat", R"({"id":"ragdoll"})");
  ok("delete_cat", R"({"id":"ragdoll"})");  // the stored override goes; the built-in stays active
  EXPECT_EQ(state::load_settings().catBreed, "ragdoll");
  EXPECT_EQ(error("frobnicate", J("{}")), "Unknown tool: frobnicate");
}

TEST_F(McpToolsTest, AgentTools) {
  json::Value r = ok("set_agent_status", R"({"status":"done"})");
  EXPECT_EQ(r["status"], "dispatched");
  EXPECT_EQ(r["event"]["source"], "MCP");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(ok("trigger_action", R"({"action":"nap","source":"Claude"})")["event"]["source"], "Claude");
  EXPECT_EQ(error("trigger_action", J(R"({"action":"dance"})")),
            "Invalid 'action'. Expected one of: happy, pet, angry, curious, sleep, wake, tail_pat.");
  EXPECT_EQ(error("set_agent_status", J(R"({"status":"dance"})")),
            "Invalid 'status'. Expected one of: working, thinking, waiting, done, error, idle.");
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(ok("trigger_action", R"({"action":"dance","text":"hi"})")["event"]["kind"], "bubble");
}

TEST_F(McpToolsTest, FailedSaveIsAnError) {
  // A folder where settings.json should be: every save fails.
  std::filesystem::create_directories(state::settings_path());
  EXPECT_EQ(error("update_settings", J(R"({"scale":0.5})")).rfind("Failed to save settings: ", 0), 0u);
  EXPECT_EQ(error("switch_cat", J(R"({"id":"ragdoll"})")).rfind("Failed to save settings: ", 0), 0u);
}

TEST_F(McpToolsTest, OverlappingCallsLoseNothing) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([this, i] {
      json::Value args{{"cat", {{"id", "pet-" + std::to_string(i)}, {"name", "P"}, {"furColor", "#123456"}}},
                       {"activate", false}};
      call_mcp_tool("upsert_cat", args, {});
      json::Value s{{"tailKeyIds", json::Value::array({"k" + std::to_string(i)})}};
      call_mcp_tool("update_settings",
                    i % 2 ? json::Value{{"showKeyBubbles", false}} : json::Value{{"soundEnabled", false}}, {});
    });
  for (auto& t : threads) t.join();
  std::set<std::string> ids;
  for (const auto& c : cats::load_custom_cats()) ids.insert(c.id);
  EXPECT_EQ(ids.size(), 8u);
  auto s = state::load_settings();
  EXPECT_FALSE(s.showKeyBubbles);
  EXPECT_FALSE(s.soundEnabled);
}

TEST(AgentHooksConfig, TextAndObject) {
  std::string en = build_agent_hooks_config(0, "ja-JP", "C:\\Apps\\Mewrix.exe");
  EXPECT_EQ(en.rfind("Please configure **live task-status sync**", 0), 0u);
  EXPECT_NE(en.find("http://127.0.0.1:27420/hook"), std::string::npos);
  EXPECT_EQ(en.find("{}"), std::string::npos);
  std::size_t start = en.find("```json\n") + 8;
  std::size_t end = en.rfind("\n```");
  auto obj = json::parse(en.substr(start, end - start));
  ASSERT_TRUE(obj.ok()) << obj.error();
  EXPECT_EQ((*obj)["http_streamable_mcp_url"], "http://127.0.0.1:27420/mcp");
  EXPECT_EQ((*obj)["claude_code_hooks"]["hooks"]["PreToolUse"][0]["hooks"][0]["command"],
            "\"C:\\Apps\\Mewrix.exe\" --hook --source Claude");
  EXPECT_FALSE((*obj)["codex_hooks_json"]["hooks"].contains("PostToolUseFailure"));
  EXPECT_EQ((*obj)["codex_config_toml"],
            "notify = [\"C:\\\\Apps\\\\Mewrix.exe\", \"--hook\", \"--source\", \"Codex\"]\n\n[mcp_servers.mewrix]\n"
            "command = \"C:\\\\Apps\\\\Mewrix.exe\"\nargs = [\"--mcp\"]");
  EXPECT_EQ((*obj)["antigravity_hooks_json"]["mewrix-companion"]["Stop"][0]["timeout"], 3);
  std::string keys;
  for (auto it = obj->begin(); it != obj->end(); ++it) keys += it.key() + ",";
  EXPECT_EQ(keys,
            "antigravity_hooks_json,claude_code_hooks,codex_config_toml,codex_hooks_json,deepseek_harness_hooks,"
            "doubao_work_setup,http_hook_url,http_streamable_mcp_url,mcpServers,qwen_code_hooks,workbuddy_hooks,");
  std::string zh = build_agent_hooks_config(8080, "zh-TW", "");
  EXPECT_EQ(zh.rfind("请帮我把桌面宠物 Mewrix 的**任务状态联动**", 0), 0u);
  EXPECT_NE(zh.find("\"command\": \"Mewrix.exe\""), std::string::npos);
  EXPECT_NE(zh.find("http://127.0.0.1:8080/mcp"), std::string::npos);
}

}  // namespace
}  // namespace mewrix::mcp
