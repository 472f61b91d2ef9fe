#pragma once
#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qarn {

// One end of a TCP connection: an IPv6 address, or an IPv4 one mapped into
// it (::ffff:a.b.c.d), and a port.
struct TcpEndpoint {
  std::array<unsigned char, 16> address{};
  uint16_t port = 0;

  bool operator==(const TcpEndpoint&) const = default;
  bool IsV4() const;
  // From a sockaddr_in or sockaddr_in6; nullopt for any other family.
  static std::optional<TcpEndpoint> From(const sockaddr* address, socklen_t length);
};

// One line of /proc/net/tcp or /proc/net/tcp6: a socket of this host.
struct TcpTableEntry {
  TcpEndpoint local, remote;
  uid_t uid = 0;
  uint64_t inode = 0;  // 0: no process holds the socket any more (closed, time-wait)
};
// nullopt for the heading and for any line that does not parse whole.
std::optional<TcpTableEntry> ParseTcpTableLine(std::string_view line);

// Finds the user owning the client's end of a connection that this host
// accepted: the socket whose own address is `client` and whose peer is
// `server`. The socket-diagnostics netlink interface answers for the exact
// address pair, on a socket opened once (so that a broker out of descriptors
// can still ask); where it cannot, /proc/net/tcp and tcp6 are searched.
// One thread at a time.
class QarnPeerOwner {
 public:
  QarnPeerOwner();
  ~QarnPeerOwner();
  QarnPeerOwner(const QarnPeerOwner&) = delete;
  QarnPeerOwner& operator=(const QarnPeerOwner&) = delete;

  // nullopt when it cannot be told: no such socket, or one that no process
  // holds any more (the kernel reports uid 0 for it, whoever made it).
  std::optional<uid_t> Find(const TcpEndpoint& client, const TcpEndpoint& server);

  // The two ways of asking, open for tests. The netlink one tells whether
  // the interface answered at all (it may be missing from the kernel).
  struct NetlinkAnswer {
    bool answered = false;
    std::optional<uid_t> owner;
  };
  NetlinkAnswer ByNetlink(const TcpEndpoint& client, const TcpEndpoint& server);
  static std::optional<uid_t> InTcpTables(const TcpEndpoint& client, const TcpEndpoint& server,
                                          const std::string& tcp = "/proc/net/tcp",
                                          const std::string& tcp6 = "/proc/net/tcp6");

 private:
  int netlink_ = -1;
  uint32_t sequence_ = 0;
  // Set once the kernel has found a socket for us: from then on its "no such
  // socket" is believed, which it also says when it has no TCP diagnostics.
  bool netlinkFound_ = false;
};

}  // namespace qarn
