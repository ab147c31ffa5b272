// The backends of this build for the sensing threads. Kept apart from the
// thread starters so that tests, which bring their own fakes, never link them.
#include "input/sensing.h"

namespace mewrix::input {

SensingServices default_sensing_services(platform::Shell& shell) {
  static auto desktop = platform::make_desktop();
  static auto processes = platform::make_processes();
  static auto accessibility = platform::make_accessibility();
  static auto hooks = platform::make_input_hooks();
  return SensingServices{&shell, &platform::system_clock(), desktop.get(), processes.get(), accessibility.get(),
                         hooks.get()};
}

}  // namespace mewrix::input
