// Process entry: picks the run mode, nothing else. The desktop is a shared object
// carried inside this executable (src/desktop.cpp), loaded only for a normal start.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "mcp/mcp.h"

// The desktop object's bytes, placed here by the build (generated/desktop_object.S).
extern "C" const std::byte mewrix_desktop_object[];
extern "C" const std::byte mewrix_desktop_object_end[];

namespace {

// A windowless mode ends without taking apart what it built (the tool catalogue,
// the settings tables, the parsed messages): the end of the process frees it all
// at once, and the agent or client waiting on the exit has it sooner. Its output
// is written and flushed by then.
[[noreturn]] void leave(int status) {
  std::fflush(stdout);
  std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  using mewrix::entry::Mode;
  std::vector<std::string> args(argv, argv + argc);
  switch (mewrix::entry::pick_mode(args)) {
    case Mode::mcp:
      leave(mewrix::entry::run_mcp_stdio());
    case Mode::hook:
      leave(mewrix::mcp::run_hook_mode(args));
    case Mode::help:
      leave(mewrix::entry::print_and_exit_status(mewrix::entry::usage_text()));
    case Mode::version:
      leave(mewrix::entry::print_and_exit_status(mewrix::entry::version_line()));
    case Mode::desktop:
      break;
  }
  return mewrix::entry::run_desktop({mewrix_desktop_object, mewrix_desktop_object_end}, argc, argv);
}
