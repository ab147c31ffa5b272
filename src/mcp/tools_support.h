#pragma once
// How the update_settings tool switches start with the system. Both the desktop
// program and the windowless MCP mode install the platform's entry here at
// start-up; until one is installed a change is refused and `autostart` keeps its
// stored value.
#include <functional>

#include "util/result.h"

namespace mewrix::mcp {

std::function<Status(bool enabled)>& autostart_handler();

}  // namespace mewrix::mcp
