#pragma once
// What the application needs of the MCP server.
#include <cstdint>
#include <string>

#include "state/app_state.h"

namespace mewrix::mcp {

// The MCP server.
class Mcp {
 public:
  virtual ~Mcp() = default;
  // Thread body: binds 127.0.0.1:`port` and serves; answers as `mcp_enabled` says.
  virtual void run_mcp_server_thread(state::Flag mcp_enabled, std::uint16_t port) = 0;
  virtual std::string get_agent_hooks_config(const state::AppState& state) = 0;
};

}  // namespace mewrix::mcp
