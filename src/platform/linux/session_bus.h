#pragma once
// The session bus, checked before anything in the process uses it.
namespace mewrix::platform::linuxdesk {

// Every user of the session bus in this process and in its web engine processes
// (the web engine's portal and accessibility lookups, the toolkit's accessibility
// bridge, our accessibility backend, the tray) waits for the bus without a
// time-out, some of them on the main thread, where a stuck call also leaves
// SIGTERM unhandled; and the first of them fixes the connection all share. So the
// first use is preceded by this check, run once: when the bus cannot be reached
// or does not answer, the process says so on stderr and points the bus address
// at nothing, so every later user fails at once and the program runs without the
// features that need the bus. Call it before the first use of the bus.
void check_session_bus();

}  // namespace mewrix::platform::linuxdesk
