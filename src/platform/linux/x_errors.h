#pragma once
// How X errors are taken: errors on the program's private connections are
// ignored (a window may go away between two calls); on the toolkit's connection
// an error about one of the program's own windows that another program
// destroyed is survived, and every other error goes to the toolkit's handler.
typedef struct _XDisplay Display;

namespace mewrix::platform::x11 {

// Called once the toolkit has opened `toolkit`, its connection.
void survive_own_window_errors(Display* toolkit);
// The same for the toolkit's default connection (GDK's).
void survive_toolkit_window_errors();

}  // namespace mewrix::platform::x11
