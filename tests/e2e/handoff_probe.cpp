// Test harness for the hand-off e2e test: a running copy of the program as far as
// a hand-off concerns it, on the real single-instance lock and events. Prints one
// JSON line per step.
//
//   mewrix-handoff-probe old <program>   takes the lock, hands over to <program>
//                                        (started with --wait-pid and
//                                        --handoff-event) and ends once confirmed
//   mewrix-handoff-probe hold            takes the lock and keeps it until its
//                                        standard input closes (a copy that does
//                                        not end)
#include <spawn.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "app/restart.h"
#include "app/subsystems.h"
#include "platform/clock.h"
#include "platform/instance.h"
#include "platform/shell.h"
#include "util/json.h"

extern char** environ;

using namespace mewrix;

namespace {

void print(const json::Ordered& o) {
  std::string line = json::dump(o);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// An event loop that only waits for its end.
class LoopShell final : public platform::Shell {
 public:
  Status emit(std::string_view, std::string) override { return {}; }
  ListenerId listen(std::string, Listener) override { return 0; }
  void unlisten(ListenerId) override {}
  void run_on_main(std::function<void()> fn) override { fn(); }
  int run_event_loop(std::vector<platform::WindowConfig>, std::function<Status()> on_ready) override {
    (void)on_ready();
    std::unique_lock<std::mutex> g(mu_);
    cv_.wait(g, [&] { return status_.has_value(); });
    return *status_;
  }
  void exit(int status) override {
    std::lock_guard<std::mutex> g(mu_);
    status_ = status;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<int> status_;
};

class PrintedDialogs final : public platform::Dialogs {
 public:
  void show_message(const std::string& title, const std::string& text, bool) override {
    json::Ordered o;
    o["dialog"] = title;
    o["text"] = text;
    print(o);
  }
};

int hold(platform::Instance& inst) {
  if (inst.try_lock_single_instance() != platform::LockResult::Acquired) return 2;
  json::Ordered o;
  o["holding"] = ::getpid();
  print(o);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}

int old_copy(platform::Instance& inst, const std::string& program) {
  if (inst.try_lock_single_instance() != platform::LockResult::Acquired) return 2;
  LoopShell shell;
  PrintedDialogs dialogs;
  auto state = state::make_app_state(state::AppSettings{});
  app::App app;
  app.platform.shell = &shell;
  app.platform.instance = &inst;
  app.platform.dialogs = &dialogs;
  app.platform.clock = &platform::system_clock();
  app.state = state;
  app::LoopbackObs obs(app);
  app.services.obs = &obs;

  // The new copy is started the way a launcher starts it, outside this process's
  // children that end with it.
  app::CopyLauncher launch = [&](const std::vector<std::string>& args) {
    std::vector<std::string> line{program};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : line) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    platform::ElevatedStart r;
    if (rc != 0) {
      r.error = std::strerror(rc);
      return r;
    }
    r.outcome = platform::ElevatedStart::Outcome::Started;
    r.pid = static_cast<std::uint32_t>(pid);
    json::Ordered o;
    o["started"] = pid;
    o["args"] = args;
    print(o);
    return r;
  };
  int status = shell.run_event_loop({}, [&]() -> Status {
    bool handed = app::restart_with_handoff(app, launch, "en-US");
    json::Ordered o;
    o["handed_over"] = handed;
    print(o);
    if (!handed) shell.exit(3);
    return {};
  });
  // The program's own end releases the lock as the process goes.
  inst.release_single_instance();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto inst = platform::make_posix_instance();
  if (args.size() == 1 && args[0] == "hold") return hold(*inst);
  if (args.size() == 2 && args[0] == "old") return old_copy(*inst, args[1]);
  std::fprintf(stderr, "usage: mewrix-handoff-probe old <program> | hold\n");
  return 64;
}
