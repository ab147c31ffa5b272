#pragma once
// Handing the running copy's place to a new copy of the program: the new copy is
// started with --wait-pid <this pid> --handoff-event <name>, confirms through the
// event once it runs, waits for this copy to end and takes the single-instance
// lock. This copy keeps running, and says so, when the new copy does not confirm.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"

namespace mewrix::app {

// How the new copy is started: the arguments after the executable; the outcome
// (a cancelled start is silent).
using CopyLauncher = std::function<platform::ElevatedStart(const std::vector<std::string>& args)>;

// The hand-off event's name for attempt `n` of process `pid`.
std::string handoff_event_name(std::uint32_t pid, std::uint64_t n);

// Thread body of one attempt: offers the hand-off, starts the new copy, waits up
// to 15 s for its confirmation and then hands over (input paused, OBS stopped,
// the loop asked to end with status 0, the process ended at the latest 3.5 s
// later). A failure or a refused start shows the "handoff_timeout" warning in
// `locale`; a cancelled start shows nothing. Either way this copy goes on and
// `admin_restart_running` is cleared. True when it handed over.
bool restart_with_handoff(App& app, const CopyLauncher& launch, const std::string& locale);

// The restart with raised rights: nothing where the platform has none, in an
// elevated process, without a known executable, or while an attempt runs; else
// one attempt on a thread of its own.
void restart_as_admin_once(App& app);

// The error the page command answers where the platform has no such restart.
inline constexpr const char* kElevatedRestartUnsupported =
    "Restarting as administrator is not supported on this system";

}  // namespace mewrix::app
