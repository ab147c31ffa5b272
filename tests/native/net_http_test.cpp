#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "net/http.h"
#include "net/server.h"
#include "platform/fake/fake_peer_check.h"

namespace mewrix::net {
namespace {

// A connected pair: the test writes to `peer`, the code under test reads `side`.
struct Pair {
  Socket side, peer;
  Pair() {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    side = Socket(fds[0]);
    peer = Socket(fds[1]);
  }
  void send(std::string_view s) { ASSERT_TRUE(write_all(peer, s)); }
  void close_peer() { ::shutdown(peer.fd(), SHUT_WR); }
};

TEST(HttpHead, ReadsRequestLineHeadersAndLengths) {
  Pair p;
  p.send(
      "POST /mcp?x=1 HTTP/1.1\r\nHost: 127.0.0.1:9\r\ncontent-length: +5\r\nTransfer-Encoding: gzip, Chunked\r\n"
      "Content-Length: 3\r\n\r\nabc");
  LineReader r(p.side);
  auto h = read_request_head(r, HeadLimits{});
  ASSERT_TRUE(h);
  EXPECT_EQ(h->method, "POST");
  EXPECT_EQ(h->path, "/mcp");
  EXPECT_EQ(h->query, "x=1");
  EXPECT_TRUE(h->headers_complete);
  EXPECT_EQ(h->content_length, 3u);
  EXPECT_TRUE(h->chunked);
  EXPECT_EQ(h->values("HOST"), std::vector<std::string>{"127.0.0.1:9"});
}

// The server reads a request this far before a worker takes it: too short and
// the worker waits on the socket, too long and the request is never taken.
TEST(HttpHead, AWholeRequestIsWhatTheReadersReadWithoutWaiting) {
  const std::string post = "POST /mcp HTTP/1.1\r\nHost: a\r\n";
  const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
  std::string many;
  for (int i = 0; i < 101; ++i) many += "X-" + std::to_string(i) + ": y\r\n";
  struct Case {
    const char* name;
    std::string received;
    std::size_t body_cap;
    bool whole;
  };
  const Case cases[] = {
      {"nothing yet", "", 100, false},
      {"half a request line", "GET / HT", 100, false},
      {"no empty line yet", "GET / HTTP/1.1\r\nHost: a\r\n", 100, false},
      {"head without a body", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", 100, true},
      {"body still arriving", post + "Content-Length: 5\r\n\r\nabc", 100, false},
      {"whole body", post + "Content-Length: 5\r\n\r\nabcde", 100, true},
      {"body not read by this server", post + "Content-Length: 5\r\n\r\n", 0, true},
      {"body over the cap: refused at once", post + "Content-Length: 500\r\n\r\nab", 100, true},
      {"chunk still arriving", chunked + "5\r\nab", 100, false},
      {"no last chunk yet", chunked + "5\r\nabcde\r\n", 100, false},
      {"last chunk without its empty line", chunked + "5\r\nabcde\r\n0\r\n", 100, false},
      {"whole chunked body", chunked + "5\r\nabcde\r\n0\r\n\r\n", 100, true},
      {"chunks over the cap", chunked + "200\r\nab", 100, true},
      {"request line over its bound", "GET /" + std::string(9000, 'a'), 100, true},
      {"header over its bound", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a'), 100, true},
      {"too many headers", "GET / HTTP/1.1\r\n" + many, 100, true},
      {"not UTF-8", "GET / HTTP/1.1\r\nHost: \xff\r\n", 100, true},
  };
  for (const Case& c : cases) {
    const auto size = request_size(c.received, HeadLimits{}, c.body_cap);
    EXPECT_EQ(size && *size <= c.received.size(), c.whole) << c.name;
  }
  // A body's length is known from the head: what is still to come is counted,
  // not read again.
  const std::string head = post + "Content-Length: 5\r\n\r\n";
  EXPECT_EQ(request_size(head + "ab", HeadLimits{}, 100), head.size() + 5);
}

TEST(HttpHead, EndsAtTheEmptyLineOrTheEndOfTheStream) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "X-" + std::to_string(i) + ": y\r\n";
  struct Case {
    const char* name;
    std::string wire;
    bool half_close;  // the peer ends its side after the wire
    bool complete;
    std::size_t headers;
  };
  const Case cases[] = {
      {"empty line", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", false, true, 1},
      {"half-close after the last header", "GET / HTTP/1.1\r\nHost: a\r\n", true, true, 1},
      {"half-close inside the last header line", "GET / HTTP/1.1\r\nHost: a", true, true, 1},
      {"half-close after the request line", "GET / HTTP/1.1\r\n", true, true, 0},
      {"header not UTF-8", "GET / HTTP/1.1\r\nHost: \xff\r\n\r\n", false, false, 0},
      {"header that never ends", "GET / HTTP/1.1\r\nHost: a\r\n", false, false, 1},
      {"100 headers", "GET / HTTP/1.1\r\n" + hundred + "\r\n", false, true, 100},
      {"100 headers, half-close", "GET / HTTP/1.1\r\n" + hundred, true, true, 100},
      {"101 header lines", "GET / HTTP/1.1\r\n" + hundred + "no colon\r\n\r\n", false, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    p.send(c.wire);
    if (c.half_close) p.close_peer();
    LineReader r(p.side, 8192, 300);
    auto h = read_request_head(r, HeadLimits{});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->method, "GET");
    EXPECT_EQ(h->headers_complete, c.complete);
    EXPECT_EQ(h->headers.size(), c.headers);
  }
}

TEST(HttpHead, Limits) {
  std::string many = "GET / HTTP/1.1\r\n";
  for (int i = 0; i < 101; ++i) many += "X-" + std::to_string(i) + ": y\r\n";
  struct Case {
    const char* name;
    std::string wire;
    HeadLimit over;
    std::size_t words;
  };
  const Case cases[] = {
      {"request line over 8 KiB", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", HeadLimit::request_line, 0},
      {"header line over 8 KiB", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", HeadLimit::header_line,
       3},
      {"101 headers", many + "\r\n", HeadLimit::header_count, 3},
      {"within every limit", "GET / HTTP/1.1\r\nX: " + std::string(8000, 'a') + "\r\n\r\n", HeadLimit::none, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    p.send(c.wire);
    LineReader r(p.side);
    auto h = read_request_head(r, HeadLimits{});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->over_limit, c.over);
    EXPECT_EQ(h->words, c.words);
    EXPECT_EQ(h->headers_complete, c.over == HeadLimit::none);
  }
  EXPECT_EQ(head_limit_status(HeadLimit::request_line), "414 URI Too Long");
  EXPECT_EQ(head_limit_status(HeadLimit::header_count), "431 Request Header Fields Too Large");
  {
    Pair q;  // a reader that stops at its limit answers with what it has
    q.send(many + "\r\n");
    LineReader r2(q.side);
    HeadLimits stop;
    stop.max_headers = 64;
    stop.stop_at_max_headers = true;
    auto h2 = read_request_head(r2, stop);
    EXPECT_TRUE(h2->headers_complete);
    EXPECT_EQ(h2->over_limit, HeadLimit::none);
    EXPECT_EQ(h2->headers.size(), 64u);
  }
  {
    Pair p;  // not UTF-8
    p.send("GET /\xff HTTP/1.1\r\n\r\n");
    LineReader r(p.side);
    EXPECT_FALSE(read_request_head(r, HeadLimits{}));
  }
}

// A peer that sends a byte now and then is cut at the request's deadline, in the
// head as in the body.
TEST(HttpRequest, TricklingPeerIsCutAtTheDeadline) {
  for (const bool in_body : {false, true}) {
    SCOPED_TRACE(in_body ? "body" : "head");
    Pair p;
    p.send(in_body ? "POST / HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" : "GET / HTTP/1.1\r\n");
    LineReader r(p.side, 8192, 5000);
    r.set_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
    std::atomic<bool> done{false};
    std::thread slow([&] {
      // Each byte arrives well within the 5 s read time-out; the whole request never does.
      while (!done.load()) {
        if (!write_all(p.peer, in_body ? "x" : "X: y\r\n")) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    auto h = read_request_head(r, HeadLimits{});
    ASSERT_TRUE(h);
    if (in_body) {
      ASSERT_TRUE(h->headers_complete);
      auto body = read_http_body(r, h->content_length, false, 4096);
      EXPECT_FALSE(body);
    } else {
      EXPECT_FALSE(h->headers_complete);
    }
    done = true;
    slow.join();
  }
}

TEST(HttpBody, LengthAndChunked) {
  struct Case {
    std::string wire;
    std::uint64_t length;
    bool chunked;
    std::size_t cap;
    std::string expected;  // body, or "!" followed by the error kind
  };
  const Case cases[] = {
      {"hello", 5, false, 100, "hello"},
      {"", 0, false, 100, ""},
      {"", 101, false, 100, "!too_large"},
      {"hel", 5, false, 100, "!io"},
      {"5;ext=1\r\nhello\r\n0\r\nTrailer: x\r\n\r\n", 0, true, 100, "hello"},
      {"3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", 999, true, 100, "abcde"},
      {"zz\r\nabc\r\n", 0, true, 100, "!bad_chunk"},
      {"\r\n", 0, true, 100, "!bad_chunk"},
      {"10000000000000000\r\n", 0, true, 100, "!bad_chunk"},
      // The largest size must not wrap the cap check.
      {"3\r\nabc\r\nffffffffffffffff\r\n", 0, true, 100, "!too_large"},
      {"3\r\nabc\r\n62\r\n", 0, true, 100, "!too_large"},
      {"3\r\nabc\r\n", 0, true, 100, "!eof"},
  };
  for (const Case& c : cases) {
    Pair p;
    p.send(c.wire);
    p.close_peer();
    LineReader r(p.side, 8192, 1000);
    auto body = read_http_body(r, c.length, c.chunked, c.cap);
    std::string got = body ? *body : "!" + body.error();
    EXPECT_EQ(got, c.expected) << c.wire;
  }
}

TEST(HttpGuard, HostAndOrigin) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    bool allowed;
  };
  const Case cases[] = {
      {{{"Host", "127.0.0.1:4000"}}, true},
      {{{"host", "LOCALHOST:4000"}}, true},
      {{{"Host", "[::1]:4000"}}, true},
      {{{"Host", "127.0.0.1:4000"}, {"Origin", "http://localhost:4000"}}, true},
      {{{"Host", "127.0.0.1:4000"}, {"Origin", "http://127.0.0.1:4000"}}, true},
      {{}, false},
      {{{"Host", "127.0.0.1"}}, false},
      {{{"Host", "127.0.0.1:4001"}}, false},
      {{{"Host", "evil.example:4000"}}, false},
      {{{"Host", "127.0.0.1:4000"}, {"Host", "evil.example:4000"}}, false},
      {{{"Host", "127.0.0.1:4000"}, {"Origin", "http://evil.example"}}, false},
      {{{"Host", "127.0.0.1:4000"}, {"Origin", "null"}}, false},
      {{{"Host", "127.0.0.1:4000"}, {"Origin", "https://127.0.0.1:4000"}}, false},
  };
  for (const Case& c : cases) {
    RequestHead h;
    h.headers = c.headers;
    EXPECT_EQ(is_loopback_request(h, 4000), c.allowed) << (c.headers.empty() ? "" : c.headers.back().second);
  }
  RequestHead h;
  for (auto [type, ok] : {std::pair{"application/json", true},
                          {"Application/JSON; charset=utf-8", true},
                          {"text/plain", false},
                          {"application/jsonp", false}}) {
    h.headers = {{"Content-Type", type}};
    EXPECT_EQ(has_json_content_type(h), ok) << type;
  }
  h.headers.clear();
  EXPECT_FALSE(has_json_content_type(h));
  EXPECT_EQ(split_query("source=Codex&x&event=%20Stop&=v"),
            (std::vector<std::pair<std::string, std::string>>{{"source", "Codex"}, {"event", "%20Stop"}, {"", "v"}}));
}

// Whether a new connection to the server is served (true) or closed at once.
// Each connection sends one line and expects "ok".
bool served(std::uint16_t port) {
  auto c = connect_loopback(port, 500);
  if (!c || !write_all(*c, "x\n")) return false;
  std::string buf;
  return read_some(*c, buf, 16, 2000) > 0;
}

// Waits (bounded) until `pred` holds.
template <class Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 300; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

// The test servers' requests are one line each.
std::optional<std::size_t> whole_line(std::string_view received) {
  const auto nl = received.find('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  return nl + 1;
}

// A server whose connections read one line, then (unless told otherwise) answer
// "ok" at once; `hold` keeps every answered connection open until released.
struct LineServer {
  std::unique_ptr<Server> server;
  std::atomic<bool> hold{false};
  std::atomic<bool> stream{false};
  std::atomic<int> refused_streams{0};
  std::vector<std::string> notices;
  std::mutex notices_mu;

  explicit LineServer(std::size_t max_connections) {
    server = Server::bind(0).value();
    server->set_max_connections(max_connections);
    server->set_max_streams(2);
    server->set_framer(whole_line);
    server->set_notice([this](const std::string& line) {
      std::lock_guard<std::mutex> g(notices_mu);
      notices.push_back(line);
    });
  }
  void start() {
    server->start([this](Connection& c) {
      LineReader r = request_reader(c, 5000);
      std::string line;
      if (r.read_line(line, 100) != LineReader::Status::ok || !c.request_read()) return;
      if (stream.load() && !c.begin_stream()) {
        ++refused_streams;
        return;
      }
      (void)write_all(c.socket(), "ok");
      while (hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  }
  std::vector<std::string> said() {
    std::lock_guard<std::mutex> g(notices_mu);
    return notices;
  }
};

// True once the server closed `s`: the end of the stream, or a reset when the
// server closed with our request unread.
bool closed_by_server(const Socket& s) {
  pollfd p{s.fd(), POLLIN, 0};
  if (::poll(&p, 1, 2000) != 1) return false;
  char c;
  const ssize_t n = ::recv(s.fd(), &c, 1, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

TEST(HttpServer, AFullHouseOfSlowClientsMakesRoomForAFreshOne) {
  LineServer ls(4);
  ls.start();
  auto& s = *ls.server;
  std::vector<Socket> slow;  // connected, never send their request
  for (int i = 0; i < 4; ++i) slow.push_back(connect_loopback(s.port(), 500).value());
  ASSERT_TRUE(eventually([&] { return s.active_connections() == 4; }));
  EXPECT_TRUE(served(s.port()));           // the oldest slow client made room...
  EXPECT_TRUE(closed_by_server(slow[0]));  // ...and was closed

  // Connections that are past their request are never given up: with all of
  // them busy a fresh one is closed at once.
  slow.clear();
  ASSERT_TRUE(eventually([&] { return s.active_connections() == 0; }));
  ls.hold = true;
  std::vector<Socket> busy;
  for (int i = 0; i < 4; ++i) {
    busy.push_back(connect_loopback(s.port(), 500).value());
    ASSERT_TRUE(write_all(busy.back(), "x\n"));
    std::string ok;
    ASSERT_EQ(read_some(busy.back(), ok, 2, 2000), 2);
  }
  EXPECT_FALSE(served(s.port()));
  ls.hold = false;
  busy.clear();
  ASSERT_TRUE(eventually([&] { return s.active_connections() == 0; }));
  EXPECT_TRUE(served(s.port()));
}

TEST(HttpServer, StreamsHaveABoundedShare) {
  LineServer ls(8);
  ls.stream = true;
  ls.hold = true;
  ls.start();
  std::vector<Socket> streams;
  for (int i = 0; i < 3; ++i) {
    streams.push_back(connect_loopback(ls.server->port(), 500).value());
    ASSERT_TRUE(write_all(streams.back(), "x\n"));
  }
  EXPECT_TRUE(eventually([&] { return ls.refused_streams.load() == 1; }));
  ls.hold = false;
}

// Requests go to a fixed pool of workers: however many clients come, no more
// threads start than the pool holds, and clients still sending their request
// hold none of them; a request that arrives in pieces is read whole.
TEST(HttpServer, AFixedPoolServesEveryClientWhileSlowOnesHoldNoWorker) {
  LineServer ls(16);
  std::atomic<int> starts{0};
  ls.server->set_workers(2);
  ls.server->set_spawner([&](std::function<void()> body) {
    ++starts;
    std::thread(std::move(body)).detach();
  });
  ls.start();
  const std::uint16_t port = ls.server->port();
  std::vector<Socket> slow;
  for (int i = 0; i < 4; ++i) {
    slow.push_back(connect_loopback(port, 500).value());
    ASSERT_TRUE(write_all(slow.back(), "half a"));
  }
  std::atomic<int> ok{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t)
    clients.emplace_back([&] {
      for (int i = 0; i < 10; ++i) ok += served(port) ? 1 : 0;
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok.load(), 80);
  for (auto& s : slow) ASSERT_TRUE(write_all(s, " line\n"));
  for (auto& s : slow) {
    std::string answer;
    EXPECT_EQ(read_some(s, answer, 16, 2000), 2);
  }
  EXPECT_LE(starts.load(), 2);
}

// A stream keeps the worker it runs on; the pool starts another for what comes
// next, so streams never take the last worker.
TEST(HttpServer, StreamsLeaveThePoolAndRequestsAreStillTaken) {
  LineServer ls(8);
  ls.server->set_workers(1);
  ls.stream = true;
  ls.hold = true;
  ls.start();
  std::vector<Socket> streams;
  for (int i = 0; i < 2; ++i) {
    streams.push_back(connect_loopback(ls.server->port(), 500).value());
    ASSERT_TRUE(write_all(streams.back(), "x\n"));
    std::string answer;
    ASSERT_EQ(read_some(streams.back(), answer, 2, 2000), 2);
  }
  auto third = connect_loopback(ls.server->port(), 500).value();
  ASSERT_TRUE(write_all(third, "x\n"));
  EXPECT_TRUE(eventually([&] { return ls.refused_streams.load() == 1; }));
  ls.hold = false;
}

// The thread running serve() is a worker too: when no other can start, it
// takes every request, one after the other, and none is lost or left hanging.
TEST(HttpServer, AFailedThreadStartLosesNoRequestAndKeepsServing) {
  LineServer ls(16);
  std::atomic<bool> fail_spawn{true};
  std::atomic<int> failed{0};
  ls.server->set_spawner([&](std::function<void()> body) {
    if (fail_spawn.load()) {
      ++failed;
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    std::thread(std::move(body)).detach();
  });
  ls.start();
  const std::uint16_t port = ls.server->port();
  std::atomic<int> ok{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t)
    clients.emplace_back([&] {
      for (int i = 0; i < 5; ++i) ok += served(port) ? 1 : 0;
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok.load(), 20);
  EXPECT_GT(failed.load(), 0);
  EXPECT_TRUE(eventually([&] { return ls.server->active_connections() == 0; }));
  fail_spawn = false;
  EXPECT_TRUE(served(port));
  ls.server->stop();
  EXPECT_FALSE(connect_loopback(port, 200).ok());
}

TEST(HttpServer, OnlyClientsOfThisUserAreServed) {
  fake::FakePeerCheck check;
  LineServer ls(4);
  ls.server->set_peer_check(&check, "Test");
  ls.server->set_refusal_quiet_period(std::chrono::milliseconds(0));
  ls.start();
  const std::uint16_t port = ls.server->port();
  EXPECT_TRUE(served(port));

  // A client of another user, and one whose user cannot be told, are closed with
  // one line each (no quiet period here).
  struct Case {
    platform::PeerOwner owner;
    const char* line;
  };
  const Case cases[] = {
      {{false, "uid 65534"}, "[Mewrix Test] Closed a connection from another user's program (uid 65534)"},
      {{false, ""}, "[Mewrix Test] Closed a connection from a client whose user cannot be told"},
  };
  for (const Case& c : cases) {
    check.answer_next(c.owner);
    auto sock = connect_loopback(port, 500).value();
    ASSERT_TRUE(write_all(sock, "x\n"));
    EXPECT_TRUE(closed_by_server(sock)) << c.line;
    EXPECT_TRUE(eventually([&] { return !ls.said().empty() && ls.said().back() == c.line; })) << c.line;
  }
  EXPECT_EQ(ls.said().size(), 2u);

  // When the system cannot be asked, everyone is served, and that is said once.
  check.set_unavailable("no socket diagnostics");
  EXPECT_TRUE(served(port));
  EXPECT_TRUE(served(port));
  ASSERT_EQ(ls.said().size(), 3u);
  EXPECT_EQ(ls.said()[2],
            "[Mewrix Test] Cannot tell which user a local client runs as (no socket diagnostics); "
            "every local client is served");
}

// Another user opening connections as fast as it can gets one line, then a
// count, not a line each; this user's clients are served meanwhile.
TEST(HttpServer, RefusalsAreSaidOnceThenCounted) {
  fake::FakePeerCheck check;
  LineServer ls(4);
  ls.server->set_peer_check(&check, "Test");
  ls.server->set_refusal_quiet_period(std::chrono::hours(1));
  ls.start();
  const std::uint16_t port = ls.server->port();
  constexpr int kFlood = 40;
  for (int i = 0; i < kFlood; ++i) {
    check.answer_next({false, "uid 65534"});
    auto sock = connect_loopback(port, 500).value();
    ASSERT_TRUE(closed_by_server(sock));
  }
  EXPECT_TRUE(served(port));
  ASSERT_EQ(ls.said().size(), 1u);
  EXPECT_EQ(ls.said()[0], "[Mewrix Test] Closed a connection from another user's program (uid 65534)");
  ls.server->stop();
  ASSERT_EQ(ls.said().size(), 2u);
  EXPECT_EQ(ls.said()[1], "[Mewrix Test] Closed " + std::to_string(kFlood - 1) +
                              " more connections from other users' programs or clients whose user cannot be told");
}

// The owner of a client is looked up when the connection is accepted, not again
// when its request is whole and runs: a client that sent the rest of its request
// and went away before then (the hook forwarder waits only briefly) is still served.
TEST(HttpServer, AClientGoneBeforeItsRequestRunsIsStillServed) {
  // Answers as the system does: the owner is known only while the client's socket is open.
  struct LiveOnlyCheck : platform::PeerCheck {
    std::atomic<bool> client_open{true};
    Result<platform::PeerOwner> peer_owner(const platform::TcpConnection&) override {
      return platform::PeerOwner{client_open.load(), client_open.load() ? "uid 1000" : ""};
    }
  } check;
  std::mutex mu;
  std::vector<std::string> lines;
  auto server = Server::bind(0).value();
  server->set_peer_check(&check, "Test");
  server->set_notice([](const std::string&) {});
  server->set_framer(whole_line);
  server->start([&](Connection& c) {
    LineReader r = request_reader(c, 5000);
    std::string line;
    if (r.read_line(line, 100) != LineReader::Status::ok) return;
    std::lock_guard<std::mutex> g(mu);
    lines.push_back(line);
  });
  {
    auto sock = connect_loopback(server->port(), 500).value();
    ASSERT_TRUE(write_all(sock, "ev"));
    // The rest comes once the server holds the connection (its accept has run).
    ASSERT_TRUE(eventually([&] { return server->active_connections() == 1; }));
    check.client_open = false;
    ASSERT_TRUE(write_all(sock, "ent\n"));
  }
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> g(mu);
    return lines.size() == 1 && lines[0] == "event\n";
  }));
  server->stop();
}

}  // namespace
}  // namespace mewrix::net
