// One buffer to many sockets in one go: each socket takes what it can at once,
// nothing waits, and one socket's trouble is its own. The same outcomes through
// the kernel's ring and through one send() each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net/send_batch.h"
#include "net/socket.h"

using namespace mewrix;

namespace {

struct Pair {
  int ours = -1, theirs = -1;
  Pair() {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
      ours = sv[0];
      theirs = sv[1];
    }
  }
  ~Pair() {
    if (ours >= 0) ::close(ours);
    if (theirs >= 0) ::close(theirs);
  }
  // Everything waiting on the reading side.
  std::string drain() const {
    std::string out;
    char buf[65536];
    for (;;) {
      const ssize_t n = ::recv(theirs, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) return out;
      out.append(buf, std::size_t(n));
    }
  }
};

enum class Kind { reads, full, closed, bad };
struct Expect {
  Kind kind;
  const char* what;
};

TEST(SendBatch, EachSocketTakesWhatItCanAtOnceThroughTheRingOrOneSendEach) {
  const std::string frame = "event: input\ndata: {\"kind\":\"keyDown\",\"vk\":65,\"scan\":30,\"repeat\":false}\n\n";
  const std::string big(4 << 20, 'x');  // more than a socket takes at once
  for (bool use_ring : {true, false}) {
    net::SendBatch batch(use_ring);
    SCOPED_TRACE(batch.ring() ? "through the ring" : "one send() each");
    struct Case {
      const char* what;
      std::vector<Kind> sockets;
      const std::string* data;
    } cases[] = {
        {"every socket reads", {Kind::reads, Kind::reads, Kind::reads}, &frame},
        {"a full socket between two that read", {Kind::reads, Kind::full, Kind::reads}, &frame},
        {"a peer that left, and a descriptor that is no socket",
         {Kind::closed, Kind::reads, Kind::bad, Kind::reads},
         &frame},
        {"more sockets than the ring holds at once", std::vector<Kind>(100, Kind::reads), &frame},
        {"a frame larger than a socket takes", {Kind::reads, Kind::reads}, &big},
    };
    for (const auto& c : cases) {
      std::vector<Pair> pairs(c.sockets.size());
      std::vector<int> fds;
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        ASSERT_GE(pairs[i].ours, 0);
        switch (c.sockets[i]) {
          case Kind::reads:
            break;
          case Kind::full:
            while (net::write_now(pairs[i].ours, big) > 0) {
            }
            break;
          case Kind::closed:
            ::close(pairs[i].theirs);
            pairs[i].theirs = -1;
            break;
          case Kind::bad:
            break;
        }
        fds.push_back(c.sockets[i] == Kind::bad ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : pairs[i].ours);
      }
      std::vector<std::size_t> sent;
      batch.send(fds, *c.data, sent);
      ASSERT_EQ(sent.size(), fds.size()) << c.what;
      for (std::size_t i = 0; i < fds.size(); ++i) {
        switch (c.sockets[i]) {
          case Kind::reads: {
            const std::string got = pairs[i].drain();
            if (c.data == &big) {
              EXPECT_GT(sent[i], 0u) << c.what << " #" << i;
              EXPECT_LT(sent[i], big.size()) << c.what << " #" << i;
            } else {
              EXPECT_EQ(sent[i], c.data->size()) << c.what << " #" << i;
            }
            EXPECT_EQ(got, c.data->substr(0, sent[i])) << c.what << " #" << i;
            break;
          }
          case Kind::full:
          case Kind::closed:
          case Kind::bad:
            EXPECT_EQ(sent[i], 0u) << c.what << " #" << i;
            break;
        }
        if (c.sockets[i] == Kind::bad) ::close(fds[i]);
      }
    }
  }
}

}  // namespace
