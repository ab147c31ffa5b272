// The MCP HTTP server: JSON-RPC on "/mcp" and "/", the agent-hook routes
// "/hook" and "/agent/event", and a description on "/" and "/health". One
// request per connection.
#include <algorithm>

#include "mcp/mcp.h"
#include "net/http.h"
#include "net/server.h"

namespace mewrix::mcp {

namespace {

constexpr std::size_t kRpcBodyCap = 2 * 1024 * 1024;
constexpr std::size_t kHookBodyCap = 512 * 1024;
constexpr int kReadTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 5000;
constexpr const char* kJson = "application/json; charset=utf-8";

struct Context {
  state::Flag enabled;
  ToolContext tools;
  std::uint16_t port;
};

void respond(const net::Socket& s, std::string_view status, std::string_view type, std::string_view body,
             const char* extra_name = nullptr, const char* extra_value = nullptr) {
  std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", std::string(type)},
                                                           {"Content-Length", std::to_string(body.size())}};
  if (extra_name) headers.emplace_back(extra_name, extra_value);
  headers.emplace_back("Connection", "close");
  (void)net::write_all(s, net::format_response(status, headers, body));
}

// Answers a request that is still arriving and lets the client read the answer:
// the unread rest would otherwise reset the connection before the reply arrives.
void refuse_unread(const net::Socket& s, std::string_view status, std::string_view type, std::string_view body) {
  respond(s, status, type, body);
  net::finish_and_drain(s, 4 * 1024 * 1024, 2000);
}

void too_large(const net::Socket& s) {
  refuse_unread(s, "413 Payload Too Large", "application/json", R"({"error":"Payload too large"})");
}

void jsonrpc_route(net::Connection& conn, net::LineReader& r, const net::RequestHead& head, const Context& ctx) {
  const net::Socket& s = conn.socket();
  if (!net::has_json_content_type(head)) {
    respond(s, "415 Unsupported Media Type", kJson, R"({"error":"Content-Type must be application/json"})");
    return;
  }
  auto body = net::read_http_body(r, head.content_length, head.chunked, kRpcBodyCap);
  if (!body) {
    if (body.error() == "too_large") too_large(s);
    return;
  }
  if (!conn.request_read()) return;
  auto msg = json::parse(*body);
  if (!msg) {
    json::Value err{
        {"error", {{"code", -32700}, {"message", "Parse error: " + msg.error()}}}, {"id", nullptr}, {"jsonrpc", "2.0"}};
    respond(s, "400 Bad Request", kJson, json::dump(err));
    return;
  }
  if (msg->is_array()) {
    if (auto text = handle_jsonrpc_batch(*msg, ctx.tools)) respond(s, "200 OK", kJson, *text);
    else respond(s, "202 Accepted", "application/json", "");
    return;
  }
  if (auto text = handle_jsonrpc_text(*msg, ctx.tools)) respond(s, "200 OK", kJson, *text);
  else respond(s, "202 Accepted", "application/json", "");
}

void hook_route(net::Connection& conn, net::LineReader& r, const net::RequestHead& head, const Context& ctx) {
  const net::Socket& s = conn.socket();
  auto body = net::read_http_body(r, head.content_length, head.chunked, kHookBodyCap);
  if (!body) {
    if (body.error() == "too_large") too_large(s);
    return;
  }
  if (!conn.request_read()) return;
  json::Value payload = json::Value::object();
  if (!body->empty()) {
    auto parsed = json::parse(*body);
    if (!parsed) {
      respond(s, "400 Bad Request", kJson,
              json::dump(json::Value{{"error", "Invalid JSON: " + parsed.error()}, {"ok", false}}));
      return;
    }
    payload = std::move(*parsed);
  }
  std::optional<std::string> source, status;
  for (const auto& [k, v] : net::split_query(head.query)) {
    if (v.empty()) continue;
    if (k == "source") source = v;
    if (k == "event" || k == "status") status = v;
  }
  std::optional<AgentCompanionEvent> event;
  if (head.path == "/agent/event") {
    if (auto read = parse_agent_event(payload)) {
      event = std::move(*read);
      if (event->ts == 0) event->ts = now_millis();
    }
  }
  if (!event) event = build_agent_event(payload, source, status, std::nullopt);
  if (event && ctx.tools.on_agent_event) ctx.tools.on_agent_event(*event);
  json::Value value = nullptr;
  if (event) {
    if (auto v = agent_event_to_value(*event)) value = std::move(*v);
  }
  respond(s, "200 OK", kJson,
          json::dump(json::Value{{"dispatched", event.has_value()}, {"event", std::move(value)}, {"ok", true}}));
}

void handle_mcp_http_connection(net::Connection& conn, const Context& ctx) {
  const net::Socket& s = conn.socket();
  net::set_write_timeout(s, kWriteTimeoutMs);
  net::LineReader reader = net::request_reader(conn, kReadTimeoutMs);
  auto head = net::read_request_head(reader, net::HeadLimits{});
  if (!head) return;
  if (head->over_limit != net::HeadLimit::none) {
    refuse_unread(s, net::head_limit_status(head->over_limit), kJson,
                  head->over_limit == net::HeadLimit::request_line ? R"({"error":"Request line too long"})"
                                                                   : R"({"error":"Request header fields too large"})");
    return;
  }
  if (head->words < 2 || !head->headers_complete) return;
  if (!net::is_loopback_request(*head, ctx.port)) {
    respond(s, "403 Forbidden", kJson, R"({"error":"Forbidden: requests must come from this computer"})");
    return;
  }
  const std::string& m = head->method;
  const std::string& p = head->path;
  const bool body_route = m == "POST" && (p == "/" || p == "/mcp" || p == "/hook" || p == "/agent/event");
  if (!body_route && !conn.request_read()) return;
  if (m == "OPTIONS") {
    respond(s, "204 No Content", "text/plain", "");
    return;
  }
  if (!ctx.enabled || !ctx.enabled->load()) {
    respond(s, "403 Forbidden", kJson, R"({"error":"MCP server is disabled in Mewrix settings"})");
    return;
  }
  if (m == "GET" && (p == "/" || p == "/health")) {
    json::Value d{{"agentEventEndpoint", "/agent/event"},
                  {"hookEndpoint", "/hook"},
                  {"mcpEndpoint", "/mcp"},
                  {"name", kServerName},
                  {"ok", true},
                  {"version", kServerVersion}};
    respond(s, "200 OK", kJson, json::dump(d));
  } else if (m == "GET" && p == "/mcp") {
    respond(s, "405 Method Not Allowed", kJson, R"({"error":"Use POST /mcp for JSON-RPC requests"})", "Allow",
            "POST, DELETE, OPTIONS");
  } else if (m == "DELETE" && p == "/mcp") {
    respond(s, "204 No Content", "text/plain", "");
  } else if (m == "POST" && (p == "/" || p == "/mcp")) {
    jsonrpc_route(conn, reader, *head, ctx);
  } else if (m == "POST" && (p == "/hook" || p == "/agent/event")) {
    hook_route(conn, reader, *head, ctx);
  } else {
    respond(s, "404 Not Found", kJson,
            R"({"error":"Not found. Use POST /mcp, POST /hook, POST /agent/event, or GET /health"})");
  }
}

net::Server::Handler make_handler(std::shared_ptr<Context> ctx) {
  return [ctx](net::Connection& conn) { handle_mcp_http_connection(conn, *ctx); };
}

// The server, named and checked, reading whole requests with their bodies.
void prepare(net::Server& server, platform::PeerCheck* peer_check) {
  server.set_peer_check(peer_check, "MCP");
  server.set_thread_names("mcp-accept", "mcp-worker");
  server.set_framer([](std::string_view received) {
    return net::request_size(received, net::HeadLimits{}, std::max(kRpcBodyCap, kHookBodyCap));
  });
}

}  // namespace

struct McpHttpServer::Impl {
  std::unique_ptr<net::Server> server;
};

std::unique_ptr<McpHttpServer> McpHttpServer::start(state::Flag enabled, ToolContext context, std::uint16_t port,
                                                    platform::PeerCheck* peer_check) {
  auto bound = net::Server::bind(port);
  if (!bound) return nullptr;
  prepare(**bound, peer_check);
  auto ctx = std::make_shared<Context>(Context{std::move(enabled), std::move(context), (*bound)->port()});
  std::unique_ptr<McpHttpServer> out(new McpHttpServer());
  out->impl_ = std::make_unique<Impl>();
  out->impl_->server = std::move(*bound);
  out->impl_->server->start(make_handler(ctx));
  return out;
}

McpHttpServer::~McpHttpServer() { stop(); }
std::uint16_t McpHttpServer::port() const { return impl_->server->port(); }
void McpHttpServer::stop() {
  if (impl_ && impl_->server) impl_->server->stop();
}

void run_mcp_server_thread(state::Flag enabled, ToolContext context, std::uint16_t port,
                           platform::PeerCheck* peer_check) {
  port = state::mcp_port_or_default(port);
  auto bound = net::Server::bind(port);
  if (!bound) return;  // the program runs on without the server
  prepare(**bound, peer_check);
  auto ctx = std::make_shared<Context>(Context{std::move(enabled), std::move(context), port});
  (*bound)->serve(make_handler(ctx));
}

}  // namespace mewrix::mcp
