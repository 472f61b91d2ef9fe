/*
 * Wraps one stream socket so that any thread can send, receive or close it while others are using
 * it. Each operation takes an FdUse, which copies the descriptor and its generation under fdMutex_
 * and counts itself in users_; the system call then runs without the lock. Close hides the
 * descriptor, shuts it down to end the running calls, and waits for users_ to reach 0 before
 * closing it. Create must come before Bind, Connect or any transfer, and each Create raises the
 * generation, by which callers tell a new connection from the one it replaced.
 */
#include "foundation/net/PSocket.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "foundation/log/Log.h"
#include "foundation/threads/PLockObject.h"
#include "foundation/io/SocketException.h"
#include "platform/core/TcpSocket.h"

namespace UFC {

namespace {

// A would-block send or receive waits this long for the socket before retrying.
constexpr int kRetryWaitMs = 100;

std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a local AnsiString; returning std::string copies the characters out before that
// local is destroyed.
std::string Text(const char* format, ...) {
  AnsiString s;
  va_list args;
  va_start(args, format);
  s.FormatV(format, args);
  va_end(args);
  return SafeStr(s);
}

}  // namespace

PSocket::FdUse::FdUse(const PSocket& socket) : socket_(socket) {
  std::scoped_lock lock(socket_.fdMutex_);
  fd_ = socket_.fd_;
  generation_ = socket_.generation_;
  // Only a real descriptor is counted, and the destructor tests the same copied fd_, so the count
  // stays balanced even if Close sets the socket's fd_ to -1 in between.
  if (fd_ >= 0) ++socket_.users_;
}

PSocket::FdUse::~FdUse() {
  if (fd_ < 0) return;
  std::scoped_lock lock(socket_.fdMutex_);
  if (--socket_.users_ == 0) socket_.fdIdle_.notify_all();
}

void PSocket::RequireFd(const FdUse& use) {
  if (use.fd() < 0) throw SocketException("Invalid socket handle.");
}

// Any nonzero argument is stored as 1, because SetNonBlocking takes only exactly 1 as on: a 2
// passed through unchanged would select blocking mode.
PSocket::PSocket(int type, int nonBlocking) : type_(type), nonBlocking_(nonBlocking ? 1 : 0) {}

// This body runs before the members are destroyed, so the socket is already shut down when writer_
// joins its thread.
PSocket::~PSocket() { Close(); }

int PSocket::Handle() const {
  std::scoped_lock lock(fdMutex_);
  return fd_;
}

int PSocket::Create() {
  Close();
  const int fd = platform::SocketOpen(type_);
  if (fd < 0) throw SocketException(platform::LastSocketError());
  {
    std::scoped_lock lock(fdMutex_);
    fd_ = fd;
    // Changed under the same lock as fd_, so no FdUse can pair the new descriptor with the old
    // generation.
    ++generation_;
  }
  // Has to follow the locked block: SetNonBlocking locks fdMutex_ again through its FdUse, and a
  // std::mutex cannot be locked twice by one thread.
  SetNonBlocking(nonBlocking_.load());
  return fd;
}

// Must not be called by a thread that itself holds an FdUse on this socket, since users_ could
// then never reach 0. Of several concurrent calls, one takes the descriptor; the others find -1
// and return without waiting for it to finish.
void PSocket::Close() {
  int fd;
  {
    std::scoped_lock lock(fdMutex_);
    fd = fd_;
    if (fd < 0) return;
    fd_ = -1;  // no new call starts on it
  }
  platform::SocketShutdown(fd);  // wakes a receive blocked on it
  {
    std::unique_lock lock(fdMutex_);
    fdIdle_.wait(lock, [this] { return users_ == 0; });
  }
  // Logged rather than thrown, because the destructor also comes through here.
  if (const int err = platform::SocketClose(fd); err != 0) WriteLog(" Close socket failed FD:%d ErrNO:%d", fd, err);
}

void PSocket::Bind(const AnsiString& address, int port) {
  FdUse use(*this);
  RequireFd(use);
  uint32_t addr = 0;  // every address
  if (address.Length() > 0 && address != "any" && !platform::ParseIPv4(address.c_str(), addr))
    throw SocketException(Text("bind fail.Address:[%s] Port:[%d] ErrNo:[%d]", SafeStr(address), port, EINVAL));
  if (const int err = platform::SocketBind(use.fd(), addr, static_cast<uint16_t>(port)); err != 0)
    throw SocketException(Text("bind fail.Address:[%s] Port:[%d] ErrNo:[%d]", SafeStr(address), port, err));
}

// The outer FdUse keeps the descriptor open across all steps. Bind, SetNonBlocking and WaitConnect
// take their own on top, so users_ goes from 1 to 2 and back; this cannot deadlock, as the mutex
// is held only while counting. A failed connect leaves the socket open for the caller to close.
void PSocket::Connect(const AnsiString& host, int port, int timeoutSeconds, int localPort) {
  FdUse use(*this);
  RequireFd(use);
  if (localPort != -1) Bind(AnsiString(), localPort);
  uint32_t addr = 0;
  if (!platform::ParseIPv4(host.c_str(), addr)) {
    const auto found = platform::ResolveIPv4(host.c_str(), 1);
    if (found.empty()) throw SocketException(Text("Resolve URL[%s] failed.", SafeStr(host)));
    addr = found.front();
    WriteLog(" Resolve url[%s]->IP[%s]", SafeStr(host), platform::FormatIPv4(addr).c_str());
  }
  const bool wasBlocking = nonBlocking_.load() == 0;
  // A blocking connect would last as long as the system likes; in non-blocking mode it returns
  // EINPROGRESS and the wait below can apply the time-out.
  if (wasBlocking) SetNonBlocking(1);
  const int err = platform::SocketConnect(use.fd(), addr, static_cast<uint16_t>(port));
  if (err != 0 && err != EINPROGRESS) {
    if (wasBlocking) SetNonBlocking(0);
    throw SocketException(Text("Connect to %s:%d fail code:%d FD:%d", SafeStr(host), port, err, use.fd()));
  }
  if (err == EINPROGRESS) {
    try {
      // Widened before multiplying: 3000 seconds make 3000000000 microseconds, more than a 32-bit
      // int holds.
      WaitConnect(static_cast<int64_t>(timeoutSeconds) * 1000000);
    } catch (const SocketException&) {
      if (wasBlocking) SetNonBlocking(0);
      throw;
    }
  }
  if (wasBlocking) SetNonBlocking(0);
}

// Tells three failures apart: rc 0 is the time-out, a negative rc a failed wait, and a nonzero
// pending an attempt that ended in an error, such as a refused port.
void PSocket::WaitConnect(int64_t microseconds) {
  FdUse use(*this);
  RequireFd(use);
  int pending = 0;
  int err = 0;
  const int rc = platform::SocketWaitConnect(use.fd(), microseconds, pending, err);
  if (rc == 0) throw SocketException(Text("Connect Timeout %d seconds", static_cast<int>(microseconds / 1000000)));
  if (rc < 0) throw SocketException("Select failed in nonblocking connect call");
  if (pending != 0) throw SocketException("connect exception in non-blocking mode");
}

void PSocket::SetOption(int level, int name, const void* value, int length) {
  FdUse use(*this);
  RequireFd(use);
  if (const int err = platform::SocketSetOption(use.fd(), level, name, value, static_cast<unsigned>(length)); err != 0) {
    WriteLog(" Set socket option error, Level:0x%X, Name:0x%X, Errno:%d", level, name, err);
    throw SocketException("Set socket options failed.");
  }
}

void PSocket::GetOption(int level, int name, void* value, int& length) {
  FdUse use(*this);
  RequireFd(use);
  unsigned len = static_cast<unsigned>(length);
  if (platform::SocketGetOption(use.fd(), level, name, value, len) != 0)
    throw SocketException("throw exception when getting socket option");
  length = static_cast<int>(len);
}

// The value read back may differ from the one asked for; Linux, for example, reports a larger
// receive buffer than was set.
int PSocket::SetIntOption(int name, int value) {
  SetOption(platform::kSolSocket, name, &value, sizeof value);
  int read = 0;
  int length = sizeof read;
  GetOption(platform::kSolSocket, name, &read, length);
  return read;
}

void PSocket::SetNoDelay(int value) {
  FdUse use(*this);
  // No handle check of its own: without a socket the option call fails like any other.
  if (use.fd() < 0 ||
      platform::SocketSetOption(use.fd(), platform::kIpProtoTcp, platform::kTcpNoDelay, &value, sizeof value) != 0)
    throw SocketException("Set socket option TCP_NODELAY failed.");
}

void PSocket::SetNonBlocking(int flag) {
  FdUse use(*this);
  RequireFd(use);
  if (platform::SocketSetNonBlocking(use.fd(), flag == 1) != 0)
    throw SocketException("throw exception when setting block mode");
  // Stored only after the system call succeeded, so a failed change leaves the recorded mode as it
  // was.
  nonBlocking_.store(flag == 1 ? 1 : 0);
}

int PSocket::SendSome(const void* data, int length) {
  FdUse use(*this);
  int err = 0;
  // A missing socket is turned into an EBADF failure, so it takes the same error path as a failed
  // send.
  const long n = use.fd() < 0 ? (err = EBADF, -1) : platform::SocketSend(use.fd(), data, static_cast<size_t>(length), err);
  if (n >= 0) return static_cast<int>(n);
  if (platform::IsWouldBlock(err)) {
    WriteDebugLog("######## S:Nonblocking ###########");
    return 0;
  }
  throw SocketException(Text("SendBuffer failed. Error code:%d", err));
}

// One FdUse spans the whole loop, so all bytes go to one descriptor; a Close meanwhile shuts it
// down, which makes the next send fail and ends the loop. Partial sends advance p: if 4 of 10
// bytes are taken, the next pass offers the remaining 6.
void PSocket::SendAllOn(unsigned generation, const void* data, int length) {
  FdUse use(*this);
  if (use.fd() < 0 || use.generation() != generation) throw SocketException(Text("SendBuffer failed. Error code:%d", EBADF));
  const auto* p = static_cast<const unsigned char*>(data);
  while (length > 0) {
    int err = 0;
    const long n = platform::SocketSend(use.fd(), p, static_cast<size_t>(length), err);
    if (n < 0 && platform::IsWouldBlock(err)) {
      WriteDebugLog("######## S:Nonblocking ###########");
      // The result is not needed: after a time-out or an error alike, the next send shows the
      // socket's state.
      platform::SocketWaitWritable(use.fd(), kRetryWaitMs, err);
      continue;
    }
    if (n < 0) throw SocketException(Text("SendBuffer failed. Error code:%d", err));
    p += n;
    length -= static_cast<int>(n);
  }
}

void PSocket::ShutdownOn(unsigned generation) {
  // Under the lock: Close has not yet closed a descriptor that fd_ still holds.
  std::scoped_lock lock(fdMutex_);
  if (fd_ >= 0 && generation_.load() == generation) platform::SocketShutdown(fd_);
}

void PSocket::SendAll(const void* data, int length) {
  // All on one connection: a reconnect midway fails the rest instead of
  // sending it on the new one.
  SendAllOn(Generation(), data, length);
}

unsigned PSocket::Generation() const { return generation_.load(); }

int PSocket::ReceiveSome(void* buffer, int length) {
  unsigned generation;
  return ReceiveSome(buffer, length, generation);
}

int PSocket::ReceiveSome(void* buffer, int length, unsigned& generation) {
  FdUse use(*this);
  // Create numbers its first socket 1, so 0 tells the caller that no socket was involved.
  generation = use.fd() < 0 ? 0 : use.generation();
  int err = 0;
  const long n =
      use.fd() < 0 ? (err = EBADF, -1) : platform::SocketRecv(use.fd(), buffer, static_cast<size_t>(length), false, err);
  if (n > 0) return static_cast<int>(n);
  // A return of 0 is kept for "would block", so the end of the stream has to raise. Ask for at
  // least one byte, since an empty request can also yield 0 here.
  if (n == 0) throw SocketException("the connection has been gracefully closed");
  if (platform::IsWouldBlock(err)) {
    WriteDebugLog("######## R:Nonblocking #########");
    return 0;
  }
  throw SocketException(Text("RecvBuffer failed. Error code:%d", err));
}

// Each pass takes the descriptor afresh, so once the socket is closed the next ReceiveSome raises
// and the loop cannot spin on a missing one.
void PSocket::ReceiveAll(void* buffer, int length) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    const int n = ReceiveSome(p, length);
    if (n == 0) {
      FdUse use(*this);
      int err = 0;
      if (use.fd() >= 0) platform::SocketWaitReadable(use.fd(), kRetryWaitMs, err);
      continue;
    }
    p += n;
    length -= n;
  }
}

void PSocket::Drain() {
  for (;;) {
    {
      FdUse use(*this);
      int err = 0;
      // With a wait of 0 this only polls. With 3 bytes waiting, three one-byte receives follow and
      // the fourth poll returns. The end of the connection also counts as readable, so ReceiveSome
      // then raises out of Drain.
      if (use.fd() < 0 || platform::SocketWaitReadable(use.fd(), 0, err) != 1) return;
    }
    unsigned char byte;
    ReceiveSome(&byte, 1);
  }
}

AnsiString GetHostName() { return AnsiString(platform::HostName().c_str()); }

// Takes the first acceptable address in the resolver's order; a name that resolves to nothing
// skips the loop and gets the fallback.
AnsiString GetLocalIP() {
  const std::string name = platform::HostName();
  for (uint32_t addr : platform::ResolveIPv4(name.c_str(), 10)) {
    const std::string dotted = platform::FormatIPv4(addr);
    if (dotted != "127.0.0.1" && dotted != "0.0.0.0" && !dotted.empty()) return AnsiString(dotted.c_str());
  }
  return AnsiString("127.0.0.1");
}

}  // namespace UFC
