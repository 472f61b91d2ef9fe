// Who owns the other end of a loopback connection: the lines of the kernel's
// TCP tables, and both ways of asking on real connections.
#include "broker/QarnPeerOwner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using qarn::QarnPeerOwner;
using qarn::TcpEndpoint;

namespace {

TcpEndpoint V4(const char* text, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, text, &address.sin_addr);
  return *TcpEndpoint::From(reinterpret_cast<sockaddr*>(&address), sizeof address);
}

TcpEndpoint V6(const char* text, uint16_t port) {
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  inet_pton(AF_INET6, text, &address.sin6_addr);
  return *TcpEndpoint::From(reinterpret_cast<sockaddr*>(&address), sizeof address);
}

// Lines as this (little-endian) kernel writes them: each address word in the host's byte order.
TEST(QarnPeerOwnerTest, ParsesTheLinesOfTheTcpTables) {
  if constexpr (std::endian::native != std::endian::little) GTEST_SKIP() << "the lines below are a little-endian host's";
  const std::string tail = " 00000000:00000000 00:00000000 00000000  1000        0 123456 1 0000000000000000 20 4 30 10 -1";
  struct Case {
    const char* what;
    std::string line;
    std::optional<TcpEndpoint> local, remote;
    uid_t uid = 0;
    uint64_t inode = 0;
  };
  const std::vector<Case> cases = {
      {"IPv4", "   1: 0100007F:D431 0100007F:3039 01" + tail, V4("127.0.0.1", 54321), V4("127.0.0.1", 12345), 1000,
       123456},
      {"IPv6", "   0: 00000000000000000000000001000000:D431 00000000000000000000000001000000:3039 01" + tail,
       V6("::1", 54321), V6("::1", 12345), 1000, 123456},
      {"IPv4 mapped, in tcp6", "  2: 0000000000000000FFFF00000100007F:0001 0000000000000000FFFF00000200007F:FFFF 01" + tail,
       V4("127.0.0.1", 1), V4("127.0.0.2", 65535), 1000, 123456},
      {"time-wait: no inode, uid 0",
       "   3: 0100007F:D431 0100007F:3039 06 00000000:00000000 03:00001770 00000000     0        0 0 3 0000000000000000",
       V4("127.0.0.1", 54321), V4("127.0.0.1", 12345), 0, 0},
      {"the heading", "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode",
       std::nullopt, std::nullopt},
      {"empty", "", std::nullopt, std::nullopt},
      {"cut short", "   1: 0100007F:D431 0100007F:3039 01 00000000:00000000 00:00000000 00000000  1000", std::nullopt,
       std::nullopt},
      {"not hex", "   1: 0100007G:D431 0100007F:3039 01" + tail, std::nullopt, std::nullopt},
      {"seven digits", "   1: 100007F:D431 0100007F:3039 01" + tail, std::nullopt, std::nullopt},
      {"five-digit port", "   1: 0100007F:0D431 0100007F:3039 01" + tail, std::nullopt, std::nullopt},
      {"no port", "   1: 0100007F 0100007F:3039 01" + tail, std::nullopt, std::nullopt},
      {"signed port", "   1: 0100007F:-431 0100007F:3039 01" + tail, std::nullopt, std::nullopt},
      {"IPv4 to IPv6", "   1: 0100007F:D431 00000000000000000000000001000000:3039 01" + tail, std::nullopt,
       std::nullopt},
      {"uid not a number",
       "   1: 0100007F:D431 0100007F:3039 01 00000000:00000000 00:00000000 00000000  root        0 123456 1",
       std::nullopt, std::nullopt},
      {"uid too large",
       "   1: 0100007F:D431 0100007F:3039 01 00000000:00000000 00:00000000 00000000  4294967296        0 123456 1",
       std::nullopt, std::nullopt},
      {"no colon after the slot", "   1 0100007F:D431 0100007F:3039 01" + tail, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto entry = qarn::ParseTcpTableLine(c.line);
    ASSERT_EQ(entry.has_value(), c.local.has_value());
    if (!entry) continue;
    EXPECT_TRUE(entry->local == *c.local);
    EXPECT_TRUE(entry->remote == *c.remote);
    EXPECT_EQ(entry->local.IsV4(), c.local->IsV4());
    EXPECT_EQ(entry->uid, c.uid);
    EXPECT_EQ(entry->inode, c.inode);
  }
}

// A loopback listener of one family, and the ends of the connections it accepts
// as the broker sees them: the client's address from accept, its own from the socket.
class Listener {
 public:
  explicit Listener(int family) : family_(family) {
    fd_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address = Loopback(0);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), Length()) != 0 || listen(fd_, 8) != 0) return;
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
    if (accepted_ >= 0) close(accepted_);
  }
  bool Listening() const { return port_ != 0; }

  // A client socket connected to the listener; -1 on failure. An IPv6 socket
  // reaches an IPv4 listener at the mapped address ::ffff:127.0.0.1.
  int Connect(int clientFamily = 0) const {
    const bool mapped = clientFamily == AF_INET6 && family_ == AF_INET;
    const int fd = socket(mapped ? AF_INET6 : family_, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address = Loopback(port_);
    socklen_t length = Length();
    if (mapped) {
      sockaddr_in6 in6{};
      in6.sin6_family = AF_INET6;
      in6.sin6_port = htons(port_);
      inet_pton(AF_INET6, "::ffff:127.0.0.1", &in6.sin6_addr);
      std::memcpy(&address, &in6, sizeof in6);
      length = sizeof in6;
    }
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
  }
  // Accepts one connection: the client's end and ours.
  bool Accept(TcpEndpoint& client, TcpEndpoint& server) {
    sockaddr_storage peer{}, local{};
    socklen_t peerLength = sizeof peer, localLength = sizeof local;
    accepted_ = accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
    if (accepted_ < 0 || getsockname(accepted_, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) return false;
    const auto a = TcpEndpoint::From(reinterpret_cast<sockaddr*>(&peer), peerLength);
    const auto b = TcpEndpoint::From(reinterpret_cast<sockaddr*>(&local), localLength);
    if (!a || !b) return false;
    client = *a;
    server = *b;
    return true;
  }

 private:
  sockaddr_storage Loopback(uint16_t port) const {
    sockaddr_storage address{};
    if (family_ == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&address);
      in->sin_family = AF_INET;
      in->sin_port = htons(port);
      in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(port);
      in6->sin6_addr = in6addr_loopback;
    }
    return address;
  }
  socklen_t Length() const { return family_ == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6); }

  int family_;
  int fd_ = -1;
  int accepted_ = -1;
  uint16_t port_ = 0;
};

struct Family {
  const char* name;
  int family;
  int clientFamily = 0;  // of the client's socket, when not the listener's
};
const Family kFamilies[] = {{"IPv4", AF_INET}, {"IPv6", AF_INET6}, {"IPv4 from an IPv6 socket", AF_INET, AF_INET6}};

// Our own client is ours by both ways; once it has closed, no one's: the
// kernel keeps its end a while with uid 0, which must not pass for root.
TEST(QarnPeerOwnerTest, FindsTheOwnerOfALiveClientAndNoneOnceItClosed) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    Listener listener(f.family);
    if (!listener.Listening()) {
      ASSERT_EQ(f.family, AF_INET6) << "no IPv4 loopback";
      continue;  // a host without IPv6 loopback
    }
    const int client = listener.Connect(f.clientFamily);
    ASSERT_GE(client, 0);
    TcpEndpoint clientEnd, serverEnd;
    ASSERT_TRUE(listener.Accept(clientEnd, serverEnd));
    QarnPeerOwner owners;
    const auto byNetlink = owners.ByNetlink(clientEnd, serverEnd);
    EXPECT_TRUE(byNetlink.answered);
    EXPECT_EQ(byNetlink.owner, std::optional<uid_t>(geteuid()));
    EXPECT_EQ(QarnPeerOwner::InTcpTables(clientEnd, serverEnd), std::optional<uid_t>(geteuid()));
    EXPECT_EQ(owners.Find(clientEnd, serverEnd), std::optional<uid_t>(geteuid()));
    // The pair the other way round is our socket, not the client's: not asked for.
    TcpEndpoint elsewhere = clientEnd;
    elsewhere.port = static_cast<uint16_t>(clientEnd.port == 1 ? 2 : 1);
    EXPECT_EQ(owners.Find(elsewhere, serverEnd), std::nullopt);
    // Nor is a listener on the address asked for, which the kernel offers when
    // no connection has the pair.
    const auto listening = owners.ByNetlink(serverEnd, elsewhere);
    EXPECT_TRUE(listening.answered);
    EXPECT_EQ(listening.owner, std::nullopt);
    EXPECT_EQ(owners.Find(serverEnd, elsewhere), std::nullopt);

    close(client);
    EXPECT_EQ(owners.Find(clientEnd, serverEnd), std::nullopt);
    EXPECT_EQ(QarnPeerOwner::InTcpTables(clientEnd, serverEnd), std::nullopt);
  }
}

// A client made by another user (here uid 65534) is that user's by both ways.
TEST(QarnPeerOwnerTest, FindsAnotherUsersClient) {
  if (geteuid() != 0) GTEST_SKIP() << "making a client of another user needs root";
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    Listener listener(f.family);
    if (!listener.Listening()) continue;
    int ready[2], done[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(done, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // System calls only between fork and _exit.
      char result = 'x';
      int fd = -1;
      if (setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0) {
        fd = listener.Connect(f.clientFamily);
        if (fd >= 0) result = 'c';
      }
      (void)!write(ready[1], &result, 1);
      (void)!read(done[0], &result, 1);
      _exit(0);
    }
    char result = 0;
    ASSERT_EQ(read(ready[0], &result, 1), 1);
    if (result == 'c') {
      TcpEndpoint clientEnd, serverEnd;
      EXPECT_TRUE(listener.Accept(clientEnd, serverEnd));
      QarnPeerOwner owners;
      EXPECT_EQ(owners.ByNetlink(clientEnd, serverEnd).owner, std::optional<uid_t>(65534));
      EXPECT_EQ(QarnPeerOwner::InTcpTables(clientEnd, serverEnd), std::optional<uid_t>(65534));
    }
    (void)!write(done[1], "q", 1);
    waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    if (result != 'c') GTEST_SKIP() << "could not become uid 65534 and connect";
  }
}

}  // namespace
