#pragma once
// The accept side of the local servers: one bound loopback socket, an accept
// loop, one detached thread per connection and a cap on the connections open at
// once (a connection over the cap is closed at once). A connection whose thread
// cannot start is closed and the server keeps serving.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "net/socket.h"
#include "util/result.h"

namespace mewrix::net {

inline constexpr std::size_t kMaxConnections = 64;

class Server {
 public:
  using Handler = std::function<void(Socket)>;
  // Starts `body` on a new thread; throws std::system_error when it cannot.
  // Replaceable so tests can make thread starts fail.
  using Spawner = std::function<void(std::function<void()> body)>;

  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1:port (0: any free port).
  static Result<std::unique_ptr<Server>> bind(std::uint16_t port);

  std::uint16_t port() const { return port_; }
  void set_spawner(Spawner s) { spawner_ = std::move(s); }
  void set_max_connections(std::size_t n) { max_connections_ = n; }
  // Connections whose handler is still running.
  std::size_t active_connections() const { return active_->load(); }

  // Accepts until stop(); each connection runs `handler` on its own thread.
  void serve(Handler handler);
  // serve() on a thread of its own, which stop() joins.
  void start(Handler handler);
  // Ends the accept loop (running connections finish on their own) and closes
  // the listening socket. Safe to call more than once and from any thread.
  void stop();

 private:
  Server(Socket s, std::uint16_t port);

  Socket listener_;
  std::uint16_t port_;
  std::atomic<bool> stopping_{false};
  std::shared_ptr<std::atomic<std::size_t>> active_ = std::make_shared<std::atomic<std::size_t>>(0);
  std::size_t max_connections_ = kMaxConnections;
  Spawner spawner_;
  std::thread accept_thread_;
  std::mutex stop_mu_;
};

}  // namespace mewrix::net
