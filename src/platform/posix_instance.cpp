#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/instance.h"

namespace mewrix::platform {

namespace {

Result<std::string> ensure_private_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return make_error("cannot create " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return make_error("cannot examine " + path + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return make_error(path + " is not a folder");
  if (st.st_uid != ::geteuid()) return make_error(path + " belongs to another user");
  if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
    return make_error("cannot restrict " + path + ": " + std::strerror(errno));
  return path;
}

bool fill_address(sockaddr_un& addr, const std::string& path) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

class SocketEvent : public NamedEvent {
 public:
  SocketEvent(int fd, std::string path, bool manual) : fd_(fd), path_(std::move(path)), manual_(manual) {}
  ~SocketEvent() override {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  bool wait() override {
    if (manual_ && signalled_) return true;
    for (;;) {
      char buf[16];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n >= 0) {
        signalled_ = true;
        return true;
      }
      if (errno == EINTR) continue;
      return false;
    }
  }

 private:
  int fd_;
  std::string path_;
  bool manual_;
  bool signalled_ = false;
};

std::vector<pid_t> child_pids() {
  std::vector<pid_t> out;
  pid_t self = ::getpid();
  std::error_code ec;
  for (auto& ent : std::filesystem::directory_iterator("/proc", ec)) {
    std::string name = ent.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f(ent.path() / "stat");
    std::string line;
    if (!std::getline(f, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == self)
      out.push_back(static_cast<pid_t>(std::atol(name.c_str())));
  }
  return out;
}

// Children that are to outlive this process (the new copy of a hand-off).
std::atomic<pid_t> g_outliving[8];

bool outlives(pid_t p) {
  for (auto& slot : g_outliving)
    if (slot.load() == p) return true;
  return false;
}

void end_children() {
  for (pid_t p : child_pids())
    if (!outlives(p)) ::kill(p, SIGTERM);
}

int open_pidfd(std::uint32_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)); }

// The hand-off event: a datagram socket that takes the credentials of each
// sender, so a message counts only when it comes from this user's processes.
class SocketHandoff : public HandoffOffer {
 public:
  SocketHandoff(int fd, std::string path, std::string name) : fd_(fd), path_(std::move(path)), name_(std::move(name)) {}
  ~SocketHandoff() override {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  const std::string& name() const override { return name_; }

  HandoffResult wait(std::uint32_t pid, std::int64_t timeout_ms) override {
    int pfd = pid != 0 ? open_pidfd(pid) : -1;
    if (pid != 0 && pfd < 0) return HandoffResult::NewCopyEnded;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    HandoffResult result = HandoffResult::TimedOut;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd fds[2] = {{fd_, POLLIN, 0}, {pfd, POLLIN, 0}};
      int r = ::poll(fds, pfd >= 0 ? 2 : 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        result = HandoffResult::Failed;
        break;
      }
      if (r == 0) break;
      // A confirmation counts even when the new copy ended right after it.
      if ((fds[0].revents & POLLIN) && from_own_user()) {
        result = HandoffResult::Confirmed;
        break;
      }
      if (pfd >= 0 && (fds[1].revents & POLLIN)) {
        result = HandoffResult::NewCopyEnded;
        break;
      }
    }
    if (pfd >= 0) ::close(pfd);
    return result;
  }

 private:
  // Reads one message; true when its sender runs as this user.
  bool from_own_user() {
    char byte;
    iovec iov{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    if (::recvmsg(fd_, &msg, MSG_DONTWAIT) < 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
        ucred cred;
        std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
        return cred.uid == ::geteuid();
      }
    }
    return false;
  }

  int fd_;
  std::string path_;
  std::string name_;
};

class PosixInstance : public Instance {
 public:
  explicit PosixInstance(std::string dir) : fixed_dir_(std::move(dir)) {}
  ~PosixInstance() override { release_single_instance(); }

  LockResult try_lock_single_instance() override {
    auto dir = folder();
    if (!dir) return LockResult::Failed;
    std::string path = *dir + "/single-instance.lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno == EACCES || errno == EPERM ? LockResult::Denied : LockResult::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int e = errno;
      ::close(fd);
      return e == EWOULDBLOCK ? LockResult::Busy : LockResult::Failed;
    }
    int old = lock_fd_.exchange(fd);
    if (old >= 0) ::close(old);
    return LockResult::Acquired;
  }

  void release_single_instance() override {
    int fd = lock_fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
  }

  bool set_event(std::string_view name) override {
    auto dir = folder();
    if (!dir) return false;
    sockaddr_un addr;
    if (!fill_address(addr, *dir + "/" + event_file_name(name))) return false;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    char one = 1;
    ssize_t n = ::sendto(fd, &one, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::close(fd);
    return n == 1;
  }

  std::unique_ptr<NamedEvent> create_event(std::string_view name, bool manual_reset) override {
    std::string path;
    int fd = bind_event(name, path);
    if (fd < 0) return nullptr;
    return std::make_unique<SocketEvent>(fd, path, manual_reset);
  }

  std::unique_ptr<HandoffOffer> offer_handoff(std::string_view name) override {
    std::string path;
    int fd = bind_event(name, path);
    if (fd < 0) return nullptr;
    int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
      ::close(fd);
      ::unlink(path.c_str());
      return nullptr;
    }
    return std::make_unique<SocketHandoff>(fd, path, std::string(name));
  }

  void let_process_outlive(std::uint32_t pid) override {
    for (auto& slot : g_outliving) {
      pid_t empty = 0;
      if (slot.compare_exchange_strong(empty, static_cast<pid_t>(pid))) return;
    }
  }

  bool elevated_restart_supported() override { return false; }

  ElevatedStart start_elevated(const std::string&, const std::vector<std::string>&) override {
    ElevatedStart r;
    r.error = "restarting with raised rights is not supported on this system";
    return r;
  }

  WaitResult wait_for_process(std::uint32_t pid, std::int64_t timeout_ms) override {
    int pfd = open_pidfd(pid);
    if (pfd < 0) return WaitResult::OpenFailed;
    pollfd p{pfd, POLLIN, 0};
    int r;
    do {
      r = ::poll(&p, 1, static_cast<int>(timeout_ms));
    } while (r < 0 && errno == EINTR);
    ::close(pfd);
    if (r > 0) return WaitResult::Ended;
    if (r == 0) return WaitResult::TimedOut;
    return WaitResult::Failed;
  }

  std::uint32_t own_pid() override { return static_cast<std::uint32_t>(::getpid()); }

  // Orphaned grandchildren come back to this process, and every child gets SIGTERM
  // when the program ends (quick_exit and normal exit alike).
  bool tie_children_to_process() override {
    static std::once_flag once;
    bool ok = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    std::call_once(once, [] {
      std::at_quick_exit(end_children);
      std::atexit(end_children);
    });
    return ok;
  }

  bool is_elevated() override { return ::geteuid() == 0; }

 private:
  // Binds the datagram socket of event `name`; -1 when that fails.
  int bind_event(std::string_view name, std::string& path) {
    auto dir = folder();
    if (!dir) return -1;
    path = *dir + "/" + event_file_name(name);
    sockaddr_un addr;
    if (!fill_address(addr, path)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      // A socket file left by a copy that ended without cleaning up: nobody
      // answers on it any more, so it can be replaced.
      bool stale = errno == EADDRINUSE && !set_probe(addr);
      if (!stale || ::unlink(path.c_str()) != 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
      }
    }
    return fd;
  }
  Result<std::string> folder() {
    if (!fixed_dir_.empty()) return ensure_private_dir(fixed_dir_);
    return runtime_dir();
  }
  // Whether something still receives on the socket at `addr`.
  static bool set_probe(const sockaddr_un& addr) {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    bool alive = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return alive;
  }

  std::string fixed_dir_;
  std::atomic<int> lock_fd_{-1};
};

}  // namespace

std::string event_file_name(std::string_view name) {
  std::string out = "event-";
  for (unsigned char c : name) {
    bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    out.push_back(keep ? static_cast<char>(c) : '_');
  }
  // Keep socket paths short; long names keep a hash of the whole name.
  if (out.size() > 72) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    out = out.substr(0, 54) + "-" + buf;
  }
  return out;
}

Result<std::string> runtime_dir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/') {
    auto r = ensure_private_dir(std::string(xdg) + "/mewrix");
    if (r) return r;
  }
  return ensure_private_dir("/tmp/mewrix-" + std::to_string(::geteuid()));
}

std::unique_ptr<Instance> make_posix_instance(std::string dir) {
  return std::make_unique<PosixInstance>(std::move(dir));
}

}  // namespace mewrix::platform
