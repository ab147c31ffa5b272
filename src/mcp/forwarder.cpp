// The fire-and-forget post of a companion event to the running copy.
#include "mcp/mcp.h"
#include "net/socket.h"
#include "state/settings.h"

namespace mewrix::mcp {

void forward_agent_event(std::uint16_t port, const json::Value& event) {
  port = state::mcp_port_or_default(port);
  auto sock = net::connect_loopback(port, 200);
  if (!sock) return;
  net::set_write_timeout(*sock, 250);
  const std::string body = json::dump(event);
  std::string request = "POST /agent/event HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body;
  if (!net::write_all(*sock, request)) return;
  std::string reply;
  (void)net::read_some(*sock, reply, 256, 250);
}

void forward_agent_event_from_stdio(AgentCompanionEvent event) {
  const state::AppSettings s = state::read_settings_without_repair();
  auto value = agent_event_to_value(event);
  if (value) forward_agent_event(s.mcpPort, *value);
}

}  // namespace mewrix::mcp
