#pragma once
// The one-time setup step run on the main thread once the window "main" exists.
#include "app/app.h"

namespace mewrix::app {

// Places the pet window, builds the tray, starts the worker threads, registers the
// relay listeners, starts OBS and live capture when enabled and the demo burst for
// --demo. An error only when the tray cannot be built.
Status setup_app(App& app);

// The sensing threads, in the order the setup step starts them (hook thread with
// the input consumer, privacy guard, game detection, cursor watcher) on the thread
// starter. The input e2e probe and the input benchmarks start them through here
// too, so they exercise the program's own path. `sv.obs` may be null (no relay).
void start_input_threads(const Services& sv, const std::shared_ptr<AppState>& state);

}  // namespace mewrix::app
