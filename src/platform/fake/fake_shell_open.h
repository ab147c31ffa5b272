#pragma once
// Records the addresses opened; refuses what the real opener refuses.
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell_open.h"

namespace mewrix::fake {

class FakeShellOpen : public platform::ShellOpen {
 public:
  bool open(std::string_view address) override {
    std::lock_guard<std::mutex> g(mu_);
    asked_.emplace_back(address);
    if (!platform::is_openable_address(address)) return false;
    opened_.emplace_back(address);
    return true;
  }
  std::vector<std::string> opened() const {
    std::lock_guard<std::mutex> g(mu_);
    return opened_;
  }
  std::vector<std::string> asked() const {
    std::lock_guard<std::mutex> g(mu_);
    return asked_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> asked_;
  std::vector<std::string> opened_;
};

}  // namespace mewrix::fake
