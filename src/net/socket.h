#pragma once
// Loopback TCP sockets: the listening side of the two local servers and the
// client side of the hook forwarder. Every read waits with poll() for at most a
// given time; every write goes out with MSG_NOSIGNAL so a peer that went away
// is an error, never a signal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace mewrix::net {

// Owns one file descriptor; move-only.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { close(); }
  Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Socket& operator=(Socket&& o) noexcept {
    if (this != &o) {
      close();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void close();

 private:
  int fd_ = -1;
};

// Binds 127.0.0.1:port and listens. Port 0 picks a free port (see local_port).
Result<Socket> listen_loopback(std::uint16_t port);
// The port a bound socket ended up on.
std::uint16_t local_port(const Socket& s);

// Connects to 127.0.0.1:port, giving up after `timeout_ms`.
Result<Socket> connect_loopback(std::uint16_t port, int timeout_ms);

// Socket options; errors are ignored by every caller, so they return nothing.
void set_write_timeout(const Socket& s, int ms);  // 0: none
void set_read_timeout(const Socket& s, int ms);   // 0: none
void set_nodelay(const Socket& s);

// Writes all of `data`; false on any error (including the write time-out).
bool write_all(const Socket& s, std::string_view data);

// Writes what the socket `fd` takes at once, never waiting; the count written (0
// when it takes nothing now or has failed).
std::size_t write_now(int fd, std::string_view data);

// Waits up to `timeout_ms` for the socket to become readable and reads at most
// `max` bytes into `out` (replacing it). Returns the count, 0 at end of stream,
// -1 on error or time-out.
long read_some(const Socket& s, std::string& out, std::size_t max, int timeout_ms);

// Ends the send side so the peer sees the reply, then reads and drops what the
// peer still sends (at most `max_bytes`, for at most `max_ms`), for the caller to
// close. Closing with unread input would reset the connection and could destroy
// the reply before the peer read it.
void finish_and_drain(const Socket& s, std::size_t max_bytes, int max_ms);

// Wakes a thread that waits on a socket with wait_for_peer_or_wakeup. Signals
// are kept until the waiter takes them, so none is lost.
class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;
  void signal();
  // Takes the pending signals; true when there were any.
  bool take();
  int fd() const { return fd_; }

 private:
  int fd_;
};

enum class WaitResult { woken, peer_closed, timed_out };

// Waits until `w` is signalled, the peer closes its side or the connection
// fails, or `timeout_ms` pass. What the peer sends meanwhile is read and dropped.
WaitResult wait_for_peer_or_wakeup(const Socket& s, Wakeup& w, int timeout_ms);

}  // namespace mewrix::net
