#include "util/fs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>

namespace mewrix::fs {

namespace stdfs = std::filesystem;

Result<std::string> read_file(const stdfs::path& path) {
  std::error_code ec;
  if (stdfs::is_directory(path, ec)) return make_error("Is a directory (os error 21)");
  // Plain reads, no file stream: a stream builds the C++ library's locale on
  // first use, and an agent hook, which reads settings.json and exits, would pay
  // more for that than for the read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(std::string(std::strerror(errno)));
  std::string out;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return make_error("read failed");
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

stdfs::path temp_sibling(const stdfs::path& target, std::uint64_t n) {
  stdfs::path p = target;
  p += "." + std::to_string(::getpid()) + "." + std::to_string(n) + ".tmp";
  return p;
}

static std::string errno_text(const char* what) {
  return std::string(what) + ": " + std::strerror(errno) + " (os error " + std::to_string(errno) + ")";
}

stdfs::path resolve_links(const stdfs::path& path) {
  stdfs::path p = path;
  // The system's own bound on a chain of links; a loop ends here and is written
  // as the path it reached (the write then fails with the system's error).
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!stdfs::is_symlink(stdfs::symlink_status(p, ec)) || ec) return p;
    stdfs::path next = stdfs::read_symlink(p, ec);
    if (ec) return p;
    p = next.is_absolute() ? next : (p.parent_path() / next);
    p = p.lexically_normal();
  }
  return p;
}

Status write_file_atomic(const stdfs::path& link_or_target, std::string_view bytes,
                         std::atomic<std::uint64_t>& counter) {
  // The temporary file goes beside the real file, so the final rename replaces
  // it rather than the link (a rename across folders would fail anyway).
  const stdfs::path target = resolve_links(link_or_target);
  // Every error names the file, so the user knows which one to look at.
  auto failed = [&](const char* step) { return make_error(target.string() + ": " + errno_text(step)); };
  // A rename needs only the folder to be writable, so a file the user made
  // read-only (to freeze it) would be replaced anyway: refuse instead. Root's
  // access() allows everything, so a file without any write bit counts too.
  // An existing file keeps its permission bits; a new one gets 0644 as always.
  std::optional<mode_t> keep_mode;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
      return make_error(target.string() + " is read-only");
    keep_mode = st.st_mode & 0777;
  }
  std::error_code ec;
  if (target.has_parent_path()) {
    stdfs::create_directories(target.parent_path(), ec);
    if (ec)
      return make_error(target.string() + ": " + ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  }
  std::uint64_t n = counter.fetch_add(1);
  stdfs::path tmp = temp_sibling(target, n);
  // Private until it has the target's mode, so a file kept at 0600 is never
  // readable by others, not even for the moment before the rename.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, keep_mode ? 0600 : 0644);
  if (fd < 0) return failed("create");
  auto give_up = [&](const char* step) {
    Status e = failed(step);
    ::close(fd);
    ::unlink(tmp.c_str());
    return e;
  };
  if (keep_mode && ::fchmod(fd, *keep_mode) != 0) return give_up("chmod");
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      return give_up("write");
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  if (::fsync(fd) != 0) return give_up("fsync");
  ::close(fd);
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    Status e = failed("rename");
    ::unlink(tmp.c_str());
    return e;
  }
  // Make the rename itself durable.
  stdfs::path dir = target.has_parent_path() ? target.parent_path() : stdfs::path(".");
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

Result<stdfs::path> move_aside_broken(const stdfs::path& target) {
  stdfs::path aside = target;
  aside += ".broken-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  // Never replace an earlier copy kept aside in the same second.
  for (int k = 1; stdfs::exists(aside); ++k) {
    aside = target;
    aside += ".broken-" + std::to_string(static_cast<long long>(std::time(nullptr))) + "-" + std::to_string(k);
  }
  if (::rename(target.c_str(), aside.c_str()) != 0) return make_error(errno_text("rename"));
  return aside;
}

bool process_running(long pid) {
  if (pid <= 0) return true;  // not a writer's id: leave the file alone
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::vector<stdfs::path> remove_stale_temp_files(const stdfs::path& dir, std::string_view prefix,
                                                 std::string_view suffix) {
  std::vector<stdfs::path> removed;
  std::error_code ec;
  for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    std::size_t at = prefix.size();
    long pid = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < 100'000'000)
      pid = pid * 10 + (name[at++] - '0');
    if (at == prefix.size() || at >= name.size() || (name[at] != '.' && name[at] != '-')) continue;
    if (process_running(pid)) continue;
    std::error_code st_ec;
    if (!stdfs::is_regular_file(stdfs::symlink_status(it->path(), st_ec)) || st_ec) continue;
    if (::unlink(it->path().c_str()) == 0) removed.push_back(it->path());
  }
  return removed;
}

namespace {
std::recursive_mutex& local_mutex_for(const stdfs::path& target) {
  static std::mutex table_mutex;
  static std::map<std::string, std::unique_ptr<std::recursive_mutex>> table;
  std::error_code ec;
  stdfs::path abs = stdfs::absolute(target, ec);
  std::string key = (ec ? target : abs.lexically_normal()).string();
  std::lock_guard<std::mutex> g(table_mutex);
  auto& slot = table[key];
  if (!slot) slot = std::make_unique<std::recursive_mutex>();
  return *slot;
}
thread_local std::map<std::string, int> t_flock_depth;
}  // namespace

FileLock::FileLock(const stdfs::path& target) : local_(local_mutex_for(target)) {
  stdfs::path lock_path = target;
  lock_path += ".lock";
  std::string key = lock_path.string();
  lock_key_ = key;
  // The in-process mutex is recursive so a holder may call a helper that locks
  // again; the flock is taken once per thread.
  if (t_flock_depth[key]++ > 0) return;
  std::error_code ec;
  if (target.has_parent_path()) stdfs::create_directories(target.parent_path(), ec);
  fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ >= 0) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    owns_flock_ = true;
  }
}

FileLock::~FileLock() {
  auto it = t_flock_depth.find(lock_key_);
  if (it != t_flock_depth.end() && --it->second == 0) t_flock_depth.erase(it);
  if (fd_ >= 0) {
    if (owns_flock_) ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

}  // namespace mewrix::fs
