// The request reader of both servers: a request head with its bounds, then the
// body (by length or chunked), from whatever bytes a client sends before it
// ends its side of the connection.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "net/http.h"
#include "net/socket.h"

using namespace mewrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Everything is written before reading starts, so it must fit in the socket buffer.
  if (size < 1 || size > 64 * 1024) return 0;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  net::Socket side(fds[0]), peer(fds[1]);
  // The first byte picks the reader's settings: the MCP server's bounds or the
  // OBS server's (stop at 64 headers), and the body cap.
  const std::uint8_t mode = data[0];
  if (!net::write_all(peer, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1))) return 0;
  ::shutdown(peer.fd(), SHUT_WR);

  net::LineReader reader(side, 8192, 1000);
  net::HeadLimits limits;
  if (mode & 1) {
    limits.max_headers = 64;
    limits.stop_at_max_headers = true;
  }
  auto head = net::read_request_head(reader, limits);
  if (!head) return 0;
  if (head->over_limit != net::HeadLimit::none) {
    fuzz::require(!net::head_limit_status(head->over_limit).empty());
    return 0;
  }
  fuzz::require(head->path.size() <= head->target.size());
  (void)net::is_loopback_request(*head, 27420);
  (void)net::has_json_content_type(*head);
  (void)net::split_query(head->query);
  if (!head->headers_complete) return 0;
  const std::size_t cap = (mode & 2) ? 512 * 1024 : 100;
  auto body = net::read_http_body(reader, head->content_length, head->chunked, cap);
  if (body) fuzz::require(body->size() <= cap);
  return 0;
}
