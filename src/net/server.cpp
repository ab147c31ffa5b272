#include "net/server.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace mewrix::net {

namespace {

// Connection threads run one short request each; a small stack keeps thread
// start cheap (the default 8 MiB stacks fall out of the C library's cache once
// a few connections overlap). The JSON reader's depth limit bounds recursion.
constexpr std::size_t kConnectionStack = 512 * 1024;

void* run_body(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

void spawn_detached(std::function<void()> body) {
  auto heap = std::make_unique<std::function<void()>>(std::move(body));
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConnectionStack);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t t;
  int rc = pthread_create(&t, &attr, run_body, heap.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_create");
  heap.release();
}

// Lowers the open-connection count when a connection thread ends.
struct ActiveGuard {
  explicit ActiveGuard(std::shared_ptr<std::atomic<std::size_t>> c) : count(std::move(c)) {}
  ActiveGuard(const ActiveGuard&) = delete;
  ActiveGuard& operator=(const ActiveGuard&) = delete;
  std::shared_ptr<std::atomic<std::size_t>> count;
  ~ActiveGuard() {
    if (count) count->fetch_sub(1);
  }
};

}  // namespace

Server::Server(Socket s, std::uint16_t port) : listener_(std::move(s)), port_(port), spawner_(spawn_detached) {}

Server::~Server() { stop(); }

Result<std::unique_ptr<Server>> Server::bind(std::uint16_t port) {
  auto s = listen_loopback(port);
  if (!s) return make_error(s.error());
  std::uint16_t actual = local_port(*s);
  return std::unique_ptr<Server>(new Server(std::move(*s), actual));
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
    auto conn = std::make_shared<Socket>(fd);
    if (stopping_.load()) break;
    if (active_->load() >= max_connections_) continue;  // conn closes here
    active_->fetch_add(1);
    try {
      spawner_([conn, shared_handler, guard = std::make_shared<ActiveGuard>(active_)]() {
        (*shared_handler)(std::move(*conn));
      });
    } catch (...) {
      // The guard inside the lambda was destroyed with it; the socket closes with `conn`.
      conn->close();
    }
  }
}

void Server::start(Handler handler) {
  accept_thread_ = std::thread([this, h = std::move(handler)]() mutable { serve(std::move(h)); });
}

void Server::stop() {
  std::lock_guard<std::mutex> g(stop_mu_);
  if (!stopping_.exchange(true)) {
    // Wakes a thread blocked in accept(); it then sees the flag and ends.
    ::shutdown(listener_.fd(), SHUT_RDWR);
  }
  if (accept_thread_.joinable() && accept_thread_.get_id() != std::this_thread::get_id()) accept_thread_.join();
}

}  // namespace mewrix::net
