// The agent-event builder and the event reader: any payload and overrides make
// at most one event, which writes as compact text and reads back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "mcp/agent_event.h"
#include "util/json.h"
#include "util/utf8.h"

using namespace mewrix;

namespace {
std::optional<std::string> maybe_text(FuzzedDataProvider& in) {
  if (!in.ConsumeBool()) return std::nullopt;
  return in.ConsumeRandomLengthString(128);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto source = maybe_text(in);
  const auto status = maybe_text(in);
  const auto text = maybe_text(in);
  auto payload = json::parse(in.ConsumeRemainingBytesAsString());
  if (!payload) return 0;
  if (auto event = mcp::build_agent_event(*payload, source, status, text)) {
    // Every text that reaches the event in the program is UTF-8 except the hook
    // mode's command-line options, which only leave as the JSON value form.
    auto value = mcp::agent_event_to_value(*event);
    fuzz::require(value.ok() && json::parse(json::dump(*value)).ok());
    const auto utf8 = [](const std::optional<std::string>& t) { return !t || utf8::is_valid(*t); };
    if (utf8(source) && utf8(status) && utf8(text)) {
      auto read = json::parse(mcp::write_agent_event_json(*event));
      fuzz::require(read.ok());
      auto back = mcp::parse_agent_event(*read);
      fuzz::require(back.ok() && *back == *event);
    }
  }
  if (auto read = mcp::parse_agent_event(*payload)) (void)mcp::write_agent_event_json(*read);
  return 0;
}
