/*
 * Wraps the POSIX calls for IPv4 sockets and turns their failures into values: errno as the result
 * or, where the result is a count or the outcome of a wait, in an err parameter. Nothing is kept
 * between calls, so the descriptor and its closing belong to the caller. Addresses stay in network
 * byte order throughout, while ports are in host order and are swapped only at the sockaddr. A
 * non-blocking connect goes through SocketSetNonBlocking, SocketConnect and then
 * SocketWaitConnect, which fetches the verdict.
 */
#include "platform/core/TcpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

int LastSocketError() { return errno; }

bool IsWouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

int SocketOpen(int type) { return ::socket(AF_INET, type | SOCK_CLOEXEC, 0); }

int SocketSetNonBlocking(int fd, bool nonBlocking) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return errno;
  // Only O_NONBLOCK changes; the other status flags are carried over, and the second fcntl is
  // skipped when the mode is already right.
  const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) < 0) return errno;
  return 0;
}

void SocketShutdown(int fd) { ::shutdown(fd, SHUT_RDWR); }

int SocketClose(int fd) { return ::close(fd) == 0 ? 0 : errno; }

static sockaddr_in MakeAddress(uint32_t addrNet, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addrNet;
  sa.sin_port = htons(port);
  return sa;
}

int SocketBind(int fd, uint32_t addrNet, uint16_t port) {
  const sockaddr_in sa = MakeAddress(addrNet, port);
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
}

int SocketConnect(int fd, uint32_t addrNet, uint16_t port) {
  const sockaddr_in sa = MakeAddress(addrNet, port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
  const int err = errno;
  return err == EAGAIN ? EINPROGRESS : err;
}

int SocketWaitConnect(int fd, int64_t micros, int& pendingError, int& err) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so that polls restarted after a signal share one time limit instead of each
  // getting a new one.
  const auto deadline = Clock::now() + std::chrono::microseconds(micros);
  pendingError = 0;
  err = 0;
  for (;;) {
    // Cut to whole milliseconds: 1500 microseconds polls for at most 1 ms. A passed deadline must
    // become 0, since poll takes a negative timeout as no limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN | POLLOUT, 0};
    const int n = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (n < 0) {
      if (errno == EINTR) continue;  // a signal is no verdict on the connect
      err = errno;
      return -1;
    }
    if (n == 0) return 0;
    // A failed connect also makes the socket ready, so only SO_ERROR tells success from failure.
    socklen_t len = sizeof pendingError;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pendingError, &len) != 0) pendingError = errno;
    return 1;
  }
}

// A negative timeoutMs waits without limit and 0 only looks. A signal ends the wait with -1 and
// EINTR in err.
int SocketWaitReadable(int fd, int timeoutMs, int& err) {
  pollfd p{fd, POLLIN, 0};
  const int n = ::poll(&p, 1, timeoutMs);
  if (n < 0) {
    err = errno;
    return -1;
  }
  return n > 0 ? 1 : 0;
}

int SocketWaitWritable(int fd, int timeoutMs, int& err) {
  pollfd p{fd, POLLOUT, 0};
  const int n = ::poll(&p, 1, timeoutMs);
  if (n < 0) {
    err = errno;
    return -1;
  }
  return n > 0 ? 1 : 0;
}

// May take fewer than len bytes; the caller has to send the rest.
long SocketSend(int fd, const void* data, size_t len, int& err) {
  const ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
  if (n < 0) err = errno;
  return static_cast<long>(n);
}

// With peek the bytes stay queued, and the next receive returns them again.
long SocketRecv(int fd, void* buf, size_t len, bool peek, int& err) {
  ssize_t n;
  do {
    n = ::recv(fd, buf, len, peek ? MSG_PEEK : 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) err = errno;
  return static_cast<long>(n);
}

int SocketSetOption(int fd, int level, int name, const void* value, unsigned len) {
  return ::setsockopt(fd, level, name, value, len) == 0 ? 0 : errno;
}

// On entry len is the room in value, on success the length written; a failure leaves it alone.
int SocketGetOption(int fd, int level, int name, void* value, unsigned& len) {
  socklen_t l = len;
  if (::getsockopt(fd, level, name, value, &l) != 0) return errno;
  len = l;
  return 0;
}

int SocketPeer(int fd, uint32_t& addrNet, uint16_t& port) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return errno;
  if (sa.sin_family != AF_INET) return EAFNOSUPPORT;
  addrNet = sa.sin_addr.s_addr;
  port = ntohs(sa.sin_port);
  return 0;
}

bool ParseIPv4(const char* text, uint32_t& addrNet) {
  in_addr a{};
  if (text == nullptr || ::inet_pton(AF_INET, text, &a) != 1) return false;
  addrNet = a.s_addr;
  return true;
}

std::string FormatIPv4(uint32_t addrNet) {
  char buf[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = addrNet;
  if (::inet_ntop(AF_INET, &a, buf, sizeof buf) == nullptr) return std::string();
  return buf;
}

std::vector<uint32_t> ResolveIPv4(const char* host, size_t max) {
  std::vector<uint32_t> out;
  if (host == nullptr || *host == '\0') return out;
  addrinfo hints{};
  // The stream hint keeps getaddrinfo from listing one address once per socket type, which would
  // use up max with duplicates.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &res) != 0) return out;
  for (addrinfo* p = res; p != nullptr && out.size() < max; p = p->ai_next) {
    if (p->ai_family != AF_INET || p->ai_addrlen < sizeof(sockaddr_in)) continue;
    out.push_back(reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
  }
  ::freeaddrinfo(res);
  return out;
}

std::string HostName() {
  char buf[128] = {};
  // The last byte is held back and stays zero, so a cut name still ends.
  if (::gethostname(buf, sizeof buf - 1) != 0) return std::string();
  return buf;
}

}  // namespace platform
