#include "obs/obs.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "cats/store.h"
#include "net/http.h"
#include "net/send_batch.h"
#include "net/server.h"
#include "state/settings.h"
#include "util/json.h"
#include "util/pages.h"
#include "util/thread.h"
#include "util/utf8.h"

namespace mewrix::obs {

namespace {

// Open event streams. Read without locking to skip building a payload when 0.
std::atomic<std::uint64_t> SSE_CLIENT_COUNT{0};
// The last privacy and game states the application announced (for the state document).
std::atomic<bool> OBS_PRIVACY_ACTIVE{false};
std::atomic<bool> OBS_GAME_ACTIVE{false};

using Frame = std::shared_ptr<const std::string>;

// One open stream's backlog, shared by its own thread and the broadcaster under
// sse_mu(). The broadcaster never waits: a frame for a stream with nothing
// waiting goes straight into its socket, as much as the socket takes at once,
// with no thread to wake; the rest, and every frame for a busy stream, waits
// here, and the stream's own thread takes frames off and writes them. That
// thread meanwhile watches its socket, so a client who leaves is noticed at once.
struct SseStream {
  net::Wakeup wakeup;         // signalled when the backlog starts
  std::deque<Frame> backlog;  // oldest first
  bool dropped = false;       // the server stopped: the stream ends
};

// What a broadcast reads of each stream, kept together in one small array so
// that a frame for every stream touches little besides the sockets. `busy`: the
// stream's thread is writing or has a backlog, so frames queue behind it.
struct SseSlot {
  int fd;
  bool busy;
  SseStream* stream;  // lives until its thread takes the slot out
};

std::mutex& sse_mu() {
  static std::mutex mu;
  return mu;
}
std::vector<SseSlot>& sse_slots() {
  static std::vector<SseSlot> list;
  return list;
}
// Under sse_mu(): the slot of a stream, none once the server dropped it.
SseSlot* slot_of(const SseStream* stream) {
  for (SseSlot& slot : sse_slots())
    if (slot.stream == stream) return &slot;
  return nullptr;
}

struct RunningServer {
  std::unique_ptr<net::Server> server;
  std::shared_ptr<std::atomic<bool>> running;
  std::uint16_t port = 0;
};

std::mutex& obs_server_mu() {
  static std::mutex mu;
  return mu;
}
std::optional<RunningServer>& obs_server_slot() {
  static std::optional<RunningServer> slot;
  return slot;
}

constexpr int kReadTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 5000;
constexpr int kKeepAliveMs = 15000;
// The server never reads a body: the head is the whole request.
constexpr net::HeadLimits kHeadLimits{8192, 64, true};

void respond(const net::Socket& s, std::string_view status, std::string_view type, std::string_view cache,
             std::string_view body, bool head_only) {
  std::string text = net::format_response(status,
                                          {{"Content-Type", std::string(type)},
                                           {"Content-Length", std::to_string(head_only ? 0 : body.size())},
                                           {"Cache-Control", std::string(cache)},
                                           {"Connection", "close"}},
                                          head_only ? std::string_view() : body);
  (void)net::write_all(s, text);
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The page table with its fall-backs: the path, path.html, path/index.html and
// finally the pet window's page.
std::optional<pages::Page> lookup_page(std::string path) {
  if (!path.empty() && path.back() == '/') path.pop_back();
  path = percent_decode(path);
  for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    if (candidate.empty()) continue;
    if (auto p = pages::lookup(candidate)) return p;
  }
  return std::nullopt;
}

void serve_event_stream(const std::shared_ptr<state::AppState>& app, net::Connection& conn,
                        const std::shared_ptr<std::atomic<bool>>& running) {
  const net::Socket& s = conn.socket();
  if (!conn.begin_stream()) {
    // Streams live long; they may not take every connection of the server.
    respond(s, "503 Service Unavailable", "text/plain; charset=utf-8", "no-store", "Too many event streams", false);
    return;
  }
  net::set_read_timeout(s, 0);
  net::set_write_timeout(s, kWriteTimeoutMs);
  net::set_nodelay(s);
  const std::string head =
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: text/event-stream; charset=utf-8\r\n"
      "Cache-Control: no-cache, no-transform\r\n"
      "Connection: keep-alive\r\n"
      "X-Accel-Buffering: no\r\n"
      "\r\n";
  // The stream counts from its first byte on; frames broadcast while its head
  // and the state go out wait in its backlog and follow them.
  SseStream stream;
  {
    std::lock_guard<std::mutex> g(sse_mu());
    sse_slots().push_back({s.fd(), true, &stream});
    SSE_CLIENT_COUNT.fetch_add(1);
  }
  const bool started = net::write_all(s, head) && net::write_all(s, format_sse_frame("state", build_obs_state(*app)));
  while (started && running->load()) {
    Frame frame;
    {
      std::lock_guard<std::mutex> g(sse_mu());
      if (stream.dropped) break;
      if (!stream.backlog.empty()) {
        frame = std::move(stream.backlog.front());
        stream.backlog.pop_front();
      } else if (SseSlot* slot = slot_of(&stream)) {
        slot->busy = false;
      }
    }
    if (frame) {
      if (!net::write_all(s, *frame)) break;
      continue;
    }
    const net::WaitResult waited = net::wait_for_peer_or_wakeup(s, stream.wakeup, kKeepAliveMs);
    if (waited == net::WaitResult::peer_closed) break;
    if (waited == net::WaitResult::woken) continue;
    if (!running->load()) break;
    {
      std::lock_guard<std::mutex> g(sse_mu());
      SseSlot* slot = slot_of(&stream);
      if (!slot || slot->busy) continue;  // frames first; the ping can wait
      slot->busy = true;
    }
    if (!net::write_all(s, ": ping\n\n")) break;
  }
  {
    std::lock_guard<std::mutex> g(sse_mu());
    auto& list = sse_slots();
    if (SseSlot* slot = slot_of(&stream)) list.erase(list.begin() + (slot - list.data()));
  }
  SSE_CLIENT_COUNT.fetch_sub(1);
}

void handle_obs_connection(const std::shared_ptr<state::AppState>& app, net::Connection& conn,
                           const std::shared_ptr<std::atomic<bool>>& running, std::uint16_t port) {
  const net::Socket& s = conn.socket();
  net::LineReader reader = net::request_reader(conn, kReadTimeoutMs);
  net::set_write_timeout(s, kWriteTimeoutMs);
  auto head = net::read_request_head(reader, kHeadLimits);
  if (!head) return;
  if (head->over_limit != net::HeadLimit::none) {
    const std::string_view status = net::head_limit_status(head->over_limit);
    respond(s, status, "text/plain; charset=utf-8", "no-store", status.substr(4), false);
    net::finish_and_drain(s, 4 * 1024 * 1024, 2000);
    return;
  }
  // The server never reads a body: the head is the whole request.
  if (!conn.request_read()) return;
  if (!net::is_loopback_request(*head, port)) {
    respond(s, "403 Forbidden", "text/plain; charset=utf-8", "no-store", "Forbidden", false);
    return;
  }
  const std::string& method = head->method;
  if (method == "OPTIONS") {
    (void)net::write_all(s, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    return;
  }
  if (method != "GET" && method != "HEAD") {
    respond(s, "405 Method Not Allowed", "text/plain; charset=utf-8", "no-store", "Method Not Allowed", false);
    return;
  }
  const bool head_only = method == "HEAD";
  const std::string path = head->words < 2 ? std::string("/") : head->path;
  if (path == "/obs/state") {
    respond(s, "200 OK", "application/json; charset=utf-8", "no-store", build_obs_state(*app), head_only);
    return;
  }
  if (path == "/obs/events") {
    serve_event_stream(app, conn, running);
    return;
  }
  std::string file = path;
  file.erase(0, file.find_first_not_of('/') == std::string::npos ? file.size() : file.find_first_not_of('/'));
  if (file.empty() || file == "obs" || file == "obs/") {
    file = "obs.html";
  } else if (file.find("..") != std::string::npos || file.find('\\') != std::string::npos ||
             file.find('\0') != std::string::npos) {
    respond(s, "400 Bad Request", "text/plain; charset=utf-8", "no-store", "Invalid path", head_only);
    return;
  }
  auto page = lookup_page(file);
  if (!page) {
    respond(s, "404 Not Found", "text/plain; charset=utf-8", "no-store", "Not Found", head_only);
    return;
  }
  const char* cache = file.rfind("assets/", 0) == 0 ? "public, max-age=3600" : "no-store";
  respond(s, "200 OK", page->mime, cache, page->bytes, head_only);
}

void stop_obs_server(std::optional<RunningServer>& slot) {
  if (!slot) return;
  RunningServer rs = std::move(*slot);
  slot.reset();
  rs.running->store(false);
  {
    std::lock_guard<std::mutex> g(sse_mu());
    for (SseSlot& slot : sse_slots()) {
      slot.stream->dropped = true;
      slot.stream->wakeup.signal();
    }
    sse_slots().clear();
  }
  rs.server->stop();
}

}  // namespace

std::string format_sse_frame(std::string_view name, std::string_view payload) {
  std::string out;
  out.reserve(name.size() + payload.size() + 16);
  out += "event: ";
  out += name;
  out += "\ndata: ";
  for (char c : payload) {
    if (c == '\r') continue;
    out += c == '\n' ? ' ' : c;
  }
  out += "\n\n";
  return out;
}

namespace {

// Offers one frame to every open stream: written at once to each that has no
// backlog (all of them in one go, see net::SendBatch), queued behind the
// backlog of a busy one while it has room, skipped for a full one.
void fan_out(const Frame& frame, net::SendBatch& batch) {
  // Kept between events: a broadcast allocates nothing once the streams are open.
  static std::vector<int> fds;
  static std::vector<std::size_t> idle, sent;
  std::lock_guard<std::mutex> g(sse_mu());
  auto& slots = sse_slots();
  fds.clear();
  idle.clear();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    SseSlot& slot = slots[i];
    if (!slot.busy) {
      fds.push_back(slot.fd);
      idle.push_back(i);
    } else if (slot.stream->backlog.size() < kSseQueueCapacity) {
      slot.stream->backlog.push_back(frame);
    }
  }
  if (fds.empty()) return;
  batch.send(fds, *frame, sent);
  for (std::size_t k = 0; k < idle.size(); ++k) {
    if (sent[k] == frame->size()) continue;
    // A socket that took part of the frame or none: its rest goes first, before
    // anything else; a client gone shows as a failed write on its thread.
    SseSlot& slot = slots[idle[k]];
    slot.stream->backlog.push_back(sent[k] > 0 ? std::make_shared<const std::string>(frame->substr(sent[k])) : frame);
    slot.busy = true;
    slot.stream->wakeup.signal();
  }
}

// Waking every stream's thread from the caller would put dozens of context
// switches on the key-press path; the caller hands the frame to one fan-out
// thread instead, which offers it to the streams in broadcast order.
class FanOut {
 public:
  static FanOut& instance() {
    static FanOut* f = new FanOut();  // lives for the whole process, like its thread
    return *f;
  }
  void offer(Frame frame) {
    {
      std::lock_guard<std::mutex> g(mu_);
      if (pending_.size() >= kPendingCapacity) return;
      pending_.push_back(std::move(frame));
    }
    cv_.notify_one();
  }

 private:
  static constexpr std::size_t kPendingCapacity = 4096;
  FanOut() {
    util::start_detached("obs-fanout", [this] { run(); });
  }
  void run() {
    net::SendBatch sends;
    std::deque<Frame> batch;
    for (;;) {
      {
        std::unique_lock<std::mutex> lk(mu_);
        cv_.wait(lk, [&] { return !pending_.empty(); });
        batch.swap(pending_);
      }
      for (const Frame& f : batch) fan_out(f, sends);
      batch.clear();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Frame> pending_;
};

}  // namespace

std::uint64_t sse_client_count() { return SSE_CLIENT_COUNT.load(); }

void broadcast_obs_event(std::string_view name, std::string_view payload) {
  if (SSE_CLIENT_COUNT.load(std::memory_order_relaxed) == 0) return;
  FanOut::instance().offer(std::make_shared<const std::string>(format_sse_frame(name, payload)));
}

std::string build_obs_state(const state::AppState& app) {
  state::AppSettings settings = app.settings->get();
  json::Value doc = json::Value::object();
  doc["settings"] = state::app_settings_to_value(settings);
  doc["cats"] = cats::cats_to_json_array(cats::list_all_cats());
  doc["privacy"] = OBS_PRIVACY_ACTIVE.load();
  doc["gameActive"] = OBS_GAME_ACTIVE.load();
  try {
    return json::dump(doc);
  } catch (...) {
    return "{}";
  }
}

void relay_settings_to_obs(const std::string& payload) { broadcast_obs_event("settings", payload); }
void relay_cats_to_obs(const std::string& payload) { broadcast_obs_event("cats", payload); }
void relay_input_to_obs(const std::string& payload) { broadcast_obs_event("input", payload); }
void relay_agent_event_to_obs(const std::string& payload) { broadcast_obs_event("agentEvent", payload); }

void relay_privacy_to_obs(const std::string& payload) {
  const bool on = utf8::trim(payload) == "true";
  OBS_PRIVACY_ACTIVE.store(on);
  broadcast_obs_event("privacy", on ? "true" : "false");
}

void relay_game_active_to_obs(const std::string& payload) {
  bool active = false;
  if (auto v = json::parse(payload); v && v->is_object()) {
    auto it = v->find("active");
    if (it != v->end() && it->is_boolean()) active = it->get<bool>();
  }
  OBS_GAME_ACTIVE.store(active);
  broadcast_obs_event("gameActive", payload);
}

namespace {

// What the settings ask of the server, and why it is not listening when it is
// not. `generation` counts the settings' requests, so a retry that a later
// request overtook ends.
struct Wanted {
  bool enabled = false;
  std::uint16_t port = 0;
  std::uint64_t generation = 0;
  std::optional<std::string> error;
};
Wanted& wanted() {
  static Wanted w;
  return w;
}
std::mutex& status_listener_mu() {
  static std::mutex mu;
  return mu;
}
std::function<void()>& status_listener() {
  static std::function<void()> fn;
  return fn;
}
void status_changed() {
  std::function<void()> fn;
  {
    std::lock_guard<std::mutex> g(status_listener_mu());
    fn = status_listener();
  }
  if (fn) fn();
}

// A port can stay taken for a moment after a restart (the previous copy is still
// ending, or one of its connections lingers): a failed bind is tried again every
// half second for half a minute, while the settings still ask for that port.
constexpr int kBindRetryMs = 500;
constexpr int kBindRetries = 60;

// Binds and starts the server; the error text when the port cannot be had.
// Under obs_server_mu().
std::optional<std::string> start_server(const std::shared_ptr<state::AppState>& app, std::uint16_t port,
                                        platform::PeerCheck* peer_check) {
  auto bound = net::Server::bind(port);
  if (!bound) return bound.error();
  RunningServer rs;
  rs.server = std::move(*bound);
  rs.running = std::make_shared<std::atomic<bool>>(true);
  rs.port = port;
  rs.server->set_peer_check(peer_check, "OBS");
  rs.server->set_thread_names("obs-accept", "obs-worker");
  rs.server->set_framer([](std::string_view received) { return net::request_size(received, kHeadLimits, 0); });
  rs.server->start(
      [app, running = rs.running, port](net::Connection& conn) { handle_obs_connection(app, conn, running, port); });
  obs_server_slot() = std::move(rs);
  return std::nullopt;
}

void retry_bind(std::shared_ptr<state::AppState> app, std::uint16_t port, platform::PeerCheck* peer_check,
                std::uint64_t generation) {
  for (int attempt = 0; attempt < kBindRetries; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kBindRetryMs));
    {
      std::lock_guard<std::mutex> g(obs_server_mu());
      Wanted& w = wanted();
      if (w.generation != generation) return;
      auto failed = start_server(app, port, peer_check);
      if (failed) {
        w.error = *failed;
        continue;
      }
      w.error.reset();
    }
    std::fprintf(stderr, "[Mewrix OBS] Listening on 127.0.0.1:%u\n", static_cast<unsigned>(port));
    status_changed();
    return;
  }
  std::fprintf(stderr, "[Mewrix OBS] 127.0.0.1:%u stays taken; the OBS source is not served\n",
               static_cast<unsigned>(port));
}

}  // namespace

void sync_obs_server(std::shared_ptr<state::AppState> app, bool enabled, std::uint16_t port,
                     platform::PeerCheck* peer_check) {
  port = state::obs_port_or_default(port);
  bool changed = false;
  {
    std::lock_guard<std::mutex> g(obs_server_mu());
    auto& slot = obs_server_slot();
    Wanted& w = wanted();
    const Wanted before = w;
    ++w.generation;
    w.enabled = enabled;
    w.port = port;
    if (!enabled) {
      stop_obs_server(slot);
      w.error.reset();
    } else if (!(slot && slot->port == port && slot->running->load())) {
      stop_obs_server(slot);
      w.error = start_server(app, port, peer_check);
      if (w.error) {
        std::fprintf(stderr, "[Mewrix OBS] Failed to bind 127.0.0.1:%u (%s); trying again\n",
                     static_cast<unsigned>(port), w.error->c_str());
        util::start_detached("obs-rebind", [app, port, peer_check, generation = w.generation] {
          retry_bind(app, port, peer_check, generation);
        });
      }
    }
    changed = before.enabled != w.enabled || before.port != w.port || before.error != w.error;
  }
  if (changed) status_changed();
}

std::string obs_server_status_json() {
  std::lock_guard<std::mutex> g(obs_server_mu());
  const Wanted& w = wanted();
  const auto& slot = obs_server_slot();
  json::Value doc = json::Value::object();
  doc["enabled"] = w.enabled;
  doc["port"] = state::obs_port_or_default(w.port);
  doc["listening"] = slot.has_value() && slot->running->load();
  doc["error"] = w.error ? json::Value(*w.error) : json::Value(nullptr);
  return json::dump(doc);
}

void set_obs_status_listener(std::function<void()> listener) {
  std::lock_guard<std::mutex> g(status_listener_mu());
  status_listener() = std::move(listener);
}

void shutdown_obs_server() {
  std::lock_guard<std::mutex> g(obs_server_mu());
  stop_obs_server(obs_server_slot());
}

std::optional<std::uint16_t> obs_server_port() {
  std::lock_guard<std::mutex> g(obs_server_mu());
  auto& slot = obs_server_slot();
  if (!slot) return std::nullopt;
  return slot->port;
}

}  // namespace mewrix::obs
