#pragma once
// The desktop application: start-up, single instance, the pet window and the
// event loop. Returns the process exit status.
namespace mewrix::app {

int run(int argc, char** argv);

}  // namespace mewrix::app
