#pragma once
// The shell on Linux X11: GTK 3 windows holding WebKitGTK web views.
#include <memory>
#include <thread>

#include "platform/shell.h"

namespace mewrix::platform::linuxdesk {

// Sets the variables the toolkit and the web engine read (GDK_BACKEND=x11, the
// engine's painting and audio choices). Changing the environment while another
// thread reads it can crash that thread, so this runs before any thread starts.
// Idempotent.
void prepare_process_environment();
// Connects to the X display (GDK_BACKEND is forced to x11). Error text when no
// display can be opened. Idempotent.
Status init_gtk();
// The thread that called init_gtk (the GTK main thread).
bool on_gtk_thread();

std::unique_ptr<Shell> make_gtk_shell();

}  // namespace mewrix::platform::linuxdesk
