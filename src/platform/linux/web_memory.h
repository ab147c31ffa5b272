#pragma once

// How far the web engine lets a page's process grow before it keeps less.
//
// Left to itself the engine measures a page's process against the machine's
// memory (up to 3 GiB) and starts releasing what it keeps only past a third of
// that: a pet resting all day never comes near, so its process keeps the caches
// a browser tab would. Against the limit below the resting pet sits between the
// two thresholds: the engine keeps less (caches dropped, freed memory handed
// back) without releasing everything at every check, and never ends the process
// for its size.
//
// Each check measures the process by reading /proc/self/smaps on the page's
// main thread, whose cost grows with the process's mappings: 13-33 ms in a
// pet's web process (some 1,750-2,100 mappings, most of them the allocator's
// freed runs split off from its kept ones), during which a key or a frame
// waits. The checks come as often as the engine's own default has them, once
// every 30 s, not more.
namespace mewrix::platform::linuxdesk {

struct WebMemoryPressure {
  unsigned limit_mb;    // the footprint the thresholds are shares of
  double conservative;  // past this share the engine keeps less
  double strict;        // past this share it releases all it can at every check
  double kill;          // past this share the process is ended; 0: never
  double poll_seconds;  // how often the process measures itself
};

inline constexpr WebMemoryPressure kPageMemoryPressure{200, 0.3, 0.9, 0, 30};

}  // namespace mewrix::platform::linuxdesk
