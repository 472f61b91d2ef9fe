#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "foundation/net/FrameWriter.h"
#include "foundation/text/AnsiString.h"
#include "foundation/threads/PCriticalSection.h"

namespace UFC {

// A thin stream socket. Every failure raises SocketException. Any thread may
// close it: the descriptor is shut down at once, which wakes blocked calls,
// and closed only once no call is using it, so a number never gets reused
// under a thread still waiting on it.
class PSocket {
 public:
  PSocket(int type, int nonBlocking);
  virtual ~PSocket();
  PSocket(const PSocket&) = delete;
  PSocket& operator=(const PSocket&) = delete;

  // Closes a socket still open, makes a new IPv4 socket and applies the
  // stored blocking mode; returns the handle.
  int Create();
  void Close();
  // An empty address or "any" binds every address.
  void Bind(const AnsiString& address, int port);
  // A local port of -1 binds nothing. Connects within the time-out whatever
  // the blocking mode, which is restored afterwards.
  void Connect(const AnsiString& host, int port, int timeoutSeconds, int localPort);
  void WaitConnect(int64_t microseconds);

  void SetOption(int level, int name, const void* value, int length);
  void GetOption(int level, int name, void* value, int& length);
  // Sets a socket-level 32-bit option and returns what the system then reports.
  int SetIntOption(int name, int value);
  void SetNoDelay(int value);
  void SetNonBlocking(int flag);
  int IsNonBlocking() const { return nonBlocking_.load(); }

  // One send; the count sent, 0 when it would block.
  int SendSome(const void* data, int length);
  void SendAll(const void* data, int length);
  // The same on the socket of that Generation only: once it has been closed
  // or replaced, raises as a send on a closed socket does.
  void SendAllOn(unsigned generation, const void* data, int length);
  // Shuts the socket of that Generation down as Close does, without closing
  // it: every call running or waiting on it fails. Nothing once replaced.
  void ShutdownOn(unsigned generation);
  // Sends one whole frame under the send lock. A frame that comes while
  // another is being written joins the frames gathered meanwhile, and they
  // leave together in one send; a lone frame leaves at once. Returns once
  // the frame has been sent, raising what its send raised.
  void SendFrame(const void* data, int length) { writer_.Send(data, length); }
  // The same, in order with SendFrame's, but returns as soon as the frame is
  // handed on: a frame in a burst leaves with the next batch, and a failed
  // write of it is raised by the next PostFrame (see FrameWriter).
  void PostFrame(const void* data, int length) { writer_.Post(data, length); }
  // One receive; the count received, 0 when it would block. The end of the
  // connection raises.
  int ReceiveSome(void* buffer, int length);
  // The same, also telling which socket (by Generation) the bytes or the
  // failure came from, so that a reader can tell them from a later socket's.
  int ReceiveSome(void* buffer, int length, unsigned& generation);
  int Receive(void* buffer, int length) { return ReceiveSome(buffer, length); }
  void ReceiveAll(void* buffer, int length);
  // Drops the bytes that are waiting.
  void Drain();

  // -1 when there is no socket.
  int Handle() const;
  // Counts the sockets made by Create; 0 before the first.
  unsigned Generation() const;
  // Whoever reads or writes one whole frame holds the matching lock.
  PCriticalSection& ReceiveLock() { return receiveLock_; }
  PCriticalSection& SendLock() { return sendLock_; }

 protected:
  // Holds the descriptor open for the length of one call.
  class FdUse {
   public:
    explicit FdUse(const PSocket& socket);
    ~FdUse();
    FdUse(const FdUse&) = delete;
    FdUse& operator=(const FdUse&) = delete;
    int fd() const { return fd_; }
    unsigned generation() const { return generation_; }

   private:
    const PSocket& socket_;
    int fd_;
    unsigned generation_;
  };

  // The descriptor in use, or raises "Invalid socket handle.".
  static void RequireFd(const FdUse& use);

 private:
  const int type_;
  std::atomic<int> nonBlocking_;  // the receive thread reads it while the owner sets options
  PCriticalSection receiveLock_;
  PCriticalSection sendLock_;

  mutable std::mutex fdMutex_;
  mutable std::condition_variable fdIdle_;
  int fd_ = -1;                         // guarded by fdMutex_
  std::atomic<unsigned> generation_{0};  // changed under fdMutex_, read without
  mutable int users_ = 0;               // calls running on fd_, guarded by fdMutex_

  // Last: its thread, which uses the members above, is joined first.
  FrameWriter writer_{*this};
};

// The local host name.
AnsiString GetHostName();
// The first address of the host name that is neither loopback nor 0.0.0.0,
// in dotted form; "127.0.0.1" when there is none.
AnsiString GetLocalIP();

}  // namespace UFC
