#pragma once
// The program's version: shown by `--version`, sent as the MCP server's version,
// compared against releases by the updater.
namespace mewrix {

inline constexpr const char* kVersion = "5.1.3";

}  // namespace mewrix
