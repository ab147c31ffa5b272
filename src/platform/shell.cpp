#include "platform/shell.h"

namespace mewrix::platform {

void Reply::ok(std::string json) {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (done_) return;
    done_ = true;
  }
  deliver(true, std::move(json));
}

void Reply::error(std::string text) {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (done_) return;
    done_ = true;
  }
  deliver(false, std::move(text));
}

bool Reply::answered() const {
  std::lock_guard<std::mutex> g(mu_);
  return done_;
}

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace mewrix::platform
