#pragma once
// What the application needs of the MCP server.
#include <cstdint>
#include <functional>
#include <string>

#include "state/app_state.h"

namespace mewrix::mcp {

// The MCP server.
class Mcp {
 public:
  virtual ~Mcp() = default;
  // Thread body: binds 127.0.0.1:`port` and serves; answers as `mcp_enabled` says.
  // Agent events go to the pages and, as JSON text, to `relay`.
  virtual void run_mcp_server_thread(state::Flag mcp_enabled, std::uint16_t port,
                                     std::function<void(const std::string&)> relay) = 0;
  virtual std::string get_agent_hooks_config(const state::AppState& state) = 0;
};

}  // namespace mewrix::mcp
