// Process entry: picks the run mode, nothing else.
#include <string>
#include <vector>

#include "app/startup.h"
#include "mcp/mcp.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  for (const auto& a : args)
    if (a == "--mcp") return mewrix::app::run_mcp_stdio();
  for (const auto& a : args)
    if (a == "--hook") return mewrix::mcp::run_hook_mode(args);
  return mewrix::app::run(argc, argv);
}
