#pragma once
// A plain POSIX listener on 127.0.0.1 with an ephemeral port, for tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

class LoopbackServer {
 public:
  explicit LoopbackServer(int backlog = 16, bool listening = true) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    if (listening) ::listen(fd_, backlog);
  }
  ~LoopbackServer() {
    CloseClient();
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  int fd() const { return fd_; }

  // Accepts one connection, waiting up to 10 seconds; false when none came.
  bool Accept() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return false;
    client_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return client_ >= 0;
  }
  int client() const { return client_; }
  void CloseClient() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
  }

  bool Send(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads exactly n bytes, waiting up to 10 seconds for each chunk.
  std::vector<uint8_t> Read(size_t n) {
    std::vector<uint8_t> out;
    uint8_t buf[65536];
    while (out.size() < n) {
      pollfd p{client_, POLLIN, 0};
      if (::poll(&p, 1, 10000) != 1) break;
      const size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
      const ssize_t got = ::recv(client_, buf, want, 0);
      if (got <= 0) break;
      out.insert(out.end(), buf, buf + got);
    }
    return out;
  }

  // True when the peer has closed: a read sees the end within 10 seconds.
  bool SeesClose() {
    pollfd p{client_, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return false;
    uint8_t b;
    return ::recv(client_, &b, 1, 0) == 0;
  }

 private:
  int fd_ = -1;
  int client_ = -1;
  int port_ = 0;
};
