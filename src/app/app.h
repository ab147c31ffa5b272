#pragma once
// The application handle: what start-up builds once and hands to the setup step,
// the command dispatcher, the worker threads and the exit paths.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/services.h"
#include "platform/accessibility.h"
#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/https.h"
#include "platform/input_hooks.h"
#include "platform/instance.h"
#include "platform/layered_window.h"
#include "platform/peer_check.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "platform/shell_open.h"
#include "platform/tray.h"
#include "state/app_state.h"
#include "util/thread.h"

namespace mewrix::app {

// The application is built on the state layer's vocabulary (settings record,
// state cells, flags); it uses those names unqualified.
using namespace mewrix::state;

// The platform backends of one run.
struct Platform {
  platform::Shell* shell = nullptr;
  platform::Instance* instance = nullptr;
  platform::Autostart* autostart = nullptr;
  platform::Dialogs* dialogs = nullptr;
  platform::Clock* clock = nullptr;
  // The desktop (monitors, cursor, windows) of the pet window and the sensing
  // threads; a run with injected services may leave it and those below unset.
  platform::Desktop* desktop = nullptr;
  platform::Processes* processes = nullptr;
  platform::Accessibility* accessibility = nullptr;
  platform::InputHooks* hooks = nullptr;
  // Whether a loopback client runs as this user; unset: every client is served.
  platform::PeerCheck* peer_check = nullptr;
  // Outgoing requests and opening pages in the browser (the updater); unset in
  // runs with injected services.
  platform::Https* https = nullptr;
  platform::ShellOpen* opener = nullptr;
  // The notification-area icon and the desktop's folders for a launcher.
  platform::Tray* tray = nullptr;
  platform::DesktopFolders* folders = nullptr;
  // The pet's own window where no compositing manager runs; unset where the
  // platform has none.
  platform::LayeredWindow* layered = nullptr;
};

struct App {
  Platform platform;
  std::shared_ptr<AppState> state;
  Services services;
  std::vector<std::string> args;  // the whole command line, executable first
  std::filesystem::path exe;      // the running executable (may be empty)
  // One admin restart at a time: set when an attempt starts, cleared when one
  // ends without handing over.
  Flag admin_restart_running = std::make_shared<std::atomic<bool>>(false);
  // When trim_idle_memory last released memory (unix ms), for its throttle.
  std::shared_ptr<std::atomic<std::uint64_t>> last_memory_trim_ms = std::make_shared<std::atomic<std::uint64_t>>(0);

  platform::Shell& shell() const { return *platform.shell; }
  platform::Clock& clock() const { return *platform.clock; }
};

// How a detached worker thread is started. Tests replace it to run bodies in
// place or record them.
using ThreadStarter = std::function<void(util::ThreadName name, std::function<void()> body)>;
ThreadStarter& thread_starter();

}  // namespace mewrix::app
