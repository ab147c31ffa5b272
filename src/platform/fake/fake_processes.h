#pragma once
// Scriptable processes for tests: windows map to processes with image paths,
// titles, full-screen and elevation flags.
#include <map>
#include <set>
#include <string>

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

  std::map<platform::WindowId, std::uint32_t> pids;
  std::map<std::uint32_t, std::string> images;
  std::map<platform::WindowId, std::string> titles;
  std::set<platform::WindowId> fullscreen;
  std::set<std::uint32_t> elevated;
  bool self_is_elevated = false;
  int queries = 0;
};

}  // namespace mewrix::fake
