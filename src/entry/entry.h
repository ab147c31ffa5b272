#pragma once
// What the process entry runs besides the desktop: the windowless modes, the usage
// and version texts, and the loader of the desktop part. This side links nothing
// of the desktop (no GTK, web engine, media, HTTPS or tray libraries), so an agent
// hook or an MCP session starts in a few milliseconds.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace mewrix::entry {

// The mode the command line asks for. `--mcp` wins over `--hook` wherever either
// stands; `--help` and `--version` count only where neither of those does.
enum class Mode { desktop, mcp, hook, help, version };
Mode pick_mode(const std::vector<std::string>& args);

// `--mcp`: the MCP server over standard input and output, with the platform's
// start-with-the-system entry for its tool. Exit status 0.
int run_mcp_stdio();

// The short usage that `--help` prints, and the line `--version` prints.
std::string usage_text();
std::string version_line();

// Writes `text` whole to standard output; exit status 0, or 1 when it could not
// be written.
int print_and_exit_status(const std::string& text);

// Runs the desktop part: `object` is the shared object the executable carries (see
// src/desktop.cpp). It is copied to an anonymous in-memory file, loaded, and its
// entry point `mewrix_desktop_main` gets the command line; returns its exit
// status. When it cannot be loaded, says why on the standard error stream and
// returns 1.
int run_desktop(std::span<const std::byte> object, int argc, char** argv);

// Lets go of this process's pages of `bytes`, a read-only part of a file mapping
// that has been read and will not be needed again soon: only whole pages inside
// it go (the pages it shares with its neighbours stay). Reading it again later
// still gives the same bytes, read back from the file.
void release_read_pages(std::span<const std::byte> bytes);

// The entry point's name inside the desktop object.
inline constexpr const char* kDesktopEntryName = "mewrix_desktop_main";

}  // namespace mewrix::entry
