#include "net/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace mewrix::net {

namespace {
// A request this large counts as large for the pool (see Registry).
constexpr std::size_t kLargeRequest = 64 * 1024;
}  // namespace

// The open connections in order of arrival, and the worker pool, shared by the
// server, every connection and every worker (which may outlive the server).
struct Connection::Registry : std::enable_shared_from_this<Connection::Registry> {
  std::mutex mu;
  std::list<Connection*> live;
  std::size_t max_connections = kMaxConnections;
  std::size_t max_streams = kMaxStreams;
  std::size_t streams = 0;

  // Under `mu`.
  void remove(Connection* c) {
    for (auto it = live.begin(); it != live.end(); ++it) {
      if (*it != c) continue;
      if (c->phase_ == Phase::streaming) --streams;
      live.erase(it);
      return;
    }
  }

  // The pool, under `pool_mu`. Never destroy a connection under either lock:
  // its destructor takes `mu`.
  // Large requests (a big batch takes a while to read and answer) run on at
  // most half the workers, so the others stay free for short ones.
  std::mutex pool_mu;
  std::condition_variable pool_cv;
  std::deque<std::shared_ptr<Connection>> ready;
  std::deque<std::shared_ptr<Connection>> ready_large;
  std::size_t large_running = 0;
  std::size_t workers = 0;  // started and not gone with a stream
  std::size_t idle = 0;
  std::size_t max_workers = kWorkers;
  bool stopping = false;
  std::shared_ptr<Server::Handler> handler;
  Server::Spawner spawner;

  std::size_t max_large() const { return max_workers > 1 ? max_workers / 2 : 1; }
  // Requests a worker could start now.
  std::size_t startable() const {
    const std::size_t room = large_running < max_large() ? max_large() - large_running : 0;
    return ready.size() + std::min(room, ready_large.size());
  }

  void dispatch(std::shared_ptr<Connection> c) {
    {
      std::lock_guard<std::mutex> g(pool_mu);
      (c->received_.size() >= kLargeRequest ? ready_large : ready).push_back(std::move(c));
    }
    pool_cv.notify_one();
    top_up();
  }

  // Starts one more worker when more requests wait than workers are idle and
  // the pool has room. When none runs and none can start, the waiting requests
  // are closed.
  void top_up() {
    {
      std::lock_guard<std::mutex> g(pool_mu);
      if (startable() <= idle || workers >= max_workers) return;
      ++workers;
    }
    try {
      spawner([self = shared_from_this()] { self->work(); });
      return;
    } catch (...) {
    }
    std::deque<std::shared_ptr<Connection>> dropped, dropped_large;
    {
      std::lock_guard<std::mutex> g(pool_mu);
      --workers;
      if (workers == 0) {
        dropped.swap(ready);
        dropped_large.swap(ready_large);
      }
    }
  }

  void work() {
    std::unique_lock<std::mutex> lk(pool_mu);
    for (;;) {
      if (startable() == 0) {
        if (stopping && ready_large.empty()) break;
        ++idle;
        pool_cv.wait(lk, [&] { return startable() > 0 || (stopping && ready_large.empty()); });
        --idle;
        continue;
      }
      const bool large = ready.empty();
      auto& queue = large ? ready_large : ready;
      std::shared_ptr<Connection> c = std::move(queue.front());
      queue.pop_front();
      if (large) ++large_running;
      std::shared_ptr<Server::Handler> h = handler;
      lk.unlock();
      (*h)(*c);
      const bool left = c->left_pool_;
      c.reset();
      lk.lock();
      if (large) {
        --large_running;
        if (!ready_large.empty()) pool_cv.notify_one();
      }
      if (left) {
        lk.unlock();
        return;  // no longer counted among the workers
      }
    }
    --workers;
  }

  // The calling worker stays with a stream: another one takes what waits.
  void leave_pool() {
    {
      std::lock_guard<std::mutex> g(pool_mu);
      --workers;
    }
    top_up();
  }
};

Connection::~Connection() {
  std::lock_guard<std::mutex> g(registry_->mu);
  registry_->remove(this);
}

bool Connection::request_read() {
  std::lock_guard<std::mutex> g(registry_->mu);
  if (given_up_.load()) return false;
  if (phase_ == Phase::reading) phase_ = Phase::working;
  return true;
}

bool Connection::begin_stream() {
  {
    std::lock_guard<std::mutex> g(registry_->mu);
    if (given_up_.load()) return false;
    if (phase_ == Phase::streaming) return true;
    if (registry_->streams >= registry_->max_streams) return false;
    phase_ = Phase::streaming;
    ++registry_->streams;
  }
  left_pool_ = true;
  registry_->leave_pool();
  return true;
}

LineReader request_reader(Connection& c, int read_timeout_ms) {
  LineReader r(c.socket(), 8192, read_timeout_ms, &c.given_up());
  r.prime(std::move(c.received_));
  c.received_.clear();
  r.set_deadline(c.deadline_);
  return r;
}

namespace {

// Workers run one short request at a time; a small stack keeps thread start
// cheap. The JSON reader's depth limit bounds recursion.
constexpr std::size_t kWorkerStack = 512 * 1024;
// A request larger than this goes to its worker before it is whole; the worker
// reads the rest.
constexpr std::size_t kMaxReceived = 4 * 1024 * 1024;

std::optional<std::size_t> http_head_size(std::string_view received) { return request_size(received, HeadLimits{}, 0); }

void to_stderr(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

std::optional<platform::TcpEndpoint> endpoint(int fd, bool peer) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
                      : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  if (rc != 0 || a.sin_family != AF_INET) return std::nullopt;
  return platform::TcpEndpoint{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
}

// Said once for the whole process: both servers ask the same system.
std::atomic<bool> said_unchecked{false};

}  // namespace

// Whether the client of a fresh connection runs as this program's user. Asked on
// the accepting thread right after accept(), while the client is surely still
// there: a client that has sent its whole request and closed (the hook forwarder
// waits only briefly) leaves no owner to find. A lookup that cannot be made at all
// lets every client in (the servers worked that way before the check existed), and
// says so once.
bool Server::admit(const Socket& socket) {
  const int fd = socket.fd();
  auto local = endpoint(fd, false);
  auto peer = endpoint(fd, true);
  if (!local || !peer) return false;  // the client is already gone
  auto owner = peer_check_->peer_owner(platform::TcpConnection{*local, *peer});
  if (!owner) {
    if (!said_unchecked.exchange(true))
      notice_("[Mewrix " + name_ + "] Cannot tell which user a local client runs as (" + owner.error() +
              "); every local client is served");
    return true;
  }
  if (owner->same_user) return true;
  refused(owner->who.empty() ? std::string("a client whose user cannot be told")
                             : "another user's program (" + owner->who + ")");
  return false;
}

// Another user can open connections as fast as the system allows; each refusal is
// not worth a line. The first is said; those within the quiet period after it are
// counted, and the count is said with the next line, or when the server stops.
void Server::refused(const std::string& who) {
  const auto now = std::chrono::steady_clock::now();
  if (said_refusal_ && now - last_refusal_line_ < quiet_period_) {
    ++unsaid_refusals_;
    return;
  }
  say_unsaid_refusals();
  notice_("[Mewrix " + name_ + "] Closed a connection from " + who);
  said_refusal_ = true;
  last_refusal_line_ = now;
}

void Server::say_unsaid_refusals() {
  if (unsaid_refusals_ == 0) return;
  notice_("[Mewrix " + name_ + "] Closed " + std::to_string(unsaid_refusals_) + " more connection" +
          (unsaid_refusals_ == 1 ? "" : "s") + " from other users' programs or clients whose user cannot be told");
  unsaid_refusals_ = 0;
}

Server::Server(Socket s, std::uint16_t port)
    : listener_(std::move(s)),
      port_(port),
      registry_(std::make_shared<Connection::Registry>()),
      spawner_([this](std::function<void()> body) {
        util::start_detached(worker_thread_, std::move(body), {.stack_bytes = kWorkerStack});
      }),
      framer_(http_head_size),
      notice_(to_stderr) {}

Server::~Server() { stop(); }

Result<std::unique_ptr<Server>> Server::bind(std::uint16_t port) {
  auto s = listen_loopback(port);
  if (!s) return make_error(s.error());
  std::uint16_t actual = local_port(*s);
  return std::unique_ptr<Server>(new Server(std::move(*s), actual));
}

void Server::set_max_connections(std::size_t n) {
  std::lock_guard<std::mutex> g(registry_->mu);
  registry_->max_connections = n;
}

void Server::set_max_streams(std::size_t n) {
  std::lock_guard<std::mutex> g(registry_->mu);
  registry_->max_streams = n;
}

void Server::set_workers(std::size_t n) {
  std::lock_guard<std::mutex> g(registry_->pool_mu);
  registry_->max_workers = n < 1 ? 1 : n;
}

void Server::set_peer_check(platform::PeerCheck* check, std::string name) {
  peer_check_ = check;
  name_ = std::move(name);
}

std::size_t Server::active_connections() const {
  std::lock_guard<std::mutex> g(registry_->mu);
  return registry_->live.size();
}

bool Server::make_room() {
  auto& r = *registry_;
  if (r.live.size() < r.max_connections) return true;
  for (Connection* c : r.live) {
    if (c->phase_ != Connection::Phase::reading) continue;
    // The oldest connection still sending its request: a client that has taken
    // this long is slow or hostile, and a fresh one is waiting.
    c->given_up_.store(true);
    ::shutdown(c->socket_.fd(), SHUT_RDWR);
    r.remove(c);
    return true;
  }
  return false;
}

bool Server::read_more(Connection& c) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(c.socket_.fd(), buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      c.received_.append(buf, static_cast<std::size_t>(n));
      c.last_read_ = std::chrono::steady_clock::now();
      if (c.received_.size() >= kMaxReceived) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The end of the stream or an error: the worker's reads see it too.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return true;
    // Once the size is known, only the count of bytes is checked.
    if (c.needed_ == 0 || c.received_.size() >= c.needed_) c.needed_ = framer_(c.received_).value_or(0);
    return c.needed_ != 0 && c.received_.size() >= c.needed_;
  }
}

void Server::serve(Handler handler) {
  using clock = std::chrono::steady_clock;
  auto& r = *registry_;
  {
    std::lock_guard<std::mutex> g(r.pool_mu);
    r.handler = std::make_shared<Handler>(std::move(handler));
    r.spawner = spawner_;
  }
  const int ep = ::epoll_create1(EPOLL_CLOEXEC);
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } ep_closer{ep};
  ::fcntl(listener_.fd(), F_SETFL, ::fcntl(listener_.fd(), F_GETFL) | O_NONBLOCK);
  for (int fd : {listener_.fd(), wakeup_.fd()}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
  }
  // Connections whose request has not arrived whole, by descriptor.
  std::unordered_map<int, std::shared_ptr<Connection>> reading;
  auto hand_over = [&](std::shared_ptr<Connection> c, bool watched) {
    if (watched) {
      ::epoll_ctl(ep, EPOLL_CTL_DEL, c->socket_.fd(), nullptr);
      reading.erase(c->socket_.fd());
    }
    r.dispatch(std::move(c));
  };
  auto accept_all = [&] {
    for (;;) {
      int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of descriptors or memory: wait a moment instead of spinning.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return;
      }
      Socket accepted(fd);
      if (stopping_.load()) return;
      if (peer_check_ && !admit(accepted)) continue;  // closes here
      std::shared_ptr<Connection> conn(new Connection(std::move(accepted), registry_));
      conn->last_read_ = clock::now();
      conn->deadline_ = conn->last_read_ + std::chrono::milliseconds(kRequestDeadlineMs);
      {
        std::lock_guard<std::mutex> g(r.mu);
        if (!make_room()) continue;  // conn closes here, after the lock
        r.live.push_back(conn.get());
      }
      // Room may have been made by giving up one that is still arriving here.
      for (auto it = reading.begin(); it != reading.end();) {
        if (!it->second->given_up_.load()) {
          ++it;
          continue;
        }
        ::epoll_ctl(ep, EPOLL_CTL_DEL, it->first, nullptr);
        it = reading.erase(it);
      }
      // Most requests are in by now: they go to a worker without a wait.
      if (read_more(*conn)) {
        hand_over(std::move(conn), false);
        continue;
      }
      epoll_event ev{};
      ev.events = EPOLLIN | EPOLLRDHUP;
      ev.data.fd = conn->socket_.fd();
      ::epoll_ctl(ep, EPOLL_CTL_ADD, conn->socket_.fd(), &ev);
      reading.emplace(conn->socket_.fd(), std::move(conn));
    }
  };
  epoll_event events[64];
  while (!stopping_.load()) {
    // The first request whose time runs out: its deadline, or a gap too long.
    int timeout = -1;
    const auto now = clock::now();
    for (auto it = reading.begin(); it != reading.end();) {
      Connection& c = *it->second;
      const auto due = std::min(c.deadline_, c.last_read_ + std::chrono::milliseconds(kReadGapMs));
      if (due <= now) {
        // Its worker's reads fail at once, as a read that timed out.
        c.deadline_ = clock::time_point{};
        std::shared_ptr<Connection> late = std::move(it->second);
        ::epoll_ctl(ep, EPOLL_CTL_DEL, it->first, nullptr);
        it = reading.erase(it);
        r.dispatch(std::move(late));
        continue;
      }
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
      if (timeout < 0 || ms < timeout) timeout = static_cast<int>(ms);
      ++it;
    }
    const int n = ::epoll_wait(ep, events, 64, timeout);
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < n && !stopping_.load(); ++i) {
      const int fd = events[i].data.fd;
      if (fd == listener_.fd()) {
        accept_all();
      } else if (fd == wakeup_.fd()) {
        wakeup_.take();
      } else if (auto it = reading.find(fd); it != reading.end()) {
        if (read_more(*it->second)) hand_over(it->second, true);
      }
    }
  }
  // What is still arriving is read by the workers, which then end.
  for (auto& [fd, c] : reading) r.dispatch(std::move(c));
  reading.clear();
  {
    std::lock_guard<std::mutex> g(r.pool_mu);
    r.stopping = true;
  }
  r.pool_cv.notify_all();
  // What was counted and not said yet is said as the server ends.
  say_unsaid_refusals();
}

void Server::set_refusal_quiet_period(std::chrono::milliseconds period) { quiet_period_ = period; }

void Server::start(Handler handler) {
  accept_thread_ = util::Thread(accept_thread_name_, [this, h = std::move(handler)]() mutable { serve(std::move(h)); });
}

void Server::stop() {
  std::lock_guard<std::mutex> g(stop_mu_);
  if (!stopping_.exchange(true)) {
    // Stops listening, and wakes the accepting thread, which then sees the flag.
    ::shutdown(listener_.fd(), SHUT_RDWR);
    wakeup_.signal();
  }
  if (accept_thread_.joinable() && !accept_thread_.is_current()) accept_thread_.join();
}

}  // namespace mewrix::net
