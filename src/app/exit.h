#pragma once
// The show-existing waiter and the orderly exit.
#include "app/app.h"

namespace mewrix::app {

// Thread body: waits on the show-existing event and shows the pet each time a
// second start sets it. Ends when the event cannot be created or a wait fails.
void wait_show_existing(App& app);

// First half of every orderly exit: marks the program as quitting, stops the OBS
// server, destroys the live-capture window and releases the single-instance lock.
// Does not end the process.
void exit_cleanup(App& app);

// The program's own Quit: the exit cleanup, the live-capture window destroyed,
// then the event loop ends with status 0.
void quit_application(App& app);

// Releases the single-instance lock (at most once).
void close_single_instance_mutex(App& app);

}  // namespace mewrix::app
