#pragma once
// The monitors of the desktop.
#include <string>
#include <vector>

namespace mewrix::platform {

struct Monitor {
  std::string name;           // stable device name (e.g. the output name "HDMI-1")
  std::string friendly_name;  // maker and model when known
  int x = 0;                  // physical pixels
  int y = 0;
  int width = 0;
  int height = 0;
  double scale = 1.0;
  bool primary = false;
};

class Displays {
 public:
  virtual ~Displays() = default;
  // Every monitor, in the order the system reports them. Main thread.
  virtual std::vector<Monitor> list() = 0;
};

}  // namespace mewrix::platform
