// The backends of this build for the sensing threads. Kept apart from the
// thread starters so that tests, which bring their own fakes, never link them.
#include "input/sensing.h"

namespace mewrix::input {

SensingServices default_sensing_services(platform::Shell& shell) {
  // Never destroyed: detached threads use them until the process is gone.
  static platform::Desktop* desktop = platform::make_desktop().release();
  static platform::Processes* processes = platform::make_processes().release();
  static platform::Accessibility* accessibility = platform::make_accessibility().release();
  static platform::InputHooks* hooks = platform::make_input_hooks().release();
  return SensingServices{&shell, &platform::system_clock(), desktop, processes, accessibility, hooks};
}

}  // namespace mewrix::input
