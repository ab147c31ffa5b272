#pragma once
// Scriptable processes for tests: windows map to processes with image paths,
// titles, full-screen and elevation flags; detached starts are recorded.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace mewrix::fake {

class FakeProcesses : public platform::Processes {
 public:
  std::uint32_t window_pid(platform::WindowId window) override {
    ++queries;
    auto it = pids.find(window);
    return it == pids.end() ? 0 : it->second;
  }
  std::string image_path(std::uint32_t pid) override {
    auto it = images.find(pid);
    return it == images.end() ? std::string() : it->second;
  }
  std::string window_title(platform::WindowId window) override {
    auto it = titles.find(window);
    return it == titles.end() ? std::string() : it->second;
  }
  bool is_fullscreen_app(platform::WindowId window) override { return fullscreen.count(window) != 0; }
  bool is_elevated(std::uint32_t pid) override { return elevated.count(pid) != 0; }
  bool self_elevated() override { return self_is_elevated; }
  platform::Started start_detached(const std::vector<std::string>& argv) override {
    std::lock_guard<std::mutex> g(start_mu_);
    started.push_back(argv);
    if (start_error) return {0, *start_error};
    return {next_pid++, {}};
  }

  std::map<platform::WindowId, std::uint32_t> pids;
  std::map<std::uint32_t, std::string> images;
  std::map<platform::WindowId, std::string> titles;
  std::set<platform::WindowId> fullscreen;
  std::set<std::uint32_t> elevated;
  bool self_is_elevated = false;
  int queries = 0;
  // Detached starts: their argument lists; when set, a start fails with this text.
  std::vector<std::vector<std::string>> started;
  std::optional<std::string> start_error;
  std::uint32_t next_pid = 7001;

 private:
  std::mutex start_mu_;
};

}  // namespace mewrix::fake
