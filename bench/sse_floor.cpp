// The floor under the event-stream figure: the least a server can spend to put
// one event on each open stream here, a single non-blocking send() per stream
// (the kernel's loopback TCP path and the wake-up of each reader, charged to
// the sender). bench/run serves the same clients the same frames at the same
// pace as the program's streams and compares. The sockets are set as the
// program's streams are, with TCP_NODELAY: each event leaves at once. Without
// it ("nagle") the kernel holds a small frame while the one before is not yet
// acknowledged, which costs the sender less and delivers the key-up late.
//
// The figure is the sending thread's whole CPU time from the first frame to the
// last, as the program's broadcasting thread is counted whole: a server wakes
// once for each event (here from its sleep, there when the event is handed to
// it), and on a virtual machine that wake-up and the cold first send after it
// cost as much as several sends. The time inside the send loops alone follows
// for comparison.
//
// usage: sse_floor <streams> <frame bytes> <presses> <min gap ms> <max gap ms> [nagle]
// Prints "port N" once listening, reads one line on stdin once every client
// has connected, then sends two frames per press (8 ms apart, like a key down
// and up) and prints "us <CPU µs of the sending thread per stream per frame>
// sends <the same, inside the send loops only>".
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <random>
#include <string>
#include <vector>

static double thread_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const int streams = std::atoi(argv[1]);
  const std::size_t bytes = std::size_t(std::atoi(argv[2]));
  const int presses = std::atoi(argv[3]);
  const int lo = std::atoi(argv[4]), hi = std::atoi(argv[5]);
  const bool nagle = argc > 6 && std::string(argv[6]) == "nagle";
  int srv = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(srv, reinterpret_cast<sockaddr*>(&a), sizeof a) || listen(srv, 128) ||
      getsockname(srv, reinterpret_cast<sockaddr*>(&a), &len))
    return 1;
  std::printf("port %u\n", unsigned(ntohs(a.sin_port)));
  std::fflush(stdout);
  std::vector<int> fds;
  char buf[4096];
  for (int i = 0; i < streams; ++i) {
    int c = accept(srv, nullptr, nullptr);
    if (c < 0) return 1;
    (void)!read(c, buf, sizeof buf);  // the request head; its content does not matter here
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n\r\n";
    (void)!send(c, head.data(), head.size(), MSG_NOSIGNAL);
    if (!nagle) {
      int one = 1;
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    fds.push_back(c);
  }
  std::string line;
  std::getline(std::cin, line);
  std::string frame = "event: input\ndata: {";
  while (frame.size() + 3 < bytes) frame += 'x';
  frame += "}\n\n";
  std::mt19937 rng(20);
  std::uniform_int_distribution<int> gap(lo, hi);
  double spent = 0;
  long frames = 0;
  auto send_all = [&] {
    const double t = thread_us();
    for (int fd : fds) (void)send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    spent += thread_us() - t;
    ++frames;
  };
  const double began = thread_us();
  for (int i = 0; i < presses; ++i) {
    send_all();
    usleep(8000);
    send_all();
    if (i + 1 < presses) usleep(useconds_t(gap(rng)) * 1000);
  }
  const double whole = thread_us() - began;
  const double per = double(frames) * double(fds.size());
  std::printf("us %.3f sends %.3f\n", whole / per, spent / per);
  for (int fd : fds) close(fd);
  return 0;
}
