#pragma once
// Replacing the live settings and bringing the running program in line with them:
// the page command `update_settings` and the reload after a file change.
#include "app/app.h"

namespace mewrix::app {

// Cleans `patch` (a whole record read from the page), saves it and only then makes
// it the live record, applies it, broadcasts it and returns the record as stored;
// a failed save changes nothing and is returned as the error text.
Result<AppSettings> update_settings(App& app, AppSettings patch);

// Reloads settings.json. A file that exists but cannot be read whole is kept aside
// and the live record written in its place (a typo in a hand edit must not reset
// everything), with a notice in the pet; a missing file gives the defaults. Applies what differs and emits "mewrix-cats" and
// "mewrix-settings". Saves nothing. Any thread.
void reload_and_apply_settings(App& app);

// The pet-hide rule of the settings: the pet is hidden while OBS asks for it
// (`obsEnabled` and `obsHidePet`), or while live capture asks for it
// (`liveCaptureEnabled` and `liveHidePet`) and its window is open. The tray's
// pause hides it on top of this.
bool pet_hidden_by_settings(const AppSettings& s, bool live_window_open);

// The start-with-the-system entry; error text from the platform.
Status set_autostart(App& app, bool enabled);

}  // namespace mewrix::app
