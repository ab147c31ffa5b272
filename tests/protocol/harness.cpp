// Test harness: runs the MCP HTTP server and the OBS server from the program's
// own code without the desktop start-up, with a recording shell. Prints
// "ready <mcp port>" and every emitted page event as "event <name> <payload>";
// reads commands from standard input, one a line, answering "ok" to each:
//   mcp-enabled 0|1        switch the MCP on/off flag
//   obs-sync 0|1 <port>    sync_obs_server
//   obs-stop               shutdown_obs_server
//   broadcast <name> <payload>
//   relay <settings|cats|privacy|game> <payload>
//   clients                prints "clients <n>"
//   fill <n> <bytes>       broadcasts n frames "fill" of that size
//   bench-broadcast <n>    times n broadcasts on this thread, prints "bench <mean ns> <p50 ns> <p99 ns>"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mcp/mcp.h"
#include "obs/obs.h"
#include "platform/fake/fake.h"
#include "printing_shell.h"
#include "state/app_state.h"
#include "state/settings.h"

using namespace mewrix;
using test::PrintingShell;
using test::say;

namespace {}  // namespace

int main(int argc, char** argv) {
  std::uint16_t port = argc > 1 ? static_cast<std::uint16_t>(std::stoi(argv[1])) : 0;
  PrintingShell shell;
  auto app = state::make_app_state(state::load_settings());
  app->mcp_enabled->store(true);
  mcp::ToolContext tools;
  tools.on_settings_changed = [] { say("settings-changed"); };
  tools.on_agent_event = [&shell](mcp::AgentCompanionEvent e) { mcp::emit_agent_event(shell, std::move(e)); };
  auto server = mcp::McpHttpServer::start(app->mcp_enabled, std::move(tools), port);
  if (!server) {
    say("bind-failed");
    return 1;
  }
  say("ready " + std::to_string(server->port()));
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string cmd = line.substr(0, line.find(' '));
    std::string rest = line.size() > cmd.size() ? line.substr(cmd.size() + 1) : "";
    if (cmd == "mcp-enabled") {
      app->mcp_enabled->store(rest == "1");
    } else if (cmd == "obs-sync") {
      bool on = rest.substr(0, 1) == "1";
      obs::sync_obs_server(app, on, static_cast<std::uint16_t>(std::stoi(rest.substr(2))));
    } else if (cmd == "obs-stop") {
      obs::shutdown_obs_server();
    } else if (cmd == "broadcast") {
      auto sp = rest.find(' ');
      obs::broadcast_obs_event(rest.substr(0, sp), rest.substr(sp + 1));
    } else if (cmd == "relay") {
      auto sp = rest.find(' ');
      std::string kind = rest.substr(0, sp), payload = rest.substr(sp + 1);
      if (kind == "settings") obs::relay_settings_to_obs(payload);
      if (kind == "cats") obs::relay_cats_to_obs(payload);
      if (kind == "privacy") obs::relay_privacy_to_obs(payload);
      if (kind == "game") obs::relay_game_active_to_obs(payload);
    } else if (cmd == "clients") {
      say("clients " + std::to_string(obs::sse_client_count()));
    } else if (cmd == "fill") {
      auto sp = rest.find(' ');
      int n = std::stoi(rest.substr(0, sp));
      const std::string payload(std::stoul(rest.substr(sp + 1)), 'f');
      for (int i = 0; i < n; ++i) obs::broadcast_obs_event("fill", payload);
    } else if (cmd == "bench-broadcast") {
      int n = std::stoi(rest);
      std::vector<long long> ns;
      const std::string payload = R"({"kind":"keyDown","vk":65,"scan":30,"repeat":false})";
      for (int i = 0; i < n; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        obs::broadcast_obs_event("input", payload);
        ns.push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      long long sum = 0;
      for (auto v : ns) sum += v;
      std::sort(ns.begin(), ns.end());
      say("bench " + std::to_string(sum / n) + " " + std::to_string(ns[n / 2]) + " " +
          std::to_string(ns[std::min<std::size_t>(ns.size() - 1, n * 99 / 100)]));
    }
    say("ok");
  }
  obs::shutdown_obs_server();
  server->stop();
  return 0;
}
