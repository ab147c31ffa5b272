#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/launch.h"
#include "platform/native.h"

namespace mewrix::app {

int run(int argc, char** argv) {
  auto backend = platform::make_native_backend();
  std::vector<std::string> args(argv, argv + argc);
  Platform base;
  base.instance = &backend->instance();
  base.autostart = &backend->autostart();
  base.dialogs = &backend->dialogs();
  base.displays = &backend->displays();
  base.clock = &platform::system_clock();
  int status = run_app(base, args, backend->executable_path(), [&] { return backend->build_shell(); });
  // Worker threads are detached and run until the process ends; end it here rather
  // than tearing down globals under them.
  std::fflush(nullptr);
  std::quick_exit(status);
}

}  // namespace mewrix::app
