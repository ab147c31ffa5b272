// The JSON-RPC handler shared by the HTTP server and the stdio mode.
#include "mcp/mcp.h"

namespace mewrix::mcp {

namespace {

constexpr const char* kInstructions =
    "Use get_cat_schema to inspect the custom cat/animal format (including faceShape, jawSquareness, earShape, "
    "eyeSquint, and spots[]), upsert_cat or patch_cat to customize the live desktop pet in 2D & 3D, and "
    "set_agent_status / trigger_action to animate the pet as a real-time AI coding companion.";

// Built by assignment: nlohmann's initializer lists would copy the result.
json::Value success(const json::Value& id, json::Value result) {
  json::Value reply = json::Value::object();
  reply["id"] = id;
  reply["jsonrpc"] = "2.0";
  reply["result"] = std::move(result);
  return reply;
}

json::Value failure(const json::Value& id, int code, std::string message) {
  return json::Value{{"error", {{"code", code}, {"message", std::move(message)}}}, {"id", id}, {"jsonrpc", "2.0"}};
}

}  // namespace

std::optional<json::Value> handle_jsonrpc_message(const json::Value& message, const ToolContext& context) {
  if (!message.is_object()) return std::nullopt;
  auto id_it = message.find("id");
  if (id_it == message.end()) return std::nullopt;
  const json::Value& id = *id_it;
  std::string method;
  if (auto m = message.find("method"); m != message.end() && m->is_string()) method = m->get<std::string>();
  if (method.rfind("notifications/", 0) == 0) return std::nullopt;
  static const json::Value kEmpty = json::Value::object();
  auto p = message.find("params");
  const json::Value& params = p == message.end() ? kEmpty : *p;

  if (method == "ping") return success(id, json::Value::object());
  if (method == "initialize") {
    std::string version = "2024-11-05";
    if (params.is_object()) {
      auto v = params.find("protocolVersion");
      if (v != params.end() && v->is_string()) {
        const std::string& asked = v->get_ref<const std::string&>();
        if (asked == "2025-06-18" || asked == "2025-03-26" || asked == "2024-11-05") version = asked;
      }
    }
    return success(id, json::Value{{"capabilities", {{"tools", {{"listChanged", false}}}}},
                                   {"instructions", kInstructions},
                                   {"protocolVersion", version},
                                   {"serverInfo", {{"name", kServerName}, {"version", kServerVersion}}}});
  }
  if (method == "tools/list") {
    json::Value result = json::Value::object();
    result["tools"] = list_mcp_tools();
    return success(id, std::move(result));
  }
  if (method == "tools/call") {
    std::string name;
    json::Value arguments = json::Value::object();
    if (params.is_object()) {
      if (auto n = params.find("name"); n != params.end() && n->is_string()) name = n->get<std::string>();
      if (auto a = params.find("arguments"); a != params.end()) arguments = *a;
    }
    return success(id, call_mcp_tool(name, arguments, context));
  }
  return failure(id, -32601, "Method not found: " + method);
}

// The catalogue's text, made once: "tools/list" is the largest reply and the one
// asked most, and its text never changes while the program runs.
const std::string& catalogue_text() {
  static const std::string text = json::dump(list_mcp_tools());
  return text;
}

std::optional<std::string> handle_jsonrpc_text(const json::Value& message, const ToolContext& context) {
  if (message.is_object()) {
    auto id = message.find("id");
    auto method = message.find("method");
    if (id != message.end() && method != message.end() && method->is_string() &&
        method->get_ref<const std::string&>() == "tools/list") {
      // The text json::dump makes of success(id, {"tools": catalogue}): keys in byte order.
      const std::string& tools = catalogue_text();
      std::string text;
      text.reserve(tools.size() + 64);
      text += "{\"id\":";
      text += json::dump(*id);
      text += ",\"jsonrpc\":\"2.0\",\"result\":{\"tools\":";
      text += tools;
      text += "}}";
      return text;
    }
  }
  auto reply = handle_jsonrpc_message(message, context);
  if (!reply) return std::nullopt;
  return json::dump(*reply);
}

std::optional<std::string> handle_jsonrpc_batch(const json::Value& batch, const ToolContext& context) {
  if (batch.size() > kMaxBatchMessages)
    return json::dump(failure(
        nullptr, -32600, "Invalid Request: a batch holds at most " + std::to_string(kMaxBatchMessages) + " messages"));
  // Each reply is written out as soon as it is made, so only its text is kept.
  std::string text = "[";
  bool any = false;
  for (const auto& message : batch) {
    std::optional<std::string> reply;
    if (text.size() < kMaxBatchReplyBytes) {
      reply = handle_jsonrpc_text(message, context);
    } else if (message.is_object() && message.contains("id")) {
      reply = json::dump(failure(message.at("id"), -32000, "Batch reply too large: this message was not run"));
    }
    if (!reply) continue;
    if (any) text += ',';
    text += *reply;
    any = true;
  }
  if (!any) return std::nullopt;
  text += ']';
  return text;
}

}  // namespace mewrix::mcp
