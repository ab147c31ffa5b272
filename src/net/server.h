#pragma once
// The accept side of the local servers: one bound loopback socket served by a
// fixed pool of workers (started as requests need them, at most kWorkers; the
// thread running serve() is one of them). The workers wait together on the
// socket and on the connections whose request is still arriving; the kernel
// wakes one of them for each, which accepts or reads for itself and runs the
// handler as soon as the request is whole, so most requests cost no hand-over
// between threads. Room is bounded:
// - at most kMaxConnections connections at once;
// - a connection still sending its request never keeps a fresh one out: when
//   the server is full, the oldest such connection is given up to make room;
// - long-lived event streams have a share of the connections of their own;
// - a connection whose client runs as another user is closed (when a peer check
//   is set) as soon as it is accepted; the first such refusal is said on the
//   standard error stream, later ones in a quiet period only counted;
// - a request must arrive whole within kRequestDeadlineMs of the accept, with
//   no gap of more than kReadGapMs; a late one goes to a worker as it is,
//   whose reads then fail as a time-out;
// - a client still sending its request holds no worker, and large requests run
//   on at most half the workers, so short ones always find one.
// An event stream keeps the worker it runs on, which leaves the pool for it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "net/http.h"
#include "net/socket.h"
#include "platform/peer_check.h"
#include "util/result.h"
#include "util/thread.h"

namespace mewrix::net {

inline constexpr std::size_t kMaxConnections = 64;
inline constexpr std::size_t kMaxStreams = 32;
inline constexpr std::size_t kWorkers = 8;
inline constexpr int kReadGapMs = 5000;

class Server;

// One accepted connection as its handler sees it. The server owns the socket
// and closes it once the handler has returned.
class Connection {
 public:
  Socket& socket() { return socket_; }
  // Set when the server gave the connection up to make room; reads then fail.
  const std::atomic<bool>& given_up() const { return given_up_; }
  // The whole request has arrived: the connection is no longer given up for a
  // fresh one. False when it already was (the handler then drops the request).
  bool request_read();
  // Turns the connection into a long-lived stream. False when the streams' share
  // of the connections is taken.
  // The thread running the handler stays with the stream until it ends.
  bool begin_stream();

  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

 private:
  friend class Server;
  friend LineReader request_reader(Connection& c, int read_timeout_ms);
  enum class Phase { reading, working, streaming };
  struct Registry;
  Connection(Socket s, std::shared_ptr<Registry> registry) : socket_(std::move(s)), registry_(std::move(registry)) {}

  Socket socket_;
  std::shared_ptr<Registry> registry_;
  Phase phase_ = Phase::reading;
  std::atomic<bool> given_up_{false};
  // What the accepting thread read of the request, and when the request's time
  // runs out (the epoch: it ran out while that thread waited for it).
  std::string received_;
  std::chrono::steady_clock::time_point deadline_{};
  std::chrono::steady_clock::time_point last_read_{};
  std::size_t needed_ = 0;  // the request's size once known, 0 before
  bool left_pool_ = false;  // the worker stays with this stream
  std::uint64_t id_ = 0;    // while its request arrives: its key among the watched ones
  bool watched_ = false;    // registered with the workers' wait
};

// The reader of a connection's request: first what the server received before
// a worker took the connection, then the socket (`read_timeout_ms` per read),
// until the request's deadline. Reads fail once the connection is given up.
LineReader request_reader(Connection& c, int read_timeout_ms);

class Server {
 public:
  using Handler = std::function<void(Connection&)>;
  // Starts `body` (a worker) on a new thread; throws std::system_error when it
  // cannot. Replaceable so tests can make thread starts fail.
  using Spawner = std::function<void(std::function<void()> body)>;
  // How many bytes a client's request takes, once what it sent so far tells
  // (see request_size); the default reads an HTTP head without a body.
  using Framer = std::function<std::optional<std::size_t>(std::string_view received)>;
  // Where the server's one-line notices go (the standard error stream).
  using Notice = std::function<void(const std::string& line)>;

  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1:port (0: any free port).
  static Result<std::unique_ptr<Server>> bind(std::uint16_t port);

  std::uint16_t port() const { return port_; }
  void set_spawner(Spawner s);
  // The names of the accepting thread and of the workers.
  // (The accepting thread is the one start() runs serve() on.)
  void set_thread_names(util::ThreadName accepting, util::ThreadName worker);
  void set_framer(Framer f);
  void set_workers(std::size_t n);
  void set_max_connections(std::size_t n);
  void set_max_streams(std::size_t n);
  // Admits only clients of this program's user; `name` names the server in the
  // notices. Without a check every client is served.
  void set_peer_check(platform::PeerCheck* check, std::string name);
  void set_notice(Notice n);
  // How long after a refusal line further refusals are only counted (10 s).
  void set_refusal_quiet_period(std::chrono::milliseconds period);
  // Connections open now (given-up ones that are still ending not counted).
  std::size_t active_connections() const;

  // Serves until stop(), the calling thread as one of the workers; each whole
  // request runs `handler` on a worker.
  void serve(Handler handler);
  // serve() on a thread of its own, which stop() joins.
  void start(Handler handler);
  // Ends the accepting (accepted connections finish on the workers, which
  // then end) and stops listening. Safe to call more than once and
  // from any thread.
  void stop();

 private:
  Server(Socket s, std::uint16_t port);

  std::uint16_t port_;
  std::atomic<bool> stopping_{false};
  std::shared_ptr<Connection::Registry> registry_;
  util::ThreadName accept_thread_name_ = "net-accept";
  util::Thread accept_thread_;
  std::mutex stop_mu_;
};

}  // namespace mewrix::net
