#pragma once
// The one-time setup step run on the main thread once the window "main" exists.
#include "app/app.h"

namespace mewrix::app {

// Places the pet window, builds the tray, starts the worker threads, registers the
// relay listeners, starts OBS and live capture when enabled and the demo burst for
// --demo. An error only when the tray cannot be built.
Status setup_app(App& app);

}  // namespace mewrix::app
