#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "net/http.h"
#include "net/server.h"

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
  p.send("POST /mcp?x=1 HTTP/1.1\r\nHost: 127.0.0.1:9\r\ncontent-length: +5\r\nTransfer-Encoding: gzip, Chunked\r\n"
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
      {"header line over 8 KiB", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", HeadLimit::header_line, 3},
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
  for (auto [type, ok] : {std::pair{"application/json", true}, {"Application/JSON; charset=utf-8", true},
                          {"text/plain", false}, {"application/jsonp", false}}) {
    h.headers = {{"Content-Type", type}};
    EXPECT_EQ(has_json_content_type(h), ok) << type;
  }
  h.headers.clear();
  EXPECT_FALSE(has_json_content_type(h));
  EXPECT_EQ(split_query("source=Codex&x&event=%20Stop&=v"),
            (std::vector<std::pair<std::string, std::string>>{{"source", "Codex"}, {"event", "%20Stop"}, {"", "v"}}));
}

// Whether a new connection to the server is served (true) or closed at once.
bool served(std::uint16_t port) {
  auto c = connect_loopback(port, 500);
  if (!c) return false;
  std::string buf;
  return read_some(*c, buf, 16, 2000) > 0;
}

TEST(HttpServer, ConnectionCapAndFailedThreadStart) {
  auto server = Server::bind(0);
  ASSERT_TRUE(server.ok());
  auto& s = **server;
  s.set_max_connections(4);
  std::atomic<bool> fail_spawn{false};
  s.set_spawner([&](std::function<void()> body) {
    if (fail_spawn.load()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    std::thread(std::move(body)).detach();
  });
  // Each connection waits for one byte from its client, then answers "ok".
  s.start([](Socket c) {
    std::string b;
    if (read_some(c, b, 1, 5000) > 0) (void)write_all(c, "ok");
  });
  std::vector<Socket> held;
  for (int i = 0; i < 4; ++i) held.push_back(connect_loopback(s.port(), 500).value());
  for (int i = 0; i < 100 && s.active_connections() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(s.active_connections(), 4u);
  EXPECT_FALSE(served(s.port()));  // the fifth is closed at once
  for (auto& h : held) ASSERT_TRUE(write_all(h, "x"));
  held.clear();
  for (int i = 0; i < 100 && s.active_connections() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  fail_spawn = true;
  EXPECT_FALSE(served(s.port()));  // no thread: closed, not hung
  EXPECT_EQ(s.active_connections(), 0u);
  fail_spawn = false;
  auto c = connect_loopback(s.port(), 500);
  ASSERT_TRUE(write_all(*c, "x"));
  std::string reply;
  EXPECT_EQ(read_some(*c, reply, 16, 2000), 2);  // still serving
  s.stop();
  EXPECT_FALSE(connect_loopback(s.port(), 200).ok());
}

}  // namespace
}  // namespace mewrix::net
