// Starting a process that outlives this one.
//
// Start-up makes this process a child subreaper and sends every child SIGTERM at
// exit, so that the web-view processes end with the program. A process that must
// survive the program (the new copy after an update, a browser started for a
// page) therefore leaves the process tree: the subreaper mark is lifted for the
// moment of a double fork, so the grandchild is adopted by the system instead of
// by this process, and the mark is set again.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/services.h"

namespace mewrix::platform::linuxdesk {

namespace {

std::string os_error_text(int e) { return std::string(std::strerror(e)) + " (os error " + std::to_string(e) + ")"; }

struct Report {
  pid_t pid;
  int error;
};

// Between fork and exec only async-signal-safe calls.
void mark_all_close_on_exec() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  long max = ::sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (int fd = 3; fd < max; ++fd) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

void reset_signals() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &dfl, nullptr);
}

}  // namespace

void with_children_untied(const std::function<void()>& fn) {
  static std::mutex mu;
  std::lock_guard<std::mutex> g(mu);
  int was = 0;
  bool lifted = ::prctl(PR_GET_CHILD_SUBREAPER, &was) == 0 && was != 0 && ::prctl(PR_SET_CHILD_SUBREAPER, 0) == 0;
  try {
    fn();
  } catch (...) {
    if (lifted) ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    throw;
  }
  if (lifted) ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

Started start_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return {0, os_error_text(ENOENT)};
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {0, os_error_text(errno)};

  int fork_error = 0;
  with_children_untied([&] {
    pid_t mid = ::fork();
    if (mid < 0) {
      fork_error = errno;
      return;
    }
    if (mid == 0) {
      ::close(fds[0]);
      ::setsid();
      pid_t child = ::_Fork();
      if (child == 0) {
        reset_signals();
        mark_all_close_on_exec();
        ::execv(args[0], args.data());
        Report failed{0, errno};
        (void)!::write(fds[1], &failed, sizeof failed);
        ::_exit(127);
      }
      Report started{child, child < 0 ? errno : 0};
      (void)!::write(fds[1], &started, sizeof started);
      ::_exit(0);
    }
    ::close(fds[1]);
    fds[1] = -1;
    int status = 0;
    while (::waitpid(mid, &status, 0) < 0 && errno == EINTR) {
    }
  });
  if (fds[1] >= 0) ::close(fds[1]);
  if (fork_error) {
    ::close(fds[0]);
    return {0, os_error_text(fork_error)};
  }
  // The first report names the new process; a second one comes only when its exec
  // failed. The end of the pipe means the exec succeeded.
  pid_t pid = 0;
  int error = 0;
  for (;;) {
    Report r{};
    ssize_t n = ::read(fds[0], &r, sizeof r);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof r)) break;
    if (r.pid > 0) pid = r.pid;
    if (r.error) error = r.error;
  }
  ::close(fds[0]);
  if (error) return {0, os_error_text(error)};
  if (pid <= 0) return {0, os_error_text(ECHILD)};
  return {static_cast<std::uint32_t>(pid), {}};
}

}  // namespace mewrix::platform::linuxdesk
