// Folder changes on Linux through inotify: one watch on the folder for changes
// of its files, one on its parent for the folder itself appearing, going or being
// replaced.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/folder_watch.h"

namespace mewrix::platform {

namespace {
constexpr std::uint32_t kFolderMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB |
                                      IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kParentMask =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}  // namespace

FolderWatch::FolderWatch(std::filesystem::path folder) : folder_(std::move(folder)) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  arm();
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderWatch::arm() {
  if (fd_ < 0) return false;
  if (parent_wd_ < 0) {
    std::filesystem::path parent = folder_.parent_path();
    if (parent.empty()) parent = ".";
    parent_wd_ = inotify_add_watch(fd_, parent.c_str(), kParentMask);
  }
  bool fresh = false;
  if (folder_wd_ < 0) {
    folder_wd_ = inotify_add_watch(fd_, folder_.c_str(), kFolderMask);
    fresh = folder_wd_ >= 0 && armed_once_;
  }
  armed_once_ = true;
  return fresh;
}

bool FolderWatch::drain() {
  alignas(inotify_event) char buf[4096];
  bool heard = false;
  const std::string name = folder_.filename().string();
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    for (char* p = buf; p < buf + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      p += sizeof(inotify_event) + e->len;
      if (e->mask & IN_Q_OVERFLOW) {
        heard = true;
      } else if (e->wd == folder_wd_) {
        heard = true;
        if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          // Gone or moved away: follow the path again, not the old folder.
          if (!(e->mask & IN_IGNORED)) inotify_rm_watch(fd_, folder_wd_);
          folder_wd_ = -1;
        }
      } else if (e->wd == parent_wd_) {
        if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          if (!(e->mask & IN_IGNORED)) inotify_rm_watch(fd_, parent_wd_);
          parent_wd_ = -1;
          heard = true;
        } else if (e->len && name == e->name) {
          // The folder appeared, went, or another one took its name: watch
          // whatever now stands at the path.
          if (folder_wd_ >= 0) inotify_rm_watch(fd_, folder_wd_);
          folder_wd_ = -1;
          heard = true;
        }
      }
    }
  }
  return heard;
}

bool FolderWatch::wait(std::int64_t timeout_ms) {
  if (arm()) return true;
  if (drain()) {
    arm();
    return true;
  }
  if (!watching()) {
    // Not (yet) heard of: look again soon, and let the caller look too. The
    // watches that do exist still end the wait early.
    std::int64_t ms = timeout_ms < kLookAgainMs ? timeout_ms : kLookAgainMs;
    if (fd_ >= 0) {
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, int(ms < 0 ? 0 : ms));
      drain();
    } else if (ms > 0) {
      ::usleep(useconds_t(ms) * 1000);
    }
    arm();
    return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, int(left.count() < 0 ? 0 : left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      // No waiting on the watch: sleep out the time and let the caller look.
      ::poll(nullptr, 0, int(left.count() < 0 ? 0 : left.count()));
      return true;
    }
    if (r > 0 && drain()) {
      arm();
      return true;
    }
    if (r <= 0 && std::chrono::steady_clock::now() >= deadline) return false;
  }
}

}  // namespace mewrix::platform
