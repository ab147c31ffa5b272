#pragma once
// In-memory autostart entry and recorded dialogs.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/autostart.h"
#include "platform/dialogs.h"

namespace mewrix::fake {

class FakeAutostart : public platform::Autostart {
 public:
  std::optional<std::string> fail;  // error text to answer
  bool enabled = false;
  std::vector<bool> calls;
  Status set_enabled(bool on) override {
    calls.push_back(on);
    if (fail) return make_error(*fail);
    enabled = on;
    return {};
  }
};

struct ShownDialog {
  std::string title;
  std::string text;
  bool error;
};

class FakeDialogs : public platform::Dialogs {
 public:
  std::vector<ShownDialog> shown;
  void show_message(const std::string& title, const std::string& text, bool error) override {
    std::lock_guard<std::mutex> g(mu_);
    shown.push_back({title, text, error});
  }

 private:
  std::mutex mu_;
};

}  // namespace mewrix::fake
