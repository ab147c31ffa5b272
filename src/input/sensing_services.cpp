#include "input/sensing.h"

namespace mewrix::input {

SensingServices sensing_services(platform::Shell& shell, platform::NativeBackend& backend) {
  return SensingServices{&shell,
                         &backend.clock(),
                         &backend.desktop(),
                         &backend.processes(),
                         &backend.accessibility(),
                         &backend.input_hooks()};
}

}  // namespace mewrix::input
