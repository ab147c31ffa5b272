#pragma once
// The desktop application: start-up, single instance, the pet window and the
// event loop. Returns the process exit status.
namespace mewrix::app {

int run(int argc, char** argv);

// The windowless MCP server over standard input and output (`--mcp`), with the
// platform's start-with-the-system entry.
int run_mcp_stdio();

}  // namespace mewrix::app
