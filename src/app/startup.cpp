#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/launch.h"
#include "platform/native.h"
#include "platform/system.h"

namespace mewrix::app {

int run(int argc, char** argv) {
  platform::report_fatal_signals();
  auto backend = platform::make_native_backend();
  std::vector<std::string> args(argv, argv + argc);
  Platform base;
  base.instance = &backend->instance();
  base.autostart = &backend->autostart();
  base.dialogs = &backend->dialogs();
  base.clock = &backend->clock();
  base.desktop = &backend->desktop();
  base.processes = &backend->processes();
  base.accessibility = &backend->accessibility();
  base.hooks = &backend->input_hooks();
  base.peer_check = &backend->peer_check();
  base.https = &backend->https();
  base.opener = &backend->shell_open();
  base.tray = &backend->tray();
  base.folders = &backend->desktop_folders();
  base.layered = &backend->layered_window();
  int status = run_app(base, args, backend->executable_path(), [&] { return backend->build_shell(); });
  // Worker threads are detached and run until the process ends; end it here rather
  // than tearing down globals under them.
  std::fflush(nullptr);
  std::quick_exit(status);
}

}  // namespace mewrix::app
