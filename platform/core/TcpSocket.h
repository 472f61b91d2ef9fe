#pragma once
// POSIX stream sockets behind small calls that report errno values instead of
// raising, so the foundation's socket classes decide what each failure means.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace platform {

// Option levels and names the foundation passes through unchanged.
constexpr int kSolSocket = SOL_SOCKET;
constexpr int kSoReceiveBuffer = SO_RCVBUF;
constexpr int kSoSendBuffer = SO_SNDBUF;
constexpr int kSoError = SO_ERROR;
constexpr int kIpProtoTcp = IPPROTO_TCP;
constexpr int kTcpNoDelay = TCP_NODELAY;
constexpr int kSockStream = SOCK_STREAM;

// The last errno of this thread.
int LastSocketError();
bool IsWouldBlock(int err);

// New IPv4 socket of the given type, close-on-exec; -1 and errno on failure.
int SocketOpen(int type);
// 0 or errno.
int SocketSetNonBlocking(int fd, bool nonBlocking);
// Shuts both directions; wakes every thread blocked on the socket.
void SocketShutdown(int fd);
// 0 or errno.
int SocketClose(int fd);
int SocketBind(int fd, uint32_t addrNet, uint16_t port);
// 0 when connected, EINPROGRESS when under way, another errno on failure.
int SocketConnect(int fd, uint32_t addrNet, uint16_t port);
// Waits for a non-blocking connect to finish: 1 done (pendingError holds the
// socket's error, 0 on success), 0 timed out, -1 wait failed (errno in err).
int SocketWaitConnect(int fd, int64_t micros, int& pendingError, int& err);
// Waits until the socket is readable or closed: 1 ready, 0 timed out, -1 error.
int SocketWaitReadable(int fd, int timeoutMs, int& err);
// Waits until the socket can take more bytes: 1 ready, 0 timed out, -1 error.
int SocketWaitWritable(int fd, int timeoutMs, int& err);
// One send without SIGPIPE; bytes sent or -1 (errno in err).
long SocketSend(int fd, const void* data, size_t len, int& err);
// One receive; bytes, 0 at the end of the connection, -1 (errno in err).
long SocketRecv(int fd, void* buf, size_t len, bool peek, int& err);
int SocketSetOption(int fd, int level, int name, const void* value, unsigned len);
int SocketGetOption(int fd, int level, int name, void* value, unsigned& len);
// Peer address in network order and host-order port; 0 or errno.
int SocketPeer(int fd, uint32_t& addrNet, uint16_t& port);

// Dotted IPv4 text to an address in network order.
bool ParseIPv4(const char* text, uint32_t& addrNet);
std::string FormatIPv4(uint32_t addrNet);
// Every IPv4 address of a host name, network order, at most max of them.
std::vector<uint32_t> ResolveIPv4(const char* host, size_t max);
// The host's name, empty on failure.
std::string HostName();

}  // namespace platform
