#pragma once
// Hearing of changes to the files of one folder instead of looking at them again
// and again. The folder need not exist yet, and may be deleted or replaced
// (renamed over) while watched: the watch follows the folder at its path.
#include <cstdint>
#include <filesystem>

namespace mewrix::platform {

class FolderWatch {
 public:
  // How often the watch looks again for a folder it cannot watch yet (it and its
  // parent missing), or at all where the system offers no watch.
  static constexpr std::int64_t kLookAgainMs = 400;

  explicit FolderWatch(std::filesystem::path folder);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Waits until a file in the folder may have changed (written and closed,
  // moved in or out, created, deleted, its attributes changed), the folder
  // appeared, went or was replaced, or `timeout_ms` passed. True unless the time
  // ran out with nothing heard. While the folder cannot be watched, each wait
  // lasts at most kLookAgainMs and answers true: the caller looks for itself.
  bool wait(std::int64_t timeout_ms);
  // Both the folder and its parent are watched: `wait` hears every change.
  bool watching() const { return folder_wd_ >= 0 && parent_wd_ >= 0; }

 private:
  // Adds the watches that are missing; true when the folder's watch is new.
  bool arm();
  // Reads what the system queued; true when any of it counts.
  bool drain();

  std::filesystem::path folder_;
  int fd_ = -1;
  int folder_wd_ = -1;
  int parent_wd_ = -1;
  bool armed_once_ = false;
};

}  // namespace mewrix::platform
