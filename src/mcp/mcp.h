#pragma once
// The MCP server and AI companion: the JSON-RPC handler with its ten tools, the
// loopback HTTP server with the agent-hook routes, the hook forwarder, the
// companion events and the set-up text for AI clients.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mcp/agent_event.h"
#include "platform/peer_check.h"
#include "state/app_state.h"
#include "util/json.h"
#include "util/result.h"
#include "util/version.h"

namespace mewrix::mcp {

inline constexpr std::uint16_t kDefaultMcpPort = state::kDefaultMcpPort;
inline constexpr const char* kServerName = "mewrix";
inline constexpr const char* kServerVersion = kVersion;

// Called after a tool wrote the settings or the custom pets.
using SettingsChanged = std::function<void()>;
// Called with every companion event a tool produces.
using AgentEventSink = std::function<void(AgentCompanionEvent)>;
// Turns start with the system on or off (the same entry as the pet's menu).
using AutostartSwitch = std::function<Status(bool enabled)>;

// What the tools reach beyond the files they write, handed in by whoever runs
// them (the desktop program, the windowless mode, a test). Without `autostart`
// a change of start with the system is refused and the stored value kept.
struct ToolContext {
  SettingsChanged on_settings_changed;
  AgentEventSink on_agent_event;
  AutostartSwitch autostart;
};

// One JSON-RPC message in, the reply out (none for notifications and for
// anything without an "id"). Runs on the caller's thread.
std::optional<json::Value> handle_jsonrpc_message(const json::Value& message, const ToolContext& context);
// The same reply as compact JSON text (the text json::dump makes of it).
std::optional<std::string> handle_jsonrpc_text(const json::Value& message, const ToolContext& context);
// A batch is bounded so that a small request cannot make a huge reply: more than
// kMaxBatchMessages messages are refused whole with one error (none of them runs),
// and once the replies reach kMaxBatchReplyBytes the rest of the batch is not run
// (each of its requests is answered with an error).
inline constexpr std::size_t kMaxBatchMessages = 32;
inline constexpr std::size_t kMaxBatchReplyBytes = 1024 * 1024;
// The compact text of the replies to a batch (a JSON array, or the one error
// object for a batch over the bound); none when nothing needs an answer (all
// notifications, or an empty array).
std::optional<std::string> handle_jsonrpc_batch(const json::Value& batch, const ToolContext& context);

// The ten tools.
json::Value call_mcp_tool(const std::string& name, const json::Value& arguments, const ToolContext& context);
json::Value tool_result_json(const json::Value& value);
json::Value tool_error_result(const std::string& message);
// The "tools/list" catalogue and the pet-record schema inside it.
const json::Value& list_mcp_tools();
json::Value cat_input_schema();

// Posts the event to "/agent/event" of the running copy at 127.0.0.1:port (0:
// 27420); bounded by a 200 ms connect and 250 ms write and read time-outs;
// every failure is silent.
void forward_agent_event(std::uint16_t port, const json::Value& event);
// The agent-event callback of the windowless MCP mode: forwards to the port in
// settings.json.
void forward_agent_event_from_stdio(AgentCompanionEvent event);

// Thread body of the MCP HTTP server: binds 127.0.0.1:port (0: 27420) and
// serves forever; a failed bind ends it silently. `enabled` is read per request.
// With a peer check, only clients of this program's user are served.
void run_mcp_server_thread(state::Flag enabled, ToolContext context, std::uint16_t port,
                           platform::PeerCheck* peer_check);

// The same server, stoppable (the test harness and benchmarks use it).
class McpHttpServer {
 public:
  static std::unique_ptr<McpHttpServer> start(state::Flag enabled, ToolContext context, std::uint16_t port,
                                              platform::PeerCheck* peer_check = nullptr);
  ~McpHttpServer();
  std::uint16_t port() const;
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The set-up text for AI coding clients.
std::string get_agent_hooks_config(const state::AppState& app);
// The same from its inputs: the MCP port (0: 27420), the locale code and the
// executable path (empty: unknown).
std::string build_agent_hooks_config(std::uint16_t port, const std::string& locale, const std::string& exe_path);

// The windowless modes of the process entry. Both return exit status 0.
// `autostart` is the start-with-the-system entry the tools switch.
int run_stdio_mode(AutostartSwitch autostart);
int run_hook_mode(const std::vector<std::string>& args);

}  // namespace mewrix::mcp
