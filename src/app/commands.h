#pragma once
// The page command dispatcher: the 41 commands, their argument rules and replies.
#include <optional>
#include <string>

#include "app/app.h"

namespace mewrix::app {

// Takes one page command. False, leaving it unanswered, for a name it does not
// know; otherwise it makes sure the command is answered (now or by a task).
bool invoke_handler(App& app, platform::Invocation& call);

// How task commands are run off the main thread. Tests replace it.
using TaskRunner = std::function<void(std::function<void()>)>;
TaskRunner& task_runner();

// Reads the tail-key picker's rectangles from a JSON value; the reader's message on
// failure.
Result<TailPickerBounds> read_tail_picker_bounds(const json::Value& v);

// The MCP client configuration text for the executable at `exe_path`.
std::string mcp_config_text(const std::string& exe_path);

}  // namespace mewrix::app
