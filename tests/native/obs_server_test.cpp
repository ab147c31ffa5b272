#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "net/http.h"
#include "net/socket.h"
#include "obs/obs.h"
#include "state/app_state.h"
#include "test_support.h"
#include "util/json.h"

namespace mewrix::obs {
namespace {

std::uint16_t free_port() {
  auto s = net::listen_loopback(0);
  return net::local_port(*s);
}

bool wait_until(const std::function<bool()>& cond, int ms = 3000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

class ObsTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::ScopedEnv env{"XDG_CONFIG_HOME", dir.path().string()};
  std::shared_ptr<state::AppState> app = state::make_app_state(state::AppSettings{});
  std::uint16_t port = free_port();
  void TearDown() override {
    shutdown_obs_server();
    relay_privacy_to_obs("false");
    relay_game_active_to_obs("{}");
  }
  net::Socket open_stream(int rcvbuf = 0) {
    net::Socket s(::socket(AF_INET, SOCK_STREAM, 0));
    if (rcvbuf) ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_TRUE(net::write_all(s, "GET /obs/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n"));
    return s;
  }
};

TEST_F(ObsTest, FramesStateAndRelays) {
  EXPECT_EQ(format_sse_frame("x", "a\r\nb"), "event: x\ndata: a b\n\n");
  broadcast_obs_event("input", "{}");  // no stream: nothing happens
  // The state document tells the last privacy and game states announced.
  const auto announced = [&](const char* key) { return (*json::parse(build_obs_state(*app)))[key]; };
  relay_privacy_to_obs("  true \n");
  EXPECT_EQ(announced("privacy"), true);
  relay_privacy_to_obs("yes");
  EXPECT_EQ(announced("privacy"), false);
  relay_game_active_to_obs(R"({"active":true,"gameName":null,"needsAdmin":false})");
  EXPECT_EQ(announced("gameActive"), true);
  relay_game_active_to_obs("[true]");
  EXPECT_EQ(announced("gameActive"), false);
  std::string state = build_obs_state(*app);
  EXPECT_EQ(state.rfind(R"({"cats":[)", 0), 0u);
  EXPECT_LT(state.find(R"("gameActive":false,"privacy":false,"settings":{)"), std::string::npos);
}

TEST_F(ObsTest, SyncStartsRestartsAndStops) {
  sync_obs_server(app, true, port);
  ASSERT_EQ(obs_server_port(), port);
  sync_obs_server(app, true, port);  // same port: left alone
  EXPECT_EQ(obs_server_port(), port);
  std::uint16_t other = free_port();
  sync_obs_server(app, true, other);
  EXPECT_EQ(obs_server_port(), other);
  EXPECT_FALSE(net::connect_loopback(port, 200).ok());
  sync_obs_server(app, false, port);
  EXPECT_FALSE(obs_server_port());
}

// A port still held for a moment (the previous copy ending) is tried again:
// the server comes up once it is free, and the status says so meanwhile.
TEST_F(ObsTest, AHeldPortIsRetriedAndTheStatusToldMeanwhile) {
  std::atomic<int> changes{0};
  set_obs_status_listener([&] { ++changes; });
  auto holder = net::listen_loopback(port);
  ASSERT_TRUE(holder.ok());
  testing::internal::CaptureStderr();
  sync_obs_server(app, true, port);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind(
                "[Mewrix OBS] Failed to bind 127.0.0.1:" + std::to_string(port) + " (bind: ", 0),
            0u);
  EXPECT_FALSE(obs_server_port());
  auto status = *json::parse(obs_server_status_json());
  EXPECT_EQ(status["enabled"], true);
  EXPECT_EQ(status["listening"], false);
  EXPECT_EQ(status["port"], port);
  EXPECT_NE(status["error"].get<std::string>().find("Address already in use"), std::string::npos) << status.dump();
  EXPECT_EQ(changes.load(), 1);
  *holder = net::Socket();  // the port is free again
  ASSERT_TRUE(wait_until([&] { return obs_server_port() == port; }, 20000));
  EXPECT_TRUE(net::connect_loopback(port, 500).ok());
  status = *json::parse(obs_server_status_json());
  EXPECT_EQ(status["listening"], true);
  EXPECT_TRUE(status["error"].is_null());
  EXPECT_TRUE(wait_until([&] { return changes.load() == 2; }));

  // A retry that the settings overtook ends without starting anything.
  sync_obs_server(app, false, port);
  auto held_again = net::listen_loopback(port);
  ASSERT_TRUE(held_again.ok());
  sync_obs_server(app, true, port);
  sync_obs_server(app, false, port);
  *held_again = net::Socket();
  EXPECT_FALSE(wait_until([&] { return obs_server_port().has_value(); }, 1500));
  EXPECT_EQ(json::parse(obs_server_status_json())->at("enabled"), false);
  set_obs_status_listener({});
}

// Reads the stream until `frames` data lines arrived or the stream ends;
// returns the leading numbers of the data lines.
std::vector<long> read_frames(net::Socket& s, std::size_t frames, int ms,
                              std::atomic<std::size_t>* progress = nullptr) {
  std::vector<long> got;
  std::string all, buf;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::size_t scan = 0;
  while (got.size() < frames && std::chrono::steady_clock::now() < end) {
    if (net::read_some(s, buf, 1 << 16, 200) == 0) break;
    all += buf;
    std::size_t at;
    while ((at = all.find("event: t\ndata: ", scan)) != std::string::npos) {
      std::size_t nl = all.find('\n', at + 15);
      if (nl == std::string::npos) break;
      got.push_back(std::stol(all.substr(at + 15, nl - at - 15)));
      if (progress) progress->store(got.size());
      scan = nl;
    }
  }
  return got;
}

// A stream counts, and gets every event, from the moment its head arrives: an
// event broadcast while the state is still being written follows the state.
TEST_F(ObsTest, AStreamGetsEveryEventFromItsHeadOn) {
  sync_obs_server(app, true, port);
  net::Socket s = open_stream();
  std::string got, chunk;
  while (got.find("\r\n\r\n") == std::string::npos && net::read_some(s, chunk, 4096, 3000) > 0) got += chunk;
  ASSERT_NE(got.find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(sse_client_count(), 1u);
  broadcast_obs_event("input", "{\"n\":1}");
  while (got.find("event: input\ndata: {\"n\":1}\n\n") == std::string::npos &&
         net::read_some(s, chunk, 65536, 3000) > 0)
    got += chunk;
  const auto state = got.find("event: state\n");
  const auto input = got.find("event: input\n");
  ASSERT_NE(input, std::string::npos);
  EXPECT_LT(state, input);
}

// Frames that do not fit a client's socket wait for it, whole and in order,
// while the queue has room; a client who left is dropped and holds no one up.
TEST_F(ObsTest, AFullSocketKeepsItsBacklogInOrderAndALeftClientIsDropped) {
  sync_obs_server(app, true, port);
  net::Socket reader = open_stream();
  net::Socket paused = open_stream(4096);  // starts reading halfway through
  net::Socket leaving = open_stream();
  ASSERT_TRUE(wait_until([] { return sse_client_count() == 3; }));
  std::string chunk;
  ASSERT_GT(net::read_some(leaving, chunk, 4096, 3000), 0);
  ::shutdown(leaving.fd(), SHUT_RDWR);
  leaving.close();

  // Far more than the sockets hold, fewer frames than the queue's room.
  const int n = 200;
  const std::string pad(16 * 1024, 'p');
  std::vector<long> fast, late;
  std::atomic<std::size_t> read_fast{0}, read_late{0};
  std::thread consume([&] { fast = read_frames(reader, n, 30000, &read_fast); });
  for (int i = 0; i < n / 2; ++i) broadcast_obs_event("t", std::to_string(i) + " " + pad);
  ASSERT_TRUE(wait_until([&] { return read_fast.load() >= n / 2; }, 30000));
  // Its backlog drains while frames keep coming: they must queue behind it.
  std::thread resume([&] { late = read_frames(paused, n, 30000, &read_late); });
  for (int i = n / 2; i < n; ++i) {
    wait_until([&] { return read_late.load() > static_cast<std::size_t>(i - n / 2); }, 10000);
    broadcast_obs_event("t", std::to_string(i) + " " + pad);
  }
  consume.join();
  resume.join();
  for (const auto* got : {&fast, &late}) {
    ASSERT_EQ(got->size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) EXPECT_EQ((*got)[i], i);
  }
  EXPECT_TRUE(wait_until([] { return sse_client_count() == 2; }));
}

TEST_F(ObsTest, StalledStreamLosesOnlyItsOwnFramesAndStopEndsStreams) {
  sync_obs_server(app, true, port);
  net::Socket reader = open_stream();
  net::Socket stalled = open_stream(4096);
  ASSERT_TRUE(wait_until([] { return sse_client_count() == 2; }));

  const std::string pad(64 * 1024, 'p');
  const int n = 600;
  std::vector<long> fast;
  std::atomic<std::size_t> progress{0};
  std::thread consume([&] { fast = read_frames(reader, n, 30000, &progress); });
  for (int i = 0; i < n; ++i) {
    broadcast_obs_event("t", std::to_string(i) + " " + pad);
    // Keep the reading client within its queue: it must lose nothing.
    if (i % 50 == 49) wait_until([&] { return progress.load() + 50 >= static_cast<std::size_t>(i); }, 10000);
  }
  consume.join();
  ASSERT_EQ(fast.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) EXPECT_EQ(fast[i], i);

  std::vector<long> slow = read_frames(stalled, n, 3000);
  EXPECT_LT(slow.size(), static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < slow.size(); ++i) EXPECT_EQ(slow[i], static_cast<long>(i));  // a prefix, in order

  shutdown_obs_server();
  std::string buf;
  long r;
  while ((r = net::read_some(reader, buf, 1 << 16, 3000)) > 0) {
  }
  EXPECT_EQ(r, 0);  // closed by the server, not timed out
  EXPECT_TRUE(wait_until([] { return sse_client_count() == 0; }, 8000));
}

}  // namespace
}  // namespace mewrix::obs
