#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "entry/entry.h"
#include "mcp/mcp.h"
#include "platform/autostart.h"
#include "platform/system.h"
#include "util/version.h"

namespace mewrix::entry {

Mode pick_mode(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--mcp") return Mode::mcp;
  for (const auto& a : args)
    if (a == "--hook") return Mode::hook;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") return Mode::help;
    if (args[i] == "--version") return Mode::version;
  }
  return Mode::desktop;
}

int run_mcp_stdio() {
  // The tool that turns start-with-the-system on or off writes the same entry as
  // the pet's menu, which needs nothing of the desktop.
  const auto autostart = platform::make_xdg_autostart([] { return platform::executable_path(); });
  return mcp::run_stdio_mode([&autostart](bool enabled) { return autostart->set_enabled(enabled); });
}

std::string usage_text() {
  return "Usage: mewrix [option...]\n"
         "A desktop pet that sits behind a keyboard and reacts to what you do.\n"
         "\n"
         "Without a mode option the pet starts (one copy per user; a second start shows\n"
         "the running one).\n"
         "  --unlock                 clear the click-through lock (also when a copy runs)\n"
         "  --demo                   play a short burst of demonstration input\n"
         "  --wait-pid PID           first wait up to 15 s for process PID to end\n"
         "  --handoff-event NAME     signal the named hand-off event once started\n"
         "  --cleanup-old-exe PATH   delete PATH, a replaced executable (<exe>.old only)\n"
         "\n"
         "Modes without a window:\n"
         "  --mcp                    MCP server over standard input and output\n"
         "                           (one JSON-RPC message a line)\n"
         "  --hook [option...] [JSON]\n"
         "                           forward one agent-hook event to the running pet and\n"
         "                           print {}; the hook's JSON comes as an argument or on\n"
         "                           standard input\n"
         "      --source NAME        the agent that sends the event\n"
         "      --event STATUS       the status to show (also --status); standard input\n"
         "                           is then not read\n"
         "      --message TEXT       the text to show (also --text)\n"
         "      --port PORT          the pet's MCP port (default: from settings.json)\n"
         "\n"
         "  -h, --help               print this text and exit\n"
         "  --version                print the version and exit\n";
}

std::string version_line() { return std::string("mewrix ") + kVersion + "\n"; }

int print_and_exit_status(const std::string& text) {
  platform::ignore_broken_pipes();
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 1;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace mewrix::entry
