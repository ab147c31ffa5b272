#include "net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace mewrix::net {

namespace {

sockaddr_in loopback_addr(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void set_timeval_option(int fd, int opt, int ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, opt, &tv, sizeof tv);
}

}  // namespace

void Socket::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Result<Socket> listen_loopback(std::uint16_t port) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) return make_error(errno_text("socket"));
  int one = 1;
  ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = loopback_addr(port);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return make_error(errno_text("bind"));
  if (::listen(s.fd(), 128) != 0) return make_error(errno_text("listen"));
  return s;
}

std::uint16_t local_port(const Socket& s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

Result<Socket> connect_loopback(std::uint16_t port, int timeout_ms) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valid()) return make_error(errno_text("socket"));
  sockaddr_in a = loopback_addr(port);
  if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (errno != EINPROGRESS) return make_error(errno_text("connect"));
    pollfd p{s.fd(), POLLOUT, 0};
    int r;
    do {
      r = ::poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return make_error("connect: timed out");
    if (r < 0) return make_error(errno_text("poll"));
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
      errno = err;
      return make_error(errno_text("connect"));
    }
  }
  int flags = ::fcntl(s.fd(), F_GETFL);
  ::fcntl(s.fd(), F_SETFL, flags & ~O_NONBLOCK);
  return s;
}

void set_write_timeout(const Socket& s, int ms) { set_timeval_option(s.fd(), SO_SNDTIMEO, ms); }
void set_read_timeout(const Socket& s, int ms) { set_timeval_option(s.fd(), SO_RCVTIMEO, ms); }

void set_nodelay(const Socket& s) {
  int one = 1;
  ::setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool write_all(const Socket& s, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(s.fd(), data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::size_t write_now(int fd, std::string_view data) {
  ssize_t n;
  do {
    n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

long read_some(const Socket& s, std::string& out, std::size_t max, int timeout_ms) {
  out.clear();
  pollfd p{s.fd(), POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return -1;
  out.resize(max);
  ssize_t n;
  do {
    n = ::recv(s.fd(), out.data(), max, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    out.clear();
    return -1;
  }
  out.resize(static_cast<std::size_t>(n));
  return static_cast<long>(n);
}

void finish_and_drain(const Socket& s, std::size_t max_bytes, int max_ms) {
  ::shutdown(s.fd(), SHUT_WR);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
  std::string buf;
  std::size_t total = 0;
  while (total < max_bytes) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    long n = read_some(s, buf, 65536, static_cast<int>(left));
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
}

Wakeup::Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Wakeup::~Wakeup() {
  if (fd_ >= 0) ::close(fd_);
}

void Wakeup::signal() {
  const std::uint64_t one = 1;
  (void)!::write(fd_, &one, sizeof one);
}

bool Wakeup::take() {
  std::uint64_t count = 0;
  return ::read(fd_, &count, sizeof count) == sizeof count;
}

WaitResult wait_for_peer_or_wakeup(const Socket& s, Wakeup& w, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return WaitResult::timed_out;
    pollfd p[2] = {{w.fd(), POLLIN, 0}, {s.fd(), POLLIN | POLLRDHUP, 0}};
    const int r = ::poll(p, 2, static_cast<int>(left));
    if (r < 0 && errno != EINTR) return WaitResult::peer_closed;
    if (r <= 0) continue;
    if (p[1].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return WaitResult::peer_closed;
    if (p[1].revents & POLLIN) {
      char drop[4096];
      const ssize_t n = ::recv(s.fd(), drop, sizeof drop, 0);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return WaitResult::peer_closed;
    }
    if ((p[0].revents & POLLIN) && w.take()) return WaitResult::woken;
  }
}

}  // namespace mewrix::net
