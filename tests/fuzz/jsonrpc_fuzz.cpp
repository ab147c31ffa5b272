// The JSON-RPC handler with its ten tools, fed a request body as the MCP server
// hands it on: one message or a batch. Tools that write do so in a private
// settings folder that starts empty for every input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "fuzz_support.h"
#include "mcp/mcp.h"
#include "util/json.h"

using namespace mewrix;

namespace {
std::filesystem::path g_data;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_data = fuzz::private_config_home();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::error_code ec;
  std::filesystem::remove_all(g_data, ec);
  auto message = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!message) return 0;
  const mcp::ToolContext tools{[] {}, [](mcp::AgentCompanionEvent e) { (void)mcp::write_agent_event_json(e); }, {}};
  if (message->is_array()) {
    auto text = mcp::handle_jsonrpc_batch(*message, tools);
    if (text) fuzz::require(json::parse(*text).ok());
  } else if (auto reply = mcp::handle_jsonrpc_message(*message, tools)) {
    fuzz::require(json::parse(json::dump(*reply)).ok());
  }
  return 0;
}
