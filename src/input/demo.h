#pragma once
// A short scripted burst of input events for `--demo`, straight to the pages.
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/shell.h"

namespace mewrix::input {

// Whether any argument (the program path included) is exactly "--demo".
bool demo_requested(const std::vector<std::string>& args);

// The burst's thread body: plays the script once, then returns.
void run_input_demo_burst(platform::Shell& shell, platform::Clock& clock);

}  // namespace mewrix::input
