// A small load generator for bench/mcp_http.mjs: N client threads, each posting
// one request per fresh loopback connection (as MCP clients of this server do)
// and timing it until the server closes the connection.
// usage: mcp_load <port> <clients> <seconds> <body>   prints "<req/s> <p50 ms> <p99 ms> <errors>"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const int port = std::atoi(argv[1]);
  const int clients = std::atoi(argv[2]);
  const double seconds = std::atof(argv[3]);
  const std::string body = argv[4];
  const std::string req = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
                          "mcp-protocol-version: 2025-06-18\r\nConnection: close\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
  std::mutex mu;
  std::vector<double> all;
  std::atomic<long> errors{0};
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&] {
      std::vector<double> lat;
      char buf[65536];
      while (std::chrono::steady_clock::now() < end) {
        auto t0 = std::chrono::steady_clock::now();
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size());
        std::string got;
        ssize_t n;
        // Read until the server closes, or until a complete answer arrived
        // (a keep-alive server does not close).
        while (ok && (n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
          got.append(buf, static_cast<size_t>(n));
          auto h = got.find("\r\n\r\n");
          if (h == std::string::npos) continue;
          auto cl = got.find("ontent-Length: ");
          if (cl == std::string::npos || cl > h) {
            cl = got.find("ontent-length: ");
            if (cl == std::string::npos || cl > h) continue;
          }
          size_t len = std::strtoul(got.c_str() + cl + 15, nullptr, 10);
          if (got.size() >= h + 4 + len) break;
        }
        ::close(fd);
        if (!ok || got.rfind("HTTP/1.1 200", 0) != 0) {
          errors++;
          continue;
        }
        lat.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      }
      std::lock_guard<std::mutex> g(mu);
      all.insert(all.end(), lat.begin(), lat.end());
    });
  for (auto& t : threads) t.join();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::sort(all.begin(), all.end());
  auto pct = [&](double p) {
    return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<size_t>(all.size() * p))];
  };
  std::printf("%.0f %.3f %.3f %ld\n", all.size() / secs, pct(0.5), pct(0.99), errors.load());
}
