// The owner of a loopback TCP peer, from the kernel's socket diagnostics
// (NETLINK_SOCK_DIAG, as `ss -e` reads it): an exact lookup of the client's
// socket by its two addresses gives the user that created it. No privileges are
// needed.
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/linux/services.h"
#include "platform/peer_check.h"

namespace mewrix::platform::linuxdesk {

namespace {

struct Found {
  bool exists = false;
  std::uint32_t uid = 0;
  std::uint32_t inode = 0;  // 0: no program holds the socket any more
};

std::string errno_text(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

// One netlink socket serves every lookup (a server asks once per connection);
// each request carries its own sequence number, so an answer that comes late
// to an earlier request is never taken for the current one.
class NetlinkPeerCheck : public PeerCheck {
 public:
  ~NetlinkPeerCheck() override { drop_socket(); }

  Result<PeerOwner> peer_owner(const TcpConnection& c) override {
    std::lock_guard<std::mutex> g(mu_);
    auto peer = lookup(c.peer, c.local);
    if (!peer) return make_error(peer.error());
    if (peer->exists) {
      if (peer->inode == 0) return PeerOwner{};
      return PeerOwner{peer->uid == ::geteuid(), "uid " + std::to_string(peer->uid)};
    }
    // No such socket: the client is gone, or this kernel cannot look TCP sockets
    // up at all. The server's own side of the connection, which is surely there,
    // tells the two apart.
    auto own = lookup(c.local, c.peer);
    if (!own) return make_error(own.error());
    if (!own->exists) return make_error("socket diagnostics find no TCP sockets");
    return PeerOwner{};
  }

 private:
  void drop_socket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Looks up the TCP socket whose own end is `self` and whose other end is
  // `other`. Under mu_.
  Result<Found> lookup(const TcpEndpoint& self, const TcpEndpoint& other) {
    auto found = ask(self, other);
    // A socket that failed is not asked again: the next lookup opens another.
    if (!found) drop_socket();
    return found;
  }

  Result<Found> ask(const TcpEndpoint& self, const TcpEndpoint& other) {
    if (fd_ < 0) {
      fd_ = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
      if (fd_ < 0) return make_error(errno_text("netlink socket", errno));
      timeval tv{1, 0};  // the kernel answers at once; this only guards against a hang
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    struct {
      nlmsghdr header;
      inet_diag_req_v2 request;
    } msg{};
    const std::uint32_t seq = ++seq_;
    msg.header.nlmsg_len = sizeof msg;
    msg.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    msg.header.nlmsg_flags = NLM_F_REQUEST;
    msg.header.nlmsg_seq = seq;
    msg.request.sdiag_family = AF_INET;
    msg.request.sdiag_protocol = IPPROTO_TCP;
    msg.request.idiag_states = ~0u;
    msg.request.id.idiag_sport = htons(self.port);
    msg.request.id.idiag_dport = htons(other.port);
    msg.request.id.idiag_src[0] = htonl(self.address);
    msg.request.id.idiag_dst[0] = htonl(other.address);
    msg.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    msg.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd_, &msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
      return make_error(errno_text("netlink send", errno));

    alignas(nlmsghdr) char buf[8192];
    for (;;) {
      ssize_t n;
      do {
        n = ::recv(fd_, buf, sizeof buf, 0);
      } while (n < 0 && errno == EINTR);
      if (n < 0) return make_error(errno_text("netlink receive", errno));
      int len = static_cast<int>(n);
      for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
        if (h->nlmsg_seq != seq) continue;  // a late answer to an earlier request
        if (h->nlmsg_type == NLMSG_ERROR) {
          const auto* err = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
          if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return make_error("netlink: short error message");
          if (err->error == -ENOENT) return Found{};
          return make_error(errno_text("socket diagnostics", -err->error));
        }
        if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
          const auto* d = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
          return Found{true, d->idiag_uid, d->idiag_inode};
        }
        return make_error("socket diagnostics: no answer");
      }
    }
  }

  std::mutex mu_;
  int fd_ = -1;
  std::uint32_t seq_ = 0;
};

}  // namespace

std::unique_ptr<PeerCheck> make_peer_check() { return std::make_unique<NetlinkPeerCheck>(); }

}  // namespace mewrix::platform::linuxdesk
