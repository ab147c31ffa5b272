#pragma once
// Whole-file reads and crash-safe writes.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace mewrix::fs {

// Reads a whole file. Error text on a missing or unreadable file.
Result<std::string> read_file(const std::filesystem::path& path);

// Temporary sibling of `target` for one save: "<target>.<pid>.<n>.tmp", e.g.
// settings.json.4242.0.tmp.
std::filesystem::path temp_sibling(const std::filesystem::path& target, std::uint64_t n);

// The file a path finally names: symbolic links followed (a relative link is read
// from the link's own folder), also when the last one points at a file that does
// not exist yet. A path that is no link comes back as it is.
std::filesystem::path resolve_links(const std::filesystem::path& path);

// Creates the parent folders, writes `bytes` to the temporary sibling numbered
// by `counter` (taken with an atomic add), flushes it to disk and renames it over
// `target`. When `target` is a symbolic link (a dotfile manager's), the file it
// points at is replaced and the link stays. An existing file keeps its
// permission bits (a new one is made 0644); one that is read-only (no write bit,
// or not writable by this process) is not replaced: "<file> is read-only". On
// failure the temporary file is removed and the error text, which names the
// file, is returned; the target keeps its previous content.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         std::atomic<std::uint64_t>& counter);

// Moves a file that could not be read aside as "<target>.broken-<unix time>" so a
// save never destroys data the user may want back. Returns the new path.
Result<std::filesystem::path> move_aside_broken(const std::filesystem::path& target);

// Removes this program's temporary files in `dir` whose writer has ended: regular
// files named "<prefix><pid><separator>...<suffix>", where <pid> names no running
// process and <separator> is '.' or '-'. A crash or kill during a save leaves
// such files behind. Returns the paths removed.
std::vector<std::filesystem::path> remove_stale_temp_files(const std::filesystem::path& dir, std::string_view prefix,
                                                           std::string_view suffix);

// Whether a process with this id runs (one of another user counts as running).
bool process_running(long pid);

// One lock per file: a mutex inside the process and an flock on "<target>.lock"
// across processes (the windowless MCP mode writes the same files). Blocks until
// both are held. If the lock file cannot be opened the process-wide mutex alone
// still serialises this process.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& target);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::unique_lock<std::recursive_mutex> local_;
  int fd_ = -1;
  bool owns_flock_ = false;
  std::string lock_key_;
};

}  // namespace mewrix::fs
