// Test probe: the updater with its real HTTPS backend (libcurl) and real files,
// a shell that prints the page events and a launcher that prints what it would
// start, so the loopback HTTPS server's tests see every request of the real code.
//
//   mewrix-update-probe --exe <path> [--wait-ms <n>] [--mirror-ms <n>] [--api-ms <n>]
//
// The release sources come from MEWRIX_UPDATE_ORIGIN and MEWRIX_UPDATE_CA and the
// download folder from XDG_CACHE_HOME, as in the program. Commands on standard
// input, one a line, each answered by one "result <json>" line:
//   get <url> [<accept header line>]   one document; {"ok":…,"text"|"error":…}
//   check                               the release check; {"ok":…,"info"|"error":…}
//   install                             installs the cached release; {"ok":…,"error"?}
// Other lines: "event <name> <payload>", "start <argv as JSON>", "exit <status>".
#include <iostream>
#include <string>

#include "platform/clock.h"
#include "platform/fake/fake.h"
#include "platform/fake/fake_processes.h"
#include "platform/fake/fake_shell_open.h"
#include "platform/linux/https/curl_https.h"
#include "printing_shell.h"
#include "updater/fetch.h"
#include "updater/release.h"
#include "updater/updater.h"

using namespace mewrix;
using test::say;

namespace {

class ExitPrintingShell : public test::PrintingShell {
 public:
  void exit(int status) override { say("exit " + std::to_string(status)); }
};

class PrintingLauncher : public fake::FakeProcesses {
 public:
  platform::Started start_detached(const std::vector<std::string>& argv) override {
    json::Value a = json::Value::array();
    for (const auto& s : argv) a.push_back(s);
    say("start " + json::dump(a));
    return {4343, {}};
  }
};

std::string result(bool ok, const char* key, json::Value value) {
  json::Value o = {{"ok", ok}};
  o[key] = std::move(value);
  return "result " + json::dump(o);
}

}  // namespace

int main(int argc, char** argv) {
  updater::UpdaterConfig c;
  std::int64_t wait_ms = 8'000;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--exe") c.exe = v;
    if (k == "--wait-ms") wait_ms = std::stoll(v);
    if (k == "--mirror-ms") c.timeouts.mirror_ms = std::stoll(v);
    if (k == "--api-ms") c.timeouts.api_ms = std::stoll(v);
  }
  c.timeouts.download_wait_ms = wait_ms;
  auto https = platform::linuxnet::make_curl_https();
  ExitPrintingShell shell;
  PrintingLauncher launcher;
  fake::FakeShellOpen opener;
  c.shell = &shell;
  c.https = https.get();
  c.opener = &opener;
  c.processes = &launcher;
  c.clock = &platform::system_clock();
  c.current_version = "5.1.3";
  c.sources = updater::release_sources_for_run();
  c.pid = 4242;
  c.download_dir = updater::default_download_dir();
  c.arch = updater::machine_architecture();
  c.hand_over = [] { say("hand-over"); };
  c.localized = [](const std::string&, const std::string& key, const std::string& v) { return key + " " + v; };
  updater::ReleaseUpdater up(c);

  std::string line;
  while (std::getline(std::cin, line)) {
    std::string cmd = line.substr(0, line.find(' '));
    std::string rest = line.size() > cmd.size() ? line.substr(cmd.size() + 1) : "";
    if (cmd == "get") {
      auto sp = rest.find(' ');
      updater::DocumentRequest req{rest.substr(0, sp), sp == std::string::npos ? "" : rest.substr(sp + 1),
                                   updater::user_agent_for("5.1.3"), wait_ms, c.sources.trust};
      auto r = updater::fetch_document(*https, req);
      say(r ? result(true, "text", *r) : result(false, "error", r.error()));
    } else if (cmd == "check") {
      auto r = up.check_latest_release();
      say(r ? result(true, "info", *json::parse(*r)) : result(false, "error", r.error()));
    } else if (cmd == "install") {
      auto cached = up.cached_update_info();
      auto st = up.download_and_install_update(cached ? *json::parse(*cached) : json::Value::object());
      say(st ? result(true, "error", nullptr) : result(false, "error", st.error()));
    }
  }
  return 0;
}
