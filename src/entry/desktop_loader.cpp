// The desktop part travels inside the executable as a shared object, so a normal
// start loads GTK, the web engine and the rest while the windowless modes load
// none of it, and the program stays one file to install, move and update.
//
// The object is copied into an anonymous in-memory file, sealed against change,
// and loaded through /proc/<pid>/fd/<n>; the descriptor stays open, so debuggers
// and profilers attached to the process find the object's symbols at that path.
// Where the system refuses in-memory files, an unnamed file in the user's cache
// folder serves instead.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "entry/entry.h"
#include "platform/system.h"

namespace mewrix::entry {

namespace {

bool write_whole(int fd, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// An in-memory file holding the object, sealed; -1 with `error` set on failure.
int in_memory_copy(std::span<const std::byte> object, std::string& error) {
#ifndef MFD_NOEXEC_SEAL
#define MFD_NOEXEC_SEAL 0x0008U
#endif
  // The file is mapped, never executed as a program: say so where the kernel
  // knows the flag (older kernels refuse it as unknown).
  int fd = ::memfd_create("mewrix-desktop", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_NOEXEC_SEAL);
  if (fd < 0 && errno == EINVAL) fd = ::memfd_create("mewrix-desktop", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    error = std::string("memfd_create: ") + std::strerror(errno);
    return -1;
  }
  if (!write_whole(fd, object) ||
      ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    error = std::string("in-memory copy: ") + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// An unnamed file in the user's cache folder holding the object; -1 on failure.
int on_disk_copy(std::span<const std::byte> object, std::string& error) {
  const std::string dir = platform::user_cache_dir().string();
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0700);
  if (fd < 0) {
    error = "unnamed file in " + dir + ": " + std::strerror(errno);
    return -1;
  }
  if (!write_whole(fd, object)) {
    error = "unnamed file in " + dir + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

void* load(int fd, std::string& error) {
  const std::string path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
  // Lazy binding, as for the libraries an executable names: a start resolves only
  // the functions it calls, not every one of the toolkit and the web engine.
  void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    error = why ? why : "dlopen failed";
  }
  return handle;
}

}  // namespace

void release_read_pages(std::span<const std::byte> bytes) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = (reinterpret_cast<std::uintptr_t>(bytes.data()) + page - 1) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.size()) & ~(page - 1);
  // Best effort: pages that stay are only memory, never wrong bytes.
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

int run_desktop(std::span<const std::byte> object, int argc, char** argv) {
  std::string memory_error, disk_error;
  void* handle = nullptr;
  if (const int fd = in_memory_copy(object, memory_error); fd >= 0) {
    handle = load(fd, memory_error);
    if (!handle) ::close(fd);
  }
  if (!handle) {
    if (const int fd = on_disk_copy(object, disk_error); fd >= 0) {
      handle = load(fd, disk_error);
      if (!handle) ::close(fd);
    }
  }
  // The executable's own pages of the object were read once, for the copy; kept,
  // they would stay resident in this process for as long as it runs (the
  // object's whole size, which the loaded copy holds again).
  release_read_pages(object);
  if (!handle) {
    std::fprintf(stderr, "[mewrix] the desktop part could not be loaded: %s; %s\n", memory_error.c_str(),
                 disk_error.c_str());
    return 1;
  }
  using Entry = int (*)(int, char**);
  const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kDesktopEntryName));
  if (!entry) {
    std::fprintf(stderr, "[mewrix] the desktop part has no entry point %s\n", kDesktopEntryName);
    return 1;
  }
  return entry(argc, argv);
}

}  // namespace mewrix::entry
