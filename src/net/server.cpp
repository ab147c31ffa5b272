#include "net/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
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
#include <vector>

namespace mewrix::net {

namespace {
// A request this large counts as large for the pool (see Registry).
constexpr std::size_t kLargeRequest = 64 * 1024;
// Workers run one short request at a time; a small stack keeps thread start
// cheap. The JSON reader's depth limit bounds recursion.
constexpr std::size_t kWorkerStack = 512 * 1024;
// A request larger than this goes to its worker before it is whole; the worker
// reads the rest.
constexpr std::size_t kMaxReceived = 4 * 1024 * 1024;

// What the workers' shared wait reports, besides connections (keyed from kFirstId on).
enum Tag : std::uint64_t { kListener = 1, kStop, kReady, kTimer, kFirstId = 16 };

using Clock = std::chrono::steady_clock;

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

// The open connections in order of arrival, the listening socket and the worker
// pool, shared by the server, every connection and every worker (which may
// outlive the server).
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

  explicit Registry(Socket s) : listener(std::move(s)) {
    spawner = [this](std::function<void()> body) {
      util::start_detached(worker_name, std::move(body), {.stack_bytes = kWorkerStack});
    };
  }

  struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
      if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
  };

  // The workers' shared wait: the listening socket and each connection whose
  // request is still arriving are reported to one worker at a time (one-shot,
  // armed again once taken); the stop signal to all; `ready` counts requests
  // waiting for any worker; `timer` rings when the first request's time runs out.
  Socket listener;
  Fd ep{::epoll_create1(EPOLL_CLOEXEC)};
  Wakeup stop_signal;
  Fd ready_fd{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE)};
  Fd timer_fd{::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)};
  std::atomic<bool> stopping{false};
  Server::Framer framer = http_head_size;

  // Connections whose request has not arrived whole, by key; under `reading_mu`.
  std::mutex reading_mu;
  std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> reading;
  std::uint64_t next_id = kFirstId;
  Clock::time_point timer_due = Clock::time_point::max();

  // The pool, under `pool_mu`. Never destroy a connection under either lock:
  // its destructor takes `mu`.
  // Large requests (a big batch takes a while to read and answer) run on at
  // most half the workers, so the others stay free for short ones.
  std::mutex pool_mu;
  std::condition_variable pool_cv;
  std::deque<std::shared_ptr<Connection>> ready;        // late requests, for any worker
  std::deque<std::shared_ptr<Connection>> ready_large;  // large ones waiting for a turn
  std::size_t large_running = 0;
  std::size_t workers = 0;           // started and not gone with a stream
  std::size_t accepting = 0;         // workers between accept and the peer check's answer
  std::atomic<std::size_t> idle{0};  // workers waiting for work
  std::size_t max_workers = kWorkers;
  // Set before the first worker starts, never changed after.
  std::shared_ptr<Server::Handler> handler;
  Server::Spawner spawner;
  util::ThreadName worker_name = "net-worker";

  // The peer check and its notices, touched by accepting workers under `notice_mu`.
  platform::PeerCheck* peer_check = nullptr;
  std::string name;
  Server::Notice notice = to_stderr;
  std::mutex notice_mu;
  std::chrono::milliseconds quiet_period{10'000};
  bool said_refusal = false;
  Clock::time_point last_refusal_line{};
  std::uint64_t unsaid_refusals = 0;

  std::size_t max_large() const { return max_workers > 1 ? max_workers / 2 : 1; }

  void watch_fd(int fd, std::uint64_t key, std::uint32_t events, bool added) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = key;
    ::epoll_ctl(ep.fd, added ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
  }

  // Sets up the shared wait; false when the system cannot.
  bool open_wait() {
    if (ep.fd < 0 || ready_fd.fd < 0 || timer_fd.fd < 0 || stop_signal.fd() < 0) return false;
    ::fcntl(listener.fd(), F_SETFL, ::fcntl(listener.fd(), F_GETFL) | O_NONBLOCK);
    watch_fd(listener.fd(), kListener, EPOLLIN | EPOLLONESHOT, false);
    watch_fd(stop_signal.fd(), kStop, EPOLLIN, false);
    watch_fd(ready_fd.fd, kReady, EPOLLIN, false);
    watch_fd(timer_fd.fd, kTimer, EPOLLIN, false);
    return true;
  }

  static Clock::time_point due(const Connection& c) {
    return std::min(c.deadline_, c.last_read_ + std::chrono::milliseconds(kReadGapMs));
  }

  // Under `reading_mu`: the timer rings at `t` unless it rings earlier already.
  void ring_by(Clock::time_point t) {
    if (t >= timer_due) return;
    timer_due = t;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    itimerspec spec{};
    spec.it_value.tv_sec = ns / 1'000'000'000;
    spec.it_value.tv_nsec = ns % 1'000'000'000;
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    ::timerfd_settime(timer_fd.fd, TFD_TIMER_ABSTIME, &spec, nullptr);
  }

  // Waits with the others for the rest of `c`'s request.
  void watch(std::shared_ptr<Connection> c) {
    std::lock_guard<std::mutex> g(reading_mu);
    if (c->id_ == 0) c->id_ = next_id++;
    watch_fd(c->socket_.fd(), c->id_, EPOLLIN | EPOLLRDHUP | EPOLLONESHOT, c->watched_);
    c->watched_ = true;
    ring_by(due(*c));
    reading.emplace(c->id_, std::move(c));
  }

  // Takes a watched connection out of the wait; none when another worker has it.
  std::shared_ptr<Connection> unwatch(std::uint64_t key) {
    std::lock_guard<std::mutex> g(reading_mu);
    auto it = reading.find(key);
    if (it == reading.end()) return nullptr;
    std::shared_ptr<Connection> c = std::move(it->second);
    reading.erase(it);
    return c;
  }

  void forget(const std::shared_ptr<Connection>& c) {
    if (c->watched_) ::epoll_ctl(ep.fd, EPOLL_CTL_DEL, c->socket_.fd(), nullptr);
    c->watched_ = false;
  }

  // Hands requests to whichever worker is free.
  void post(std::vector<std::shared_ptr<Connection>> list) {
    if (list.empty()) return;
    {
      std::lock_guard<std::mutex> g(pool_mu);
      for (auto& c : list) ready.push_back(std::move(c));
    }
    const std::uint64_t n = list.size();
    (void)!::write(ready_fd.fd, &n, sizeof n);
  }

  // The timer rang: requests whose time ran out go to a worker as they are,
  // where reads fail at once, as a read that timed out.
  void expire() {
    std::uint64_t rings;
    (void)!::read(timer_fd.fd, &rings, sizeof rings);
    std::vector<std::shared_ptr<Connection>> late;
    {
      std::lock_guard<std::mutex> g(reading_mu);
      const auto now = Clock::now();
      timer_due = Clock::time_point::max();
      auto next = Clock::time_point::max();
      for (auto it = reading.begin(); it != reading.end();) {
        const auto d = due(*it->second);
        if (d > now) {
          next = std::min(next, d);
          ++it;
          continue;
        }
        it->second->deadline_ = Clock::time_point{};
        forget(it->second);
        late.push_back(std::move(it->second));
        it = reading.erase(it);
      }
      if (next != Clock::time_point::max()) ring_by(next);
    }
    post(std::move(late));
  }

  std::shared_ptr<Connection> take_ready() {
    std::uint64_t one;
    if (::read(ready_fd.fd, &one, sizeof one) != sizeof one) return nullptr;
    std::lock_guard<std::mutex> g(pool_mu);
    if (ready.empty()) return nullptr;
    std::shared_ptr<Connection> c = std::move(ready.front());
    ready.pop_front();
    return c;
  }

  // Reads what a connection has sent, never waiting; true when the request is
  // whole or no more will come.
  bool read_more(Connection& c) {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::recv(c.socket_.fd(), buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        c.received_.append(buf, static_cast<std::size_t>(n));
        c.last_read_ = Clock::now();
        if (c.received_.size() >= kMaxReceived) return true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // The end of the stream or an error: the worker's reads see it too.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return true;
      // Once the size is known, only the count of bytes is checked.
      if (c.needed_ == 0 || c.received_.size() >= c.needed_) c.needed_ = framer(c.received_).value_or(0);
      return c.needed_ != 0 && c.received_.size() >= c.needed_;
    }
  }

  // Another user can open connections as fast as the system allows; each refusal is
  // not worth a line. The first is said; those within the quiet period after it are
  // counted, and the count is said with the next line, or when the server stops.
  // Under `notice_mu`.
  void refused(const std::string& who) {
    const auto now = Clock::now();
    if (said_refusal && now - last_refusal_line < quiet_period) {
      ++unsaid_refusals;
      return;
    }
    say_unsaid_refusals();
    notice("[Mewrix " + name + "] Closed a connection from " + who);
    said_refusal = true;
    last_refusal_line = now;
  }

  void say_unsaid_refusals() {
    if (unsaid_refusals == 0) return;
    notice("[Mewrix " + name + "] Closed " + std::to_string(unsaid_refusals) + " more connection" +
           (unsaid_refusals == 1 ? "" : "s") + " from other users' programs or clients whose user cannot be told");
    unsaid_refusals = 0;
  }

  // Whether the client of a fresh connection runs as this program's user. Asked
  // right after accept(), while the client is surely still there: a client that
  // has sent its whole request and closed (the hook forwarder waits only briefly)
  // leaves no owner to find. A lookup that cannot be made at all lets every client
  // in (the servers worked that way before the check existed), and says so once.
  bool admit(const Socket& socket) {
    const int fd = socket.fd();
    auto local = endpoint(fd, false);
    auto peer = endpoint(fd, true);
    if (!local || !peer) return false;  // the client is already gone
    auto owner = peer_check->peer_owner(platform::TcpConnection{*local, *peer});
    std::lock_guard<std::mutex> g(notice_mu);
    if (!owner) {
      if (!said_unchecked.exchange(true))
        notice("[Mewrix " + name + "] Cannot tell which user a local client runs as (" + owner.error() +
               "); every local client is served");
      return true;
    }
    if (owner->same_user) return true;
    refused(owner->who.empty() ? std::string("a client whose user cannot be told")
                               : "another user's program (" + owner->who + ")");
    return false;
  }

  // Under `mu`: finds room for one more connection, giving up the oldest one
  // that is still reading its request when the server is full. False when there
  // is none.
  bool make_room() {
    if (live.size() < max_connections) return true;
    for (Connection* c : live) {
      if (c->phase_ != Phase::reading) continue;
      // The oldest connection still sending its request: a client that has taken
      // this long is slow or hostile, and a fresh one is waiting.
      c->given_up_.store(true);
      ::shutdown(c->socket_.fd(), SHUT_RDWR);
      remove(c);
      return true;
    }
    return false;
  }

  // Accepts one connection, if one is waiting; none when it was refused, taken
  // by another worker, or the server stops.
  std::shared_ptr<Connection> accept_one() {
    {
      std::lock_guard<std::mutex> g(pool_mu);
      if (stopping.load()) return nullptr;
      ++accepting;
    }
    struct Leave {
      Registry& r;
      ~Leave() {
        std::lock_guard<std::mutex> g(r.pool_mu);
        if (--r.accepting == 0 && r.stopping.load()) r.pool_cv.notify_all();
      }
    } leave{*this};
    int fd;
    do {
      fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
    const int error = errno;
    // Another worker may take the next one meanwhile.
    if (!stopping.load()) watch_fd(listener.fd(), kListener, EPOLLIN | EPOLLONESHOT, true);
    if (fd < 0) {
      // Out of descriptors or memory: wait a moment instead of spinning.
      if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return nullptr;
    }
    Socket accepted(fd);
    if (peer_check && !admit(accepted)) return nullptr;  // closes here
    std::shared_ptr<Connection> conn(new Connection(std::move(accepted), shared_from_this()));
    conn->last_read_ = Clock::now();
    conn->deadline_ = conn->last_read_ + std::chrono::milliseconds(kRequestDeadlineMs);
    bool made_room;
    {
      std::lock_guard<std::mutex> g(mu);
      made_room = make_room();
      if (made_room) live.push_back(conn.get());
    }
    if (!made_room) return nullptr;  // closes here, after the lock
    // Room may have been made by giving up one that is still arriving.
    std::vector<std::shared_ptr<Connection>> given_up;
    {
      std::lock_guard<std::mutex> g(reading_mu);
      for (auto it = reading.begin(); it != reading.end();) {
        if (!it->second->given_up_.load()) {
          ++it;
          continue;
        }
        forget(it->second);
        given_up.push_back(std::move(it->second));
        it = reading.erase(it);
      }
    }
    return conn;
  }

  // Starts one more worker when none waits for work and the pool has room.
  void top_up() {
    if (idle.load() > 0) return;
    {
      std::lock_guard<std::mutex> g(pool_mu);
      if (idle.load() > 0 || workers >= max_workers || stopping.load()) return;
      ++workers;
    }
    try {
      spawner([self = shared_from_this()] { self->work(false); });
      return;
    } catch (...) {
    }
    // The workers running take what comes.
    std::lock_guard<std::mutex> g(pool_mu);
    --workers;
  }

  // Runs a whole request (and large ones that waited for its turn); true when
  // the handler kept this thread for a stream.
  bool run(std::shared_ptr<Connection> c) {
    while (c) {
      const bool large = c->received_.size() >= kLargeRequest;
      if (large) {
        std::lock_guard<std::mutex> g(pool_mu);
        if (large_running >= max_large() && !stopping.load()) {
          ready_large.push_back(std::move(c));
          return false;
        }
        ++large_running;
      }
      top_up();
      (*handler)(*c);
      const bool left = c->left_pool_;
      c.reset();
      if (large) {
        std::lock_guard<std::mutex> g(pool_mu);
        --large_running;
        if (!ready_large.empty()) {
          c = std::move(ready_large.front());
          ready_large.pop_front();
        }
      }
      if (left) {
        if (c) post({std::move(c)});
        return true;
      }
    }
    return false;
  }

  // A connection the wait reported: read what came; run it once whole.
  bool take(std::shared_ptr<Connection> c) {
    if (c->given_up_.load()) return false;  // closes here
    const bool whole = read_more(*c);
    if (c->given_up_.load()) return false;
    if (!whole && due(*c) > Clock::now()) {
      watch(std::move(c));
      return false;
    }
    if (!whole) c->deadline_ = Clock::time_point{};
    forget(c);
    return run(std::move(c));
  }

  // Once stopping: what still arrives or waits is run as it is.
  bool drain() {
    for (;;) {
      std::shared_ptr<Connection> c;
      {
        std::lock_guard<std::mutex> g(reading_mu);
        if (!reading.empty()) {
          c = std::move(reading.begin()->second);
          reading.erase(reading.begin());
          forget(c);
        }
      }
      if (!c) {
        std::lock_guard<std::mutex> g(pool_mu);
        auto& q = !ready.empty() ? ready : ready_large;
        if (q.empty()) return false;
        c = std::move(q.front());
        q.pop_front();
      }
      if (run(std::move(c))) return true;
    }
  }

  // A worker: waits with the others and runs what the wait gives it, until the
  // server stops or a stream keeps it. The thread running serve() stays to the
  // end: after a stream it comes back while the pool has room, or waits.
  void work(bool serving) {
    for (;;) {
      bool kept = false;
      while (!kept) {
        if (stopping.load()) {
          kept = drain();
          if (!kept) break;
          continue;
        }
        epoll_event ev{};
        idle.fetch_add(1);
        const int n = ::epoll_wait(ep.fd, &ev, 1, -1);
        idle.fetch_sub(1);
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        switch (ev.data.u64) {
          case kStop:
            break;
          case kListener:
            if (auto c = accept_one()) kept = take(std::move(c));
            break;
          case kTimer:
            expire();
            break;
          case kReady:
            if (auto c = take_ready()) kept = run(std::move(c));
            break;
          default:
            if (auto c = unwatch(ev.data.u64)) kept = take(std::move(c));
        }
      }
      std::unique_lock<std::mutex> lk(pool_mu);
      if (!kept) {
        --workers;
        return;
      }
      if (!serving) return;  // no longer counted among the workers
      pool_cv.wait(lk, [&] { return workers < max_workers || stopping.load(); });
      ++workers;
    }
  }

  // The calling worker stays with a stream: another one takes what comes.
  void leave_pool() {
    {
      std::lock_guard<std::mutex> g(pool_mu);
      --workers;
    }
    pool_cv.notify_all();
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

Server::Server(Socket s, std::uint16_t port)
    : port_(port), registry_(std::make_shared<Connection::Registry>(std::move(s))) {}

Server::~Server() { stop(); }

Result<std::unique_ptr<Server>> Server::bind(std::uint16_t port) {
  auto s = listen_loopback(port);
  if (!s) return make_error(s.error());
  std::uint16_t actual = local_port(*s);
  return std::unique_ptr<Server>(new Server(std::move(*s), actual));
}

void Server::set_spawner(Spawner s) {
  std::lock_guard<std::mutex> g(registry_->pool_mu);
  registry_->spawner = std::move(s);
}

void Server::set_thread_names(util::ThreadName accepting, util::ThreadName worker) {
  accept_thread_name_ = accepting;
  std::lock_guard<std::mutex> g(registry_->pool_mu);
  registry_->worker_name = worker;
}

void Server::set_framer(Framer f) { registry_->framer = std::move(f); }

void Server::set_notice(Notice n) {
  std::lock_guard<std::mutex> g(registry_->notice_mu);
  registry_->notice = std::move(n);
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
  std::lock_guard<std::mutex> g(registry_->notice_mu);
  registry_->peer_check = check;
  registry_->name = std::move(name);
}

void Server::set_refusal_quiet_period(std::chrono::milliseconds period) {
  std::lock_guard<std::mutex> g(registry_->notice_mu);
  registry_->quiet_period = period;
}

std::size_t Server::active_connections() const {
  std::lock_guard<std::mutex> g(registry_->mu);
  return registry_->live.size();
}

void Server::serve(Handler handler) {
  auto& r = *registry_;
  {
    std::lock_guard<std::mutex> g(r.pool_mu);
    r.handler = std::make_shared<Handler>(std::move(handler));
    if (stopping_.load() || !r.open_wait()) return;
    ++r.workers;
  }
  r.work(true);
  // What was counted and not said yet is said as the server ends.
  std::lock_guard<std::mutex> g(r.notice_mu);
  r.say_unsaid_refusals();
}

void Server::start(Handler handler) {
  accept_thread_ = util::Thread(accept_thread_name_, [this, h = std::move(handler)]() mutable { serve(std::move(h)); });
}

void Server::stop() {
  std::lock_guard<std::mutex> g(stop_mu_);
  auto& r = *registry_;
  if (!stopping_.exchange(true)) {
    {
      std::lock_guard<std::mutex> pg(r.pool_mu);
      r.stopping.store(true);
    }
    r.pool_cv.notify_all();
    // Stops listening, and wakes every waiting worker, which then sees the flag.
    ::shutdown(r.listener.fd(), SHUT_RDWR);
    r.stop_signal.signal();
    // No worker asks the peer check or says a notice after this returns.
    std::unique_lock<std::mutex> lk(r.pool_mu);
    r.pool_cv.wait(lk, [&] { return r.accepting == 0; });
  }
  if (accept_thread_.joinable() && !accept_thread_.is_current()) accept_thread_.join();
}

}  // namespace mewrix::net
