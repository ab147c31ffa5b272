#include "app/app.h"

#include <thread>

namespace mewrix::app {

std::atomic<App*> GLOBAL_APP_HANDLE{nullptr};

ThreadStarter& thread_starter() {
  static ThreadStarter starter = [](std::string, std::function<void()> body) {
    std::thread(std::move(body)).detach();
  };
  return starter;
}

}  // namespace mewrix::app
