#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "foundation/text/AnsiString.h"
#include "foundation/net/PSocket.h"
#include "foundation/threads/PThread.h"
#include "foundation/net/SocketClientListener.h"

namespace UFC {

// A TCP client socket with its own receive thread, which waits for data and
// hands each readable moment to the listener.
class PClientSocket : public PSocket, public PThread {
 public:
  // A blocking stream socket, not connected; start 1 starts the receive thread.
  PClientSocket(const AnsiString& host, int port, int start);
  ~PClientSocket() override;

  void SetListener(SocketClientListener* listener) { listener_.store(listener); }
  void Connect(const AnsiString& host, int port, int timeoutSeconds);
  void Open(int timeoutSeconds);
  // From any thread; only the first of several concurrent calls notifies and
  // closes. 0 when there was no connection.
  int Disconnect(int notify);
  int IsConnected() const { return connected_.load(); }
  // 1 when data or the end of the connection can be read. A wait ended by our
  // own disconnect gives 0.
  int WaitReadable(int timeoutSeconds, int timeoutMicroseconds = 0);
  void ReadPeerAddress();

  // On (1): in blocking mode the thread calls OnReceive without waiting for
  // readability first, because the listener's own receive sleeps in the
  // kernel until bytes or the end arrive; this saves a system call per read.
  void SetDirectReceive(int flag) { directReceive_.store(flag == 1 ? 1 : 0); }

  const AnsiString& Host() const { return host_; }
  int Port() const { return port_; }

 protected:
  void Excute() override;

 private:
  AnsiString host_;
  int port_;
  std::atomic<int> connected_{0};
  std::atomic<int> directReceive_{0};
  std::atomic<SocketClientListener*> listener_{nullptr};
  // The receive thread waits here while there is no connection, looking
  // again every 100 ms; the destructor wakes it at once.
  std::mutex idleMutex_;
  std::condition_variable idleWake_;
};

}  // namespace UFC
