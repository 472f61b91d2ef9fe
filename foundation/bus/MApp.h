#pragma once
#include "foundation/text/AnsiString.h"
#include "foundation/bus/CSubjectDB.h"
#include "foundation/bus/DataFramePool.h"
#include "foundation/bus/FrameReader.h"
#include "foundation/bus/MSubscriber.h"
#include "foundation/containers/PtrQueue.h"
#include "foundation/bus/RegistMessage.h"
#include "foundation/net/SocketClientListener.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace UFC {

class DataMessage;
class FileStream;
class MAppListener;
class MTree;
class MessageResender;
class PClientSocket;

// The bus's own subject: admin messages, queued ahead of the data.
extern const AnsiString QARN_SUBJECT;

// The client of the publish/subscribe bus: one connection to the local
// broker, the subscription table, the bounded receive queue and its pump,
// and the offline queue file.
//
// Threads: the caller's (connect, subscribe, publish, disconnect), the
// socket's receive thread (OnReceive, acknowledgement, pings, failure
// reports) and the pump (Start, Deliver). Lock order: registration lock
// before the socket's send lock; queue-file lock before the send lock; the
// subscription table's lock is never held while sending or delivering.
class MApp : public SocketClientListener {
 public:
  enum Status {
    kStatusConnectSend = 0,
    kStatusUnregister = 1,
    kStatusReceive = 2,
    kStatusSend = 3,
    kStatusNotConnected = 4,
    kStatusConnect = 5,
  };
  static constexpr int kQueueCapacity = 8192;
  static constexpr int kQueueWaitSeconds = 10;
  static constexpr int kStopWaitSeconds = 20;
  // How long the disconnect notice may wait for the writes ahead of it.
  static constexpr int kNoticeWaitSeconds = 5;
  // Delivered frames the pump hands back to the receive thread in one go.
  static constexpr int kPumpBatch = 32;

  // queueSize is ignored: the receive queue always holds 8192 frames.
  MApp(int port, int queueSize);
  ~MApp() override;
  MApp(const MApp&) = delete;
  MApp& operator=(const MApp&) = delete;

  void SetHost(const AnsiString& host) { host_ = host; }
  void SetPort(int port) { port_ = port; }
  // Also names the offline queue file in the current folder; a name that
  // would put it elsewhere ("/" or "..") raises FileException and changes nothing.
  void SetApplicationName(const AnsiString& name);
  void SetListener(MAppListener* listener) { listener_.store(listener); }
  const AnsiString& ApplicationName() const { return name_; }
  const AnsiString& QueuePath() const { return queuePath_; }

  int Connect(int timeoutSeconds);
  int Disconnect();
  int IsConnected() const;

  int Subscribe(MSubscriber* component);
  void Unsubscribe(MSubscriber* component);
  // store = 1 keeps the frame in the offline queue file when it cannot be
  // sent, and returns once it has been. Otherwise a frame in a burst is
  // handed on to leave with the next batch (PSocket::PostFrame), and a failed
  // send of it is reported by a later Publish; a lone frame leaves at once.
  int Publish(const AnsiString& subject, const AnsiString& object, const MTree& tree, int store);
  void Send(FerkHeader& message);
  MSubscriber* FindSubscriber(const AnsiString& subject, const AnsiString& object) const;

  // The pump: runs on the calling thread until Stop (from another thread).
  void Start(int autoConnect);
  void Stop();
  int IsRunning() const { return running_.load(); }

  // Appends the frame to the open queue file; a frame that cannot be
  // written whole is dropped with a log line and leaves nothing behind.
  void StoreMessage(const AnsiString& subject, const AnsiString& object, const MTree& tree);
  // Replays the offline queue file and empties it; stops early (leaving the
  // file) when cancel becomes true.
  void Resend(const std::atomic<bool>* cancel = nullptr);

  // SocketClientListener
  void OnConnect(PClientSocket* socket) override;
  void OnDisconnect(PClientSocket* socket) override;
  int OnReceive(PClientSocket* socket) override;
  void OnIdle(PClientSocket* socket) override;

  // Where the broker program is looked for when QARNLIB_PATH is not set: the
  // folder of the program or library that holds the bus client.
  static std::string BrokerFolder();

  // Frames waiting in the receive queue (for tests and diagnostics).
  int QueuedCount() const { return queue_.Count(); }

 protected:
  virtual void Deliver(DataMessage* frame);
  virtual void NotifyConnected();
  virtual void NotifyStatus(int code);
  virtual void NotifyDisconnected();

  // Stops the pump, the resend and the socket's receive thread, so that no
  // listener can be called any more. A subclass whose overrides post
  // elsewhere calls it first in its own destructor; safe to call twice.
  void Shutdown();
  MAppListener* Listener() const { return listener_.load(); }
  // Builds the subscriber's tree for a frame ("_IP" from a non-zero sender)
  // and calls its listener; nothing when it has none.
  static void CallListener(MSubscriber* subscriber, DataMessage* frame);

 private:
  void StartBroker();
  void HandleConnectAck(FerkHeader* frame);
  void Register(const AnsiString& subject, const AnsiString& object);
  void Unregister(const AnsiString& subject, const AnsiString& object);
  void RegisterAll();
  void OpenQueueFile();
  void DropConnection(int status);
  // Disconnects with notification, marked as asked for by this side.
  int CloseSocket();
  void DeliverQueued();
  // Receive thread: hands one sliced frame on; data frames gather in
  // pendingData_ and reach the queue together.
  void Dispatch(PClientSocket* socket, std::unique_ptr<FerkHeader> frame);
  void QueuePendingData();
  void SignalPumpStopped();

  std::unique_ptr<PClientSocket> socket_;
  std::mutex registrationMutex_;
  RegistMessage registrations_;  // guarded by registrationMutex_
  std::mutex queueFileMutex_;
  std::unique_ptr<FileStream> queueFile_;  // guarded by queueFileMutex_
  std::unique_ptr<MessageResender> resender_;  // caller's thread only
  PtrQueue<DataMessage> queue_;
  DataFramePool pool_;
  // Pump only: delivered frames not yet handed back to the pool, and the
  // subscriber found for the last frame's names while the table stays unchanged.
  std::vector<DataMessage*> spent_;
  AnsiString lastSubject_, lastObject_;
  MSubscriber* lastSubscriber_ = nullptr;
  uint64_t lastVersion_ = UINT64_MAX;
  // Receive thread only: the connection's bytes, the frames of one read and
  // the data frames waiting to be queued together; reused from read to read.
  FrameReader reader_;
  std::vector<std::unique_ptr<FerkHeader>> received_;
  std::vector<DataMessage*> pendingData_;
  CSubjectDB<MSubscriber> subscriptions_;

  std::mutex pumpMutex_;
  std::condition_variable pumpStoppedCv_;
  bool pumpStopped_ = true;  // guarded by pumpMutex_

  std::atomic<int> acknowledged_{0};
  std::atomic<int> running_{0};
  std::atomic<int> needConnect_{1};
  std::atomic<int> closing_{0};  // > 0 while this side closes the connection itself
  std::atomic<MAppListener*> listener_{nullptr};
  bool shutDown_ = false;

  AnsiString name_;
  AnsiString queuePath_;
  int port_;
  AnsiString host_;
};

}  // namespace UFC
