#pragma once
// How the update_settings tool switches start with the system. The desktop
// program installs its platform entry here at start-up; until one is installed
// (and always in the windowless MCP mode) a change is refused and `autostart`
// keeps its stored value.
#include <functional>

#include "util/result.h"

namespace mewrix::mcp {

std::function<Status(bool enabled)>& autostart_handler();

}  // namespace mewrix::mcp
