/*
 * Opens and closes a client connection and runs the loop that feeds its listener. The state shared
 * between threads is connected_: Open sets it once the peer is known, and Disconnect clears it
 * before closing. The receive loop idles while it is 0, otherwise waits for data and calls the
 * listener. Errors that surface after it was cleared count as the result of our own disconnect and
 * are dropped.
 */
#include "foundation/net/PClientSocket.h"

#include <cerrno>
#include <chrono>
#include <exception>

#include "foundation/log/Log.h"
#include "foundation/io/SocketException.h"
#include "platform/core/TcpSocket.h"

namespace UFC {

namespace {
constexpr int kOpenBufferSize = 8192;
}

PClientSocket::PClientSocket(const AnsiString& host, int port, int start)
    : PSocket(platform::kSockStream, 0), PThread(0, 0), host_(host), port_(port) {
  if (start == 1) Start();
}

PClientSocket::~PClientSocket() {
  try {
    // This still notifies, so a listener that is set must outlive a connected socket.
    Disconnect(1);
  } catch (const SocketException&) {
  }
  if (!IsTerminated()) {
    {
      // Stopping under the mutex keeps the receive thread from testing its condition just before
      // the stop and then sleeping through the notify.
      std::scoped_lock lock(idleMutex_);
      Stop();
    }
    idleWake_.notify_all();
    Wait(0);
  }
}

void PClientSocket::Connect(const AnsiString& host, int port, int timeoutSeconds) {
  host_ = host;
  port_ = port;
  Open(timeoutSeconds);
}

void PClientSocket::Open(int timeoutSeconds) {
  if (port_ <= 0 || port_ > 65535 || host_.Length() == 0)
    throw SocketException("Invalidate port number or IP address.");
  if (connected_.load()) return;
  try {
    Create();
    WriteDebugLog(" Connect to[%s:%d] timeout[%d]", SafeStr(host_), port_, timeoutSeconds);
    PSocket::Connect(host_, port_, timeoutSeconds, -1);
    ReadPeerAddress();
    // Set before the options, so the receive thread may take up the socket from here on; a failing
    // option resets it below.
    connected_.store(1);
    SetIntOption(platform::kSoReceiveBuffer, kOpenBufferSize);
    SetIntOption(platform::kSoSendBuffer, kOpenBufferSize);
  } catch (const SocketException&) {
    connected_.store(0);
    Close();
    throw;
  }
  if (SocketClientListener* l = listener_.load()) l->OnConnect(this);
}

int PClientSocket::Disconnect(int notify) {
  int expected = 1;
  // The flag goes to 0 before the listener call and Close, so a receive that these break off is
  // recognised as our own doing.
  if (!connected_.compare_exchange_strong(expected, 0)) return 0;
  try {
    SocketClientListener* l = listener_.load();
    if (notify == 1 && l != nullptr) l->OnDisconnect(this);
  } catch (const SocketException& e) {
    WriteLog(" Disconnect failed:%s\n", e.what());
    Close();
    throw;
  }
  Close();
  return 1;
}

int PClientSocket::WaitReadable(int timeoutSeconds, int timeoutMicroseconds) {
  FdUse use(*this);
  if (use.fd() < 0) return 0;
  int err = 0;
  if (IsNonBlocking()) {
    // Only this branch uses the timeouts, in whole milliseconds: 1 s and 2500 us wait 1002 ms.
    const int rc = platform::SocketWaitReadable(use.fd(), timeoutSeconds * 1000 + timeoutMicroseconds / 1000, err);
    if (rc > 0) return 1;
    if (rc == 0 || !connected_.load()) return 0;
    throw SocketException("ClientSocket select failed.\n");
  }
  // Blocking: sleep in the kernel until a byte or the end arrives. Our own
  // disconnect shuts the socket down, which ends this wait as well.
  unsigned char byte;
  const long n = platform::SocketRecv(use.fd(), &byte, 1, true, err);
  // Tested before the result, which after our own disconnect would otherwise pass for a close by
  // the peer or an error.
  if (!connected_.load()) return 0;
  if (n > 0) return 1;
  if (n == 0) {
    WriteDebugLog(" The connection has been gracefully closed.");
    return 1;  // the receive that follows meets the closed connection
  }
  if (platform::IsWouldBlock(err)) {
    WriteDebugLog("######## R:Nonblocking #########");
    return 0;
  }
  AnsiString text;
  text.Format("RecvBuffer failed. Error code:%d", err);
  throw SocketException(SafeStr(text));
}

void PClientSocket::ReadPeerAddress() {
  FdUse use(*this);
  uint32_t addr = 0;
  uint16_t port = 0;
  if (use.fd() < 0 || platform::SocketPeer(use.fd(), addr, port) != 0) {
    host_ = "127.0.0.1";
    return;
  }
  const std::string dotted = platform::FormatIPv4(addr);
  if (dotted.empty() || dotted.size() > 15) throw SocketException("error ip address string ");
  host_ = dotted.c_str();
  port_ = port;
}

void PClientSocket::Excute() {
  while (!IsTerminated()) {
    if (!connected_.load()) {
      std::unique_lock lock(idleMutex_);
      idleWake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return connected_.load() || IsTerminated(); });
      continue;
    }
    try {
      // Read once per pass, so a concurrent SetListener cannot change the pointer between the test
      // and the call.
      SocketClientListener* l = listener_.load();
      const bool direct = directReceive_.load() == 1 && l != nullptr && !IsNonBlocking();
      if (direct || WaitReadable(1, 0)) {
        if (l == nullptr) {
          Drain();
        } else if (l->OnReceive(this) == 0) {
          // A listener that returns 0 ends the connection and is then told through OnDisconnect.
          Disconnect(1);
        }
      } else if (l != nullptr && connected_.load()) {
        l->OnIdle(this);
      }
    } catch (const std::exception& e) {
      // A failure that follows our own disconnect is no news to anyone.
      if (!connected_.load()) continue;
      WriteLog(" Socket exception in Excute function. what(): [%s]", e.what());
      try {
        Disconnect(1);
      } catch (const std::exception&) {
        // already logged by Disconnect; the thread goes on
      }
    }
  }
}

}  // namespace UFC
