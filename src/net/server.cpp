#include "net/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>

namespace mewrix::net {

// The open connections in order of arrival, shared by the server and every
// connection thread (which may outlive the server).
struct Connection::Registry {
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
};

bool Connection::request_read() {
  std::lock_guard<std::mutex> g(registry_->mu);
  if (given_up_.load()) return false;
  if (phase_ == Phase::reading) phase_ = Phase::working;
  return true;
}

bool Connection::begin_stream() {
  std::lock_guard<std::mutex> g(registry_->mu);
  if (given_up_.load()) return false;
  if (phase_ == Phase::streaming) return true;
  if (registry_->streams >= registry_->max_streams) return false;
  phase_ = Phase::streaming;
  ++registry_->streams;
  return true;
}

namespace {

// Connection threads run one short request each; a small stack keeps thread
// start cheap (the default 8 MiB stacks fall out of the C library's cache once
// a few connections overlap). The JSON reader's depth limit bounds recursion.
constexpr std::size_t kConnectionStack = 512 * 1024;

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
        util::start_detached(connection_thread_, std::move(body), {.stack_bytes = kConnectionStack});
      }),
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

void Server::serve(Handler handler) {
  auto shared_handler = std::make_shared<Handler>(std::move(handler));
  while (!stopping_.load()) {
    int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_.load()) break;
      // Out of descriptors or memory: wait a moment instead of spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    Socket accepted(fd);
    if (stopping_.load()) break;
    if (peer_check_ && !admit(accepted)) continue;  // closes here
    std::shared_ptr<Connection> conn(new Connection(std::move(accepted), registry_));
    {
      std::lock_guard<std::mutex> g(registry_->mu);
      if (!make_room()) continue;  // conn closes here
      registry_->live.push_back(conn.get());
    }
    // Ends the connection's registration when its thread ends (or never starts);
    // the socket closes after that, with the connection.
    auto registration = std::shared_ptr<void>(nullptr, [conn, registry = registry_](void*) {
      std::lock_guard<std::mutex> g(registry->mu);
      registry->remove(conn.get());
    });
    try {
      spawner_([conn, registration, shared_handler]() { (*shared_handler)(*conn); });
    } catch (...) {
      // The copies in the lambda are gone; `registration` ends here and the
      // socket closes with `conn`.
    }
  }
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
    // Wakes a thread blocked in accept(); it then sees the flag and ends.
    ::shutdown(listener_.fd(), SHUT_RDWR);
  }
  if (accept_thread_.joinable() && !accept_thread_.is_current()) accept_thread_.join();
}

}  // namespace mewrix::net
