#pragma once
// Who is on the other end of a loopback TCP connection. Any local user can
// connect to a loopback port, so the servers ask, for each accepted connection,
// whether the client's socket belongs to the user this program runs as.
#include <cstdint>
#include <string>

#include "util/result.h"

namespace mewrix::platform {

// One end of an IPv4 TCP connection: the address (host byte order) and the port.
struct TcpEndpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

// An accepted connection as the server sees it.
struct TcpConnection {
  TcpEndpoint local;  // the server's side
  TcpEndpoint peer;   // the client's side
};

struct PeerOwner {
  // The client's socket is held open by a program of this program's user. A
  // socket that no program holds any more (closed before it was looked up)
  // cannot be told apart, so it never counts as the same user's.
  bool same_user = false;
  // The owner as a message names it ("uid 65534"); empty when it is unknown.
  std::string who;
};

class PeerCheck {
 public:
  virtual ~PeerCheck() = default;
  // The owner of the client's socket of `connection`. An error text when the
  // system cannot be asked at all (the caller then serves without the check).
  virtual Result<PeerOwner> peer_owner(const TcpConnection& connection) = 0;
};

}  // namespace mewrix::platform
