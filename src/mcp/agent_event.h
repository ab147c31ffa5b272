#pragma once
// The companion event: an agent's status, a pet action or a text bubble, its
// three JSON forms, the builder that turns hook payloads and tool arguments into
// one, and its emission to the pages and the OBS clients.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.h"
#include "util/json.h"
#include "util/result.h"

namespace mewrix::mcp {

struct AgentCompanionEvent {
  std::string kind;  // "status", "action" or "bubble"
  std::optional<std::string> status;
  std::optional<std::string> action;
  std::optional<std::string> source;
  std::optional<std::string> text;
  std::optional<std::string> tool;
  std::optional<bool> autoType;
  std::optional<bool> sound;
  std::optional<std::uint64_t> ttlMs;
  std::uint64_t ts = 0;

  bool operator==(const AgentCompanionEvent&) const = default;
};

// Compact text in declaration order; the payload of "mewrix-agent-event" and of
// the OBS event "agentEvent".
std::string write_agent_event_json(const AgentCompanionEvent& e);
// Object value (keys in byte order), absent fields left out.
Result<json::Value> agent_event_to_value(const AgentCompanionEvent& e);
// Reads an event from an object (by name) or an array (by position).
Result<AgentCompanionEvent> parse_agent_event(const json::Value& v);

// Milliseconds since 1970-01-01 UTC; 0 for a clock set before 1970.
std::uint64_t now_millis();
// The same rule for a time given as milliseconds since 1970 (may be negative).
std::uint64_t millis_since_epoch(std::int64_t unix_ms);

// Display form of a text from an AI client: white-space runs become one blank,
// trimmed, cut to `limit` characters with "…" as the last one. None when empty.
std::optional<std::string> clamp_display_text(std::string_view text, std::size_t limit);
// Working text for a tool name.
std::string tool_activity_text(std::string_view tool_name);

// At most one event from a hook payload, tool arguments or a plain object, with
// the three optional overrides. Pure except for the clock.
std::optional<AgentCompanionEvent> build_agent_event(const json::Value& payload,
                                                     const std::optional<std::string>& source_override,
                                                     const std::optional<std::string>& status_override,
                                                     const std::optional<std::string>& text_override);

// Emits the event as "mewrix-agent-event" through the shell (an emit error is
// dropped) and as "agentEvent" to the OBS clients.
// Sends the event to the pages; returns its JSON text for the other listeners.
std::string emit_agent_event(platform::Shell& shell, AgentCompanionEvent e);
// Emits a copy when there is an event and hands the event back.
std::optional<AgentCompanionEvent> emit_built_agent_event(platform::Shell& shell, std::optional<AgentCompanionEvent> e);

}  // namespace mewrix::mcp
