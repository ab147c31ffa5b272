#include "app/app.h"

#include "util/thread.h"

namespace mewrix::app {

ThreadStarter& thread_starter() {
  static ThreadStarter starter = [](util::ThreadName name, std::function<void()> body) {
    util::start_detached(name, std::move(body));
  };
  return starter;
}

}  // namespace mewrix::app
