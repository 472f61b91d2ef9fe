#include "foundation/bus/MApp.h"

#include "foundation/bus/AdminMessage.h"
#include "foundation/bus/ConnectMessage.h"
#include "foundation/bus/DataMessage.h"
#include "foundation/io/Exception.h"
#include "foundation/bus/FerkHeader.h"
#include "foundation/io/FileException.h"
#include "foundation/io/FileStream.h"
#include "foundation/log/Log.h"
#include "foundation/log/EscapeControl.h"
#include "foundation/bus/MAppListener.h"
#include "foundation/tree/MTree.h"
#include "foundation/bus/MessageListener.h"
#include "foundation/bus/MessageResender.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/net/PClientSocket.h"
#include "foundation/threads/PLockObject.h"
#include "foundation/threads/PThread.h"
#include "foundation/io/SocketException.h"
#include "foundation/system/TimeUtil.h"
#include "foundation/bus/UnregistMessage.h"
#include "platform/core/CheckedFile.h"
#include "platform/core/ModuleFile.h"
#include "platform/win/ShellApi.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

namespace UFC {

const AnsiString QARN_SUBJECT("QARN");

namespace {

constexpr int kSocketBufferBytes = 1048576;
// The text of the receive failure that is the peer's orderly end.
constexpr const char* kPeerEnded = "the connection has been gracefully closed";
// The offline queue file holds what the application could not send: its own.
constexpr int kQueueFileMode = 0600;
constexpr const char* kQueueSuffix = ".que";
constexpr size_t kFileNameMax = NAME_MAX;
constexpr const char* kBrokerProgram = "qarn";

// An address in whatever module this code is linked into (the program, or a
// library such as libKestrin.so): the broker is looked for beside it.
void ModuleAnchor() {}

// Shuts the connection down should the scope outlast the limit: a send that
// waits on a peer who no longer reads then fails instead of waiting for ever.
class SendDeadline {
 public:
  SendDeadline(PSocket& socket, std::chrono::seconds limit) : socket_(socket), generation_(socket.Generation()) {
    try {
      thread_ = std::thread([this, limit] {
        std::unique_lock lock(mutex_);
        if (!ended_.wait_for(lock, limit, [this] { return done_; })) socket_.ShutdownOn(generation_);
      });
    } catch (const std::system_error&) {
      // No thread to be had: the send goes unguarded, as it always did.
    }
  }
  ~SendDeadline() {
    {
      std::scoped_lock lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  SendDeadline(const SendDeadline&) = delete;
  SendDeadline& operator=(const SendDeadline&) = delete;

 private:
  PSocket& socket_;
  const unsigned generation_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace

MApp::MApp(int port, int /*queueSize*/)
    : registrations_(0, 0), queue_(kQueueCapacity), port_(port), host_("127.0.0.1") {
  StartBroker();
  socket_ = std::make_unique<PClientSocket>(host_, port, 1);
  socket_->SetListener(this);
  socket_->SetDirectReceive(1);
}

MApp::~MApp() { Shutdown(); }

void MApp::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (running_.load()) Stop();
  // Stop gives up after 20 seconds; the queue must still not go while the
  // pump may be using it.
  {
    std::unique_lock lock(pumpMutex_);
    pumpStoppedCv_.wait(lock, [this] { return pumpStopped_; });
  }
  resender_.reset();  // cancels a pending replay and joins it
  if (socket_->IsConnected()) CloseSocket();
  socket_.reset();  // joins the receive thread
}

void MApp::StartBroker() {
  // Never the working folder by default: anyone who can write there could
  // plant a program that we would run as ourselves.
  const char* configured = std::getenv("QARNLIB_PATH");
  const std::string folder =
      configured != nullptr && configured[0] != '\0' ? std::string(configured) : BrokerFolder();
  if (folder.empty()) {
    WriteLog(" Broker not started: the folder of this module is unknown.");
    return;
  }
  std::string refusal;
  const intptr_t code = reinterpret_cast<intptr_t>(
      ShellExecute(nullptr, "open", kBrokerProgram, nullptr, folder.c_str(), SW_HIDE, &refusal));
  // A missing broker shows only as a failed connect, as it always did.
  if (code <= 32 && code != SE_ERR_FNF) {
    WriteLog(" Broker [%s/%s] not started: %s.", EscapeControl(folder).c_str(), kBrokerProgram, refusal.c_str());
  }
}

std::string MApp::BrokerFolder() { return platform::ModuleFolderOf(reinterpret_cast<const void*>(&ModuleAnchor)); }

void MApp::SetApplicationName(const AnsiString& name) {
  const std::string text = SafeStr(name);
  if (text.find('/') != std::string::npos || text.find("..") != std::string::npos) {
    throw FileException(" Application name [" + EscapeControl(text) +
                        "] cannot name a queue file in the current folder.");
  }
  if (text.size() + std::strlen(kQueueSuffix) > kFileNameMax) {
    throw FileException(" Application name [" + EscapeControl(text, 64) + "] is too long to name a queue file.");
  }
  name_ = name;
  queuePath_ = GetCurrentDir() + "/" + name_ + kQueueSuffix;
}

int MApp::IsConnected() const { return socket_ != nullptr && socket_->IsConnected(); }

int MApp::Connect(int timeoutSeconds) {
  if (socket_->IsConnected() || !running_.load()) return 0;
  try {
    socket_->Connect(host_, port_, timeoutSeconds);
    socket_->SetNoDelay(1);
    socket_->SetNonBlocking(0);
    socket_->SetIntOption(SO_RCVBUF, kSocketBufferBytes);
    socket_->SetIntOption(SO_SNDBUF, kSocketBufferBytes);
    WriteLog(" Qarn connected FD:%d", socket_->Handle());
  } catch (const SocketException& e) {
    WriteLog(" Qarn connection failed:%s", e.what());
    NotifyStatus(kStatusConnect);
    return 0;
  }
  OpenQueueFile();  // a FileException reaches the caller; the connection stands
  return 1;
}

void MApp::OnConnect(PClientSocket* socket) {
  acknowledged_.store(0);
  try {
    ConnectMessage(0, name_.IsEmpty() ? AnsiString("QarnApp") : name_).Send(*socket);
  } catch (const SocketException&) {
    WriteLog(" Send connected ack failed, try to reconnect server.");
    needConnect_.store(1);
    NotifyStatus(kStatusConnectSend);
    CloseSocket();
  }
}

void MApp::OnDisconnect(PClientSocket* socket) {
  try {
    // The notice goes after the frames handed on before it, but a broker that
    // no longer reads must not hold a stop or a destruction up for ever: past
    // the wait the connection is shut down, and what is still being written
    // fails with it (a publish to be kept goes to the offline queue file).
    SendDeadline deadline(*socket, std::chrono::seconds(kNoticeWaitSeconds));
    FerkHeader(FerkHeader::kDisconnect, 0, 0).Send(*socket);
  } catch (const SocketException&) {
    WriteLog(" Send a disconnect acknowledgement failed.");
  }
  acknowledged_.store(0);
  if (closing_.load() == 0) {
    // Nobody here asked for it: the socket's thread met a failed receive
    // (a reset connection). Report it as the receive failure it is.
    needConnect_.store(1);
    NotifyStatus(kStatusReceive);
    return;
  }
  NotifyDisconnected();
}

int MApp::CloseSocket() {
  closing_.fetch_add(1);
  int result = 0;
  try {
    result = socket_->Disconnect(1);
  } catch (...) {
    closing_.fetch_sub(1);
    throw;
  }
  closing_.fetch_sub(1);
  return result;
}

void MApp::OnIdle(PClientSocket*) {}

int MApp::Disconnect() {
  WriteLog(" Close Qarn connection FD:%d", socket_->Handle());
  return CloseSocket();
}

// Receive thread: every whole frame of one read. The socket's thread calls
// this without a readiness wait first, so the read below is where it sleeps.
int MApp::OnReceive(PClientSocket* socket) {
  try {
    std::exception_ptr malformed;
    {
      PLockObject lock(&socket->ReceiveLock());  // one lock for the whole read
      reader_.Fill(*socket);
      std::unique_ptr<FerkHeader> frame;
      DataMessage* spare = pool_.Take();
      try {
        while (reader_.Next(frame, spare)) {
          if (frame != nullptr) received_.push_back(std::move(frame));  // null: bad checksum or unknown act, logged
          if (spare == nullptr) spare = pool_.Take();
        }
      } catch (const Exception&) {
        // The frames that came before a malformed one are whole: they are
        // handled before the connection is given up.
        malformed = std::current_exception();
      }
      pool_.Keep(spare);
    }
    for (auto& frame : received_) Dispatch(socket, std::move(frame));
    received_.clear();
    QueuePendingData();
    if (malformed) std::rethrow_exception(malformed);
    return 1;
  } catch (const Exception& e) {
    received_.clear();
    for (DataMessage* data : pendingData_) delete data;
    pendingData_.clear();
    // A read ended by our own disconnect, or a failure of a connection that
    // has since been replaced, is no failure of the connection that stands.
    if (!socket->IsConnected() || reader_.Generation() != socket->Generation()) return 1;
    // No readiness wait went before the read to note the peer's end, as it does for other sockets.
    if (std::strcmp(e.what(), kPeerEnded) == 0) WriteDebugLog(" The connection has been gracefully closed.");
    // A malformed frame counts as a failed receive: the stream is no longer trustworthy.
    WriteLog(" Qarn received data failed:%s", e.what());
    needConnect_.store(1);
    acknowledged_.store(0);
    socket->Disconnect(0);
    NotifyStatus(kStatusReceive);
    // Already closed here. Asking the socket to drop the connection as well
    // would race with a reconnect that the status report may trigger, and
    // close the new connection instead.
    return 1;
  }
}

void MApp::Dispatch(PClientSocket* socket, std::unique_ptr<FerkHeader> frame) {
  if (!acknowledged_.load()) {
    HandleConnectAck(frame.get());
    return;
  }
  if (frame->Act() == FerkHeader::kData) {
    pendingData_.push_back(static_cast<DataMessage*>(frame.release()));
    return;
  }
  QueuePendingData();  // what came before this frame goes first
  switch (frame->Act()) {
    case FerkHeader::kPing:
      FerkHeader(FerkHeader::kPingAnswer, 0, 0).Send(*socket);
      return;
    default: {
      AnsiString text;
      text.Format("Receive unhandled message type:%d", frame->Act());
      throw SocketException(SafeStr(text));
    }
  }
}

void MApp::QueuePendingData() {
  if (pendingData_.empty()) return;
  // The bus's own frames go ahead of the waiting data; a frame that finds no
  // room within the wait is dropped.
  // Waits for room stop once the connection they came by is closed.
  queue_.PushAll(
      pendingData_.data(), static_cast<int>(pendingData_.size()), kQueueWaitSeconds,
      [](DataMessage* data) { return data->Subject() == QARN_SUBJECT; }, [](DataMessage* data) { delete data; },
      [this] { return socket_->IsConnected() && socket_->Generation() == reader_.Generation(); });
  pendingData_.clear();
}

void MApp::HandleConnectAck(FerkHeader* frame) {
  if (frame->Act() != FerkHeader::kConnectAck) return;  // pings included: unanswered
  acknowledged_.store(1);
  RegisterAll();
  NotifyConnected();
}

void MApp::RegisterAll() {
  std::scoped_lock lock(registrationMutex_);
  if (registrations_.Count() > 0) registrations_.Send(*socket_);
}

void MApp::Register(const AnsiString& subject, const AnsiString& object) {
  std::scoped_lock lock(registrationMutex_);
  registrations_.Add(subject, object);
  if (acknowledged_.load()) RegistMessage(0, subject, object, 0).Send(*socket_);
}

void MApp::Unregister(const AnsiString& subject, const AnsiString& object) {
  std::scoped_lock lock(registrationMutex_);
  registrations_.Remove(subject, object);
}

int MApp::Subscribe(MSubscriber* component) {
  if (component == nullptr) return 0;
  component->SetApp(this);
  subscriptions_.Subscribe(component->Subject(), component->Object(), component);
  Register(component->Subject(), component->Object());
  return 1;
}

void MApp::Unsubscribe(MSubscriber* component) {
  if (component == nullptr) return;
  UnregistMessage message(0, component->Subject(), component->Object());
  subscriptions_.RemoveSubscriber(component);
  Unregister(component->Subject(), component->Object());
  if (!acknowledged_.load()) return;
  try {
    message.Send(*socket_);
  } catch (const SocketException&) {
    WriteLog(" Unregist from the server failed.");
    NotifyStatus(kStatusUnregister);
  }
}

MSubscriber* MApp::FindSubscriber(const AnsiString& subject, const AnsiString& object) const {
  return subscriptions_.Find(subject, object, nullptr);
}

void MApp::Send(FerkHeader& message) { message.Send(*socket_); }

int MApp::Publish(const AnsiString& subject, const AnsiString& object, const MTree& tree, int store) {
  const bool storable = store == 1 && subject != QARN_SUBJECT;
  if (!socket_->IsConnected() || !acknowledged_.load()) {
    if (storable) StoreMessage(subject, object, tree);
    NotifyStatus(kStatusNotConnected);
    return 0;
  }
  try {
    // The size cap raises to the caller. A frame to be kept should its send
    // fail waits for its send; any other may leave with the next batch.
    if (subject == QARN_SUBJECT)
      AdminMessage(0, object, tree).Send(*socket_);
    else if (storable)
      DataMessage::Publish(0, subject, object, tree, *socket_);
    else
      DataMessage::Post(0, subject, object, tree, *socket_);
    return 1;
  } catch (const SocketException&) {
    if (storable) StoreMessage(subject, object, tree);
    WriteLog(" Send message failed, try to reconnect server.");
    DropConnection(kStatusSend);
    return 0;
  }
}

void MApp::DropConnection(int status) {
  needConnect_.store(1);
  acknowledged_.store(0);
  socket_->Disconnect(0);
  NotifyStatus(status);
}

void MApp::CallListener(MSubscriber* subscriber, DataMessage* frame) {
  MessageListener* listener = subscriber->Listener();
  if (listener == nullptr) return;
  MTree tree;
  try {
    frame->GetTree(tree);
  } catch (const Exception& e) {
    WriteLog(" Drop a malformed data message [%s.%s]:%s", EscapeControl(frame->Subject()).c_str(),
             EscapeControl(frame->Object()).c_str(), e.what());
    return;
  }
  static const AnsiString kSenderNode("_IP");  // made once, not per delivery
  if (frame->Sender() != 0) tree.AddInt(kSenderNode, frame->Sender());
  listener->OnMessage(frame->Subject(), frame->Object(), &tree);
}

void MApp::Deliver(DataMessage* frame) {
  std::unique_ptr<DataMessage> owned(frame);
  // A stream of one subject looks its subscriber up once.
  const uint64_t version = subscriptions_.Version();
  if (version != lastVersion_ || frame->Subject() != lastSubject_ || frame->Object() != lastObject_) {
    lastSubscriber_ = FindSubscriber(frame->Subject(), frame->Object());
    lastSubject_ = frame->Subject();
    lastObject_ = frame->Object();
    lastVersion_ = version;
  }
  MSubscriber* subscriber = lastSubscriber_;
  if (subscriber == nullptr) {
    WriteDebugLog(" Can't find the subscriber[%s.%s].", EscapeForDebugLog(frame->Subject()).c_str(),
                  EscapeForDebugLog(frame->Object()).c_str());
  } else {
    CallListener(subscriber, frame);
  }
  spent_.push_back(owned.get());  // back to the receive thread with the batch
  owned.release();
}

void MApp::NotifyConnected() {
  if (MAppListener* listener = listener_.load()) listener->OnConnected();
}

void MApp::NotifyStatus(int code) {
  acknowledged_.store(0);
  if (MAppListener* listener = listener_.load()) listener->OnStatus(code);
}

void MApp::NotifyDisconnected() {
  acknowledged_.store(0);
  if (MAppListener* listener = listener_.load()) listener->OnDisconnected();
}

void MApp::DeliverQueued() {
  try {
    while (DataMessage* frame = queue_.TryPop()) {
      Deliver(frame);
      if (spent_.size() >= static_cast<size_t>(kPumpBatch)) pool_.Give(spent_);
    }
  } catch (...) {
    pool_.Give(spent_);
    throw;
  }
  pool_.Give(spent_);
}

void MApp::Start(int autoConnect) {
  {
    std::scoped_lock lock(pumpMutex_);
    pumpStopped_ = false;
  }
  queue_.Resume();
  running_.store(1);
  try {
    while (running_.load()) {
      // Cleared before the attempt: a loss that comes while Connect is still
      // returning must not be forgotten.
      int need = 1;
      if (autoConnect == 1 && needConnect_.compare_exchange_strong(need, 0) && Connect(10) != 1) needConnect_.store(1);
      if (DataMessage* frame = queue_.Pop(1)) {
        Deliver(frame);
        DeliverQueued();
      }
    }
    DeliverQueued();
  } catch (...) {
    // What a listener (or the auto-connect) raises is the owner's, but the
    // pump is gone all the same: a later Stop or destructor must not wait for it.
    running_.store(0);
    SignalPumpStopped();
    throw;
  }
  SignalPumpStopped();
}

void MApp::SignalPumpStopped() {
  // Notified under the lock: the waiter may destroy this object as soon as it
  // sees the flag, so nothing may touch it after the unlock.
  std::scoped_lock lock(pumpMutex_);
  pumpStopped_ = true;
  pumpStoppedCv_.notify_all();
}

void MApp::Stop() {
  running_.store(0);
  queue_.Interrupt();  // the pump's wait for frames ends now
  if (socket_->IsConnected()) CloseSocket();
  {
    std::unique_lock lock(pumpMutex_);
    pumpStoppedCv_.wait_for(lock, std::chrono::seconds(kStopWaitSeconds), [this] { return pumpStopped_; });
  }
  needConnect_.store(1);
  acknowledged_.store(0);
}

void MApp::OpenQueueFile() {
  resender_.reset();  // at most one replay at a time; never joined under the file lock
  if (queuePath_.IsEmpty()) return;  // never named: no queue file, stores are dropped
  // Its frames are replayed as this application's own: only a file that no
  // one else could have planted or written is used.
  platform::FileRule rule;
  rule.ownedByUser = true;
  rule.notWritableByOthers = true;
  rule.singleLink = true;
  bool pending = false;
  {
    std::scoped_lock lock(queueFileMutex_);
    queueFile_.reset();
    const platform::CheckedFile file =
        platform::OpenCheckedFile(SafeStr(queuePath_), O_RDWR | O_CREAT, kQueueFileMode, rule);
    if (file.fd < 0) {
      if (file.refusal == platform::FileRefusal::Failed) {
        throw FileException(std::string("File Exception: Open file ") + SafeStr(queuePath_) + " failed.");
      }
      // The connection stands without an offline queue: stores are dropped.
      WriteLog(" Offline queue file [%s] not used: it %s.", EscapeControl(queuePath_).c_str(),
               platform::FileRefusalText(file.refusal));
      return;
    }
    queueFile_ = std::make_unique<FileStream>(file.fd, SafeStr(queuePath_));
    pending = queueFile_->Size() > 0;
  }
  if (pending) resender_ = std::make_unique<MessageResender>(this);
}

void MApp::StoreMessage(const AnsiString& subject, const AnsiString& object, const MTree& tree) {
  DataMessage frame(0, subject, object, tree);
  MemoryStream bytes(256);
  frame.Store(bytes);
  std::scoped_lock lock(queueFileMutex_);
  if (queueFile_ == nullptr) return;  // no connect has opened one yet
  try {
    // Whole or not at all: a piece of a frame would end every later replay there.
    queueFile_->Append(bytes.Data(), bytes.Size());
  } catch (const FileException&) {
    // Dropped as without a queue file; a failed send still goes on to its report.
    WriteLog(" Offline queue file [%s] write failed: a frame of [%s.%s] was dropped.",
             EscapeControl(queuePath_).c_str(), EscapeControl(subject).c_str(), EscapeControl(object).c_str());
  }
}

void MApp::Resend(const std::atomic<bool>* cancel) {
  if (!socket_->IsConnected()) return;
  std::scoped_lock lock(queueFileMutex_);
  if (queueFile_ == nullptr) return;
  int sent = 0;
  try {
    queueFile_->Seek(0, 0);
    while (true) {
      if (cancel != nullptr && cancel->load()) return;  // the file keeps every frame for next time
      std::unique_ptr<FerkHeader> frame(FerkHeader::Load(*queueFile_));
      if (frame == nullptr) break;
      frame->Send(*socket_);
      ++sent;
      SleepMs(10);
    }
    // The file that was replayed, never whatever its name points to by now.
    queueFile_->Truncate();
  } catch (const SocketException&) {
    return;  // sent again, whole, after the next connect
  } catch (const Exception& e) {
    WriteLog(" Application %s resend failed:%s", SafeStr(name_), e.what());
    return;
  }
  WriteLog(" Application %s resend %d messages.", SafeStr(name_), sent);
}

}  // namespace UFC
