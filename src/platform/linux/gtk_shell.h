#pragma once
// The shell on Linux X11: GTK 3 windows holding WebKitGTK web views.
#include <memory>
#include <thread>

#include "platform/shell.h"

namespace mewrix::platform::linuxdesk {

// Connects to the X display (GDK_BACKEND is forced to x11). Error text when no
// display can be opened. Idempotent.
Status init_gtk();
// The thread that called init_gtk (the GTK main thread).
bool on_gtk_thread();

std::unique_ptr<Shell> make_gtk_shell();

}  // namespace mewrix::platform::linuxdesk
