#pragma once
// One running copy per user, named events between copies, waiting for a previous
// copy, and tying child processes to this one's lifetime.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace mewrix::platform {

// A named event that this process created or opened and can wait on.
class NamedEvent {
 public:
  virtual ~NamedEvent() = default;
  // Blocks until the event is set. False when waiting failed (the event is gone).
  // An auto-reset event is cleared by the wait that it wakes.
  virtual bool wait() = 0;
};

enum class LockResult {
  Acquired,  // this copy holds the single-instance lock now
  Busy,      // another copy holds it
  Denied,    // it exists but this process may not open it
  Failed,    // it cannot be created at all
};

enum class WaitResult {
  Ended,       // the process ended within the time
  TimedOut,    // still running when the time ran out
  OpenFailed,  // no such process (already gone), or not allowed to watch it
  Failed,      // the wait itself failed
};

// How a new copy of the program answered the running copy's offer to hand over.
enum class HandoffResult {
  Confirmed,     // the new copy runs and takes over
  NewCopyEnded,  // the new copy ended before it confirmed
  TimedOut,      // no confirmation within the time
  Failed,        // waiting failed
};

// The running copy's half of a hand-off to a new copy: an event that the new copy
// sets (with --handoff-event) once it runs. Only a process of the same user can
// set it.
class HandoffOffer {
 public:
  virtual ~HandoffOffer() = default;
  virtual const std::string& name() const = 0;
  // Waits up to `timeout_ms` for the confirmation; gives up as soon as process
  // `pid` ends (0: no process to watch).
  virtual HandoffResult wait(std::uint32_t pid, std::int64_t timeout_ms) = 0;
};

// Starting a copy with raised rights.
struct ElevatedStart {
  enum class Outcome { Started, Cancelled, Failed };
  Outcome outcome = Outcome::Failed;
  std::uint32_t pid = 0;  // 0 when the system does not tell
  std::string error;      // Failed only
};

class Instance {
 public:
  virtual ~Instance() = default;
  // Takes the per-user single-instance lock without blocking.
  virtual LockResult try_lock_single_instance() = 0;
  // Releases the lock when held; harmless when not.
  virtual void release_single_instance() = 0;
  // Opens the event `name` (created by another process) and sets it. False when it
  // does not exist or cannot be set.
  virtual bool set_event(std::string_view name) = 0;
  // Creates or opens the event `name`, not set. None when that fails.
  virtual std::unique_ptr<NamedEvent> create_event(std::string_view name, bool manual_reset) = 0;
  // Waits up to `timeout_ms` for process `pid` to end.
  virtual WaitResult wait_for_process(std::uint32_t pid, std::int64_t timeout_ms) = 0;
  virtual std::uint32_t own_pid() = 0;
  // Makes the processes this program starts end together with it. False when that
  // cannot be arranged.
  virtual bool tie_children_to_process() = 0;
  // Whether the process runs with raised rights (administrator, root).
  virtual bool is_elevated() = 0;

  // Offers a hand-off under the event `name`. None when the event cannot be made.
  virtual std::unique_ptr<HandoffOffer> offer_handoff(std::string_view name) = 0;
  // Lets process `pid`, started by this one, outlive it (the new copy of a
  // hand-off is not ended with the old one).
  virtual void let_process_outlive(std::uint32_t pid) = 0;
  // Whether the program can restart itself with raised rights here. Where the
  // window system has no privilege separation between a user's windows (X11)
  // there is nothing to gain and a root web view is a risk, so it cannot.
  virtual bool elevated_restart_supported() = 0;
  // Starts `exe` with `args` with raised rights (the system may ask the user).
  virtual ElevatedStart start_elevated(const std::string& exe, const std::vector<std::string>& args) = 0;
};

}  // namespace mewrix::platform

namespace mewrix::platform {

// The folder that holds the lock and the named events: "$XDG_RUNTIME_DIR/mewrix",
// or "/tmp/mewrix-<uid>" without a usable XDG_RUNTIME_DIR. Created with mode 0700
// and refused unless it is a real folder owned by this user with no access for
// anyone else. Error text when it cannot be had.
Result<std::string> runtime_dir();

// The POSIX implementation: an flock on "single-instance.lock" in `dir` (the
// runtime folder above when empty), named events as unix datagram sockets in the
// same folder, process waits through pidfd. Event names are reduced to letters,
// digits, ".", "_" and "-", so a name from the command line can never leave the
// folder.
std::unique_ptr<Instance> make_posix_instance(std::string dir = {});

// The file name that stands for event `name` inside the runtime folder.
std::string event_file_name(std::string_view name);

}  // namespace mewrix::platform
