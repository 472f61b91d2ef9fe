#include "broker/QarnBroker.h"

#include "foundation/bus/AdminMessage.h"
#include "foundation/io/AllocException.h"
#include "foundation/bus/ConnectMessage.h"
#include "foundation/bus/DataMessage.h"
#include "foundation/io/Exception.h"
#include "foundation/bus/FerkHeader.h"
#include "foundation/log/Log.h"
#include "foundation/tree/MTree.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/system/NetInt32.h"
#include "foundation/bus/RegistMessage.h"
#include "foundation/bus/UnregistMessage.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qarn {

using UFC::WriteLog;

using UFC::AnsiString;
using UFC::FerkHeader;

namespace {

const AnsiString kQarnSubject("QARN");

std::vector<unsigned char> Encode(FerkHeader& message) {
  UFC::MemoryStream stream(64);
  message.WriteTo(stream);
  FerkHeader::PatchHeader(stream.Data(), stream.Size() - FerkHeader::kHeaderSize);
  return {stream.Data(), stream.Data() + stream.Size()};
}

bool IsStillConnected(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
         (info.tcpi_state == TCP_ESTABLISHED || info.tcpi_state == TCP_CLOSE_WAIT);
}

std::string Key(const AnsiString& text) { return std::string(UFC::SafeStr(text), static_cast<size_t>(text.Length())); }

// Reads a name of a data frame's body in place, accepting what
// AnsiString::ReadFrom accepts and giving the same text; false otherwise.
bool ReadName(const unsigned char*& at, const unsigned char* end, std::string_view& name) {
  if (end - at < 4) return false;
  const uint32_t wire = UFC::LoadWire32(at);
  if (wire > static_cast<uint32_t>(AnsiString::kMaxLength) + 1 || static_cast<size_t>(end - at - 4) < wire) return false;
  // The last byte is the terminator whatever it holds.
  name = std::string_view(reinterpret_cast<const char*>(at + 4), wire == 0 ? 0 : wire - 1);
  at += 4 + wire;
  return true;
}

}  // namespace

QarnBroker::QarnBroker(QarnOptions options) : options_(std::move(options)), uid_(geteuid()) {
  // One largest frame must always fit, or its sender would wait for ever.
  options_.maxPendingInput = std::max(options_.maxPendingInput, static_cast<size_t>(FerkHeader::kMaxFrameSize));
}

QarnBroker::~QarnBroker() {
  peers_.clear();
  if (listenFd_ >= 0) close(listenFd_);
  if (spareFd_ >= 0) close(spareFd_);
}

QarnBroker::ListenResult QarnBroker::Listen() {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) return ListenResult::kFailed;
  const int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);  // restart at once after a kill
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(options_.port));
  if (inet_pton(AF_INET, options_.host.c_str(), &address.sin_addr) != 1) {
    WriteLog(" Qarn cannot listen on [%s]: not an IPv4 address.", Printable(options_.host).c_str());
    return ListenResult::kFailed;
  }
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return errno == EADDRINUSE ? ListenResult::kPortTaken : ListenResult::kFailed;
  if (listen(listenFd_, 128) != 0) return ListenResult::kFailed;
  spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  socklen_t length = sizeof address;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  if (!options_.portFile.empty() && !WritePortFile()) {
    const int error = errno;
    WriteLog(" Qarn cannot write its port to [%s], errno %d", Printable(options_.portFile).c_str(), error);
    errno = error;
    return ListenResult::kNoPortFile;
  }
  WriteLog(" Qarn listening on %s:%d", options_.host.c_str(), port_);
  return ListenResult::kListening;
}

bool QarnBroker::WritePortFile() {
  // A new file of our own beside the target, renamed over it: a reader never
  // sees half a number, and a link planted in the folder is never followed.
  // Clients connect to the port they read there: in a folder where another
  // user may replace our file (writable by all and not sticky, or theirs),
  // the port they read could be anyone's.
  const size_t slash = options_.portFile.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : options_.portFile.substr(0, slash);
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return false;
  if (((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) ||
      (info.st_uid != geteuid() && info.st_uid != 0)) {
    WriteLog(" Qarn will not write its port into [%s]: another user may replace files there.",
             Printable(folder).c_str());
    errno = EPERM;
    return false;
  }
  std::string temp = options_.portFile + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  const std::string text = std::to_string(port_) + "\n";
  bool written = fchmod(fd, 0644) == 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  written = close(fd) == 0 && written;
  if (written && std::rename(temp.c_str(), options_.portFile.c_str()) == 0) return true;
  const int error = errno;
  unlink(temp.c_str());
  errno = error;
  return false;
}

int QarnBroker::Run(volatile std::sig_atomic_t* stop) {
  nextPing_ = Clock::now() + options_.pingInterval;
  while (*stop == 0) {
    try {
      if (!Turn(std::chrono::milliseconds(1000))) return 1;
    } catch (const std::bad_alloc&) {
      // The steps that allocate for one client drop that client; this is the last guard.
      WriteLog(" Qarn ran short of memory in a turn; going on.");
    }
  }
  WriteLog(" Qarn stopped.");
  return 0;
}

bool QarnBroker::Turn(std::chrono::milliseconds maxWait) {
  if (nextPing_ == Clock::time_point()) nextPing_ = Clock::now() + options_.pingInterval;
  auto now = Clock::now();
  const bool listening = listenFd_ >= 0 && now >= listenPausedUntil_;
  std::vector<pollfd> fds;
  fds.reserve(peers_.size() + 1);
  fds.push_back({listening ? listenFd_ : -1, POLLIN, 0});
  ReleaseHeld();
  for (const auto& peer : peers_) {
    // A client waiting for room for its large frame, or held back, is left unread meanwhile.
    const short in = peer->waitingFor == 0 && !peer->held ? POLLIN : 0;
    fds.push_back({peer->Fd(), static_cast<short>(in | (peer->HasBacklog() ? POLLOUT : 0)), 0});
  }
  auto wait = std::min(maxWait, std::chrono::duration_cast<std::chrono::milliseconds>(nextPing_ - now));
  if (nextStallCheck_ - now < wait)  // a stalled sender shows no event: woken for it
    wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextStallCheck_ - now) + std::chrono::milliseconds(1);
  if (listenFd_ >= 0 && !listening)
    wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(listenPausedUntil_ - now) +
                              std::chrono::milliseconds(1));
  const int timeout = static_cast<int>(std::max<int64_t>(0, wait.count()));
  const int ready = poll(fds.data(), fds.size(), timeout);
  if (ready < 0 && errno != EINTR) {
    WriteLog(" Qarn poll failed, errno %d", errno);
    return false;
  }
  if (ready > 0) {
    // peers_ may grow while we go; fds holds the ones polled, in the same order.
    const size_t polled = fds.size() - 1;
    // Starting with another client each turn, so that cutting a turn short favours nobody.
    const size_t first = polled == 0 ? 0 : static_cast<size_t>(turns_++ % polled);
    fedCongested_ = false;
    // Clients whose last read took a whole allowance (a flood) are read after
    // the others, and what the others routed is written first: a quiet
    // client's frame does not wait for a flood's share of the turn.
    heavy_.assign(polled, 0);
    for (size_t i = 0; i < polled; ++i) heavy_[i] = peers_[i]->heavy ? 1 : 0;
    for (const char heavy : {0, 1}) {
      for (size_t k = 0; k < polled && !fedCongested_; ++k) {
        const size_t i = (first + k) % polled;
        QarnPeer& peer = *peers_[i];
        const short events = fds[i + 1].revents;
        if (heavy_[i] != heavy) continue;
        if (peer.closing || (events & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        if (peer.waitingFor > 0 || peer.held) {
          if (events & (POLLHUP | POLLERR)) Drop(peer, "it closed the connection");  // hung up while it waited
          continue;
        }
        try {
          ReadFrom(peer);
        } catch (const std::bad_alloc&) {
          Drop(peer, "its input could not be held in memory");
        }
        // Once a client far behind has been fed, the rest wait for the next
        // turn, after a flush: its backlog grows by one read per turn at most.
      }
      if (heavy == 0) FlushClients(true);
    }
    if (fds[0].revents & POLLIN) Accept();
  }
  now = Clock::now();
  if (now >= nextPing_) {
    Ping();
    nextPing_ = now + options_.pingInterval;
  }
  FinishTurn();
  return true;
}

void QarnBroker::FinishTurn() {
  LogUnloggedRefusals();
  DropStalled();
  // Clients with little waiting first, so that a quiet client's frame does
  // not wait behind a flood's bytes; and no client's write takes the turn long.
  FlushClients(true);
  FlushClients(false);
  Sweep();
  GrantWaiting();
}

void QarnBroker::FlushClients(bool little) {
  for (const auto& peer : peers_) {
    if (peer->closing || !peer->HasBacklog() || (peer->Backlog() <= kReadBudget) != little) continue;
    if (!peer->Flush(kWriteBudget)) Drop(*peer, "its socket failed");
  }
}

QarnPeer& QarnBroker::AddPeer(int fd, uint32_t ip, std::string address) {
  peers_.push_back(std::make_unique<QarnPeer>(fd, ip, std::move(address)));
  return *peers_.back();
}

size_t QarnBroker::InputHeld() const {
  size_t held = 0;
  for (const auto& peer : peers_) held += peer->Input().capacity();
  return held;
}

void QarnBroker::Accept() {
  // A bounded number per turn, so that a storm of connects cannot starve the clients.
  for (int i = 0; i < 64; ++i) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK || !Shed(errno)) return;
      continue;
    }
    if (!MayConnect(fd, address)) {
      close(fd);  // before a byte of it is read
      continue;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    try {
      const std::string where = std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
      AddPeer(fd, ntohl(address.sin_addr.s_addr), where);
    } catch (const std::bad_alloc&) {
      close(fd);
      return;
    }
  }
}

bool QarnBroker::MayConnect(int fd, const sockaddr_in& address) {
  // Everything on the bus (logon commands with their passwords among it) is
  // for the processes of one user: another user's client is turned away, and
  // so is one whose owner cannot be told.
  sockaddr_in local{};
  socklen_t length = sizeof local;
  const auto client = TcpEndpoint::From(reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const bool named = getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
  const auto server = TcpEndpoint::From(reinterpret_cast<const sockaddr*>(&local), length);
  std::optional<uid_t> found = named && client && server ? owners_.Find(*client, *server) : std::nullopt;
  // Asked after the lookup: a connection reset before it may have left its
  // address pair to a later connection, of somebody else, which was found.
  if (found && !IsStillConnected(fd)) found.reset();
  const uid_t owner = found.value_or(0);
  if (found && (owner == uid_ || owner == 0)) return true;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  const std::string where = Printable(std::string(text) + ":" + std::to_string(ntohs(address.sin_port)));
  LogRefusal(found ? " Qarn refused a connection from " + where + " of uid " + std::to_string(owner) +
                         ": it serves uid " + std::to_string(uid_) + (uid_ != 0 ? " and root" : "") + " only."
                   : " Qarn refused a connection from " + where + ": the owner of its socket cannot be found.");
  return false;
}

void QarnBroker::LogRefusal(std::string line) {
  // A few lines per 10 seconds, the rest counted into the next line: a storm
  // of refused connections cannot fill the log.
  const auto now = Clock::now();
  if (now - refusalLogWindow_ >= options_.refusalLogWindow) {
    refusalLogWindow_ = now;
    refusalsLogged_ = 0;
  }
  if (refusalsLogged_ >= 5) {
    ++refusalsUnlogged_;
    return;
  }
  ++refusalsLogged_;
  if (refusalsUnlogged_ > 0) line += " (" + std::to_string(refusalsUnlogged_) + " more refused without a line)";
  refusalsUnlogged_ = 0;
  WriteLog("%s", line.c_str());
}

void QarnBroker::LogUnloggedRefusals() {
  // Once the window is over, even when no further refusal comes to carry them.
  if (refusalsUnlogged_ == 0) return;
  const auto now = Clock::now();
  if (now - refusalLogWindow_ < options_.refusalLogWindow) return;
  WriteLog(" Qarn refused %llu more connections without a line.",
           static_cast<unsigned long long>(refusalsUnlogged_));
  refusalLogWindow_ = now;
  refusalsLogged_ = 1;
  refusalsUnlogged_ = 0;
}

bool QarnBroker::Shed(int error) {
  // Out of descriptors (or kernel memory): the waiting connection keeps the
  // listener readable, so poll would return at once for ever. Take it on
  // the spare descriptor and close it; failing that, stop listening a moment.
  bool shed = false;
  if (spareFd_ >= 0 && (error == EMFILE || error == ENFILE)) {
    close(spareFd_);
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      shed = true;
    }
    spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  const auto now = Clock::now();
  if (!shed) listenPausedUntil_ = now + std::chrono::milliseconds(100);
  if (now >= nextShedLog_) {
    WriteLog(" Qarn cannot take new clients, errno %d; closing their connections.", error);
    nextShedLog_ = now + std::chrono::seconds(10);
  }
  return shed;
}

void QarnBroker::ReadFrom(QarnPeer& peer) {
  // Within one turn a client gets one read of at most kReadBudget bytes beyond
  // the room held for its unfinished large frame.
  const size_t allowance = kReadBudget + peer.reserved;
  const size_t have = peer.Input().size();
  if (peer.reserved > 0) peer.Input().reserve(allowance);  // grown once, not by doubling
  const bool open = have >= allowance || peer.Read(allowance - have);
  peer.heavy = peer.Input().size() >= allowance;
  HandleInput(peer);
  if (!peer.closing) Reserve(peer);
  if (!open && !peer.closing) Drop(peer, "it closed the connection");
}

void QarnBroker::Reserve(QarnPeer& peer) {
  // Only what is left after HandleInput: a valid header at most, and the start of its body.
  const InputBytes& input = peer.Input();
  size_t need = 0;
  if (input.size() >= static_cast<size_t>(FerkHeader::kHeaderSize)) {
    const size_t whole = FerkHeader::kHeaderSize + static_cast<size_t>(UFC::DecodeInt32(input.data() + 12));
    if (whole > kReadBudget) need = whole;
  }
  if (need > 0 && peer.waitingFor == need) return;  // keeps its place in the queue
  if (need == peer.reserved && peer.waitingFor == 0) return;
  Release(peer);
  if (need == 0) {
    peer.TrimInput(2 * kReadBudget);
    return;
  }
  if (waiting_.empty() && reserved_ + need <= options_.maxPendingInput) {
    reserved_ += need;
    peer.reserved = need;
    return;
  }
  peer.waitingFor = need;
  waiting_.push_back(&peer);
}

void QarnBroker::Release(QarnPeer& peer) {
  reserved_ -= peer.reserved;
  peer.reserved = 0;
  if (peer.waitingFor > 0) {
    std::erase(waiting_, &peer);
    peer.waitingFor = 0;
  }
}

void QarnBroker::GrantWaiting() {
  const auto now = Clock::now();
  while (!waiting_.empty() && reserved_ + waiting_.front()->waitingFor <= options_.maxPendingInput) {
    QarnPeer& peer = *waiting_.front();
    waiting_.pop_front();
    reserved_ += peer.waitingFor;
    peer.reserved = peer.waitingFor;
    peer.waitingFor = 0;
    peer.Progressed(now);  // unread while it waited: its frame may stall only from now on
    WakeForStallsFrom(now);
  }
}

void QarnBroker::HandleInput(QarnPeer& peer) {
  InputBytes& input = peer.Input();
  size_t offset = 0;
  while (!peer.closing && input.size() - offset >= static_cast<size_t>(FerkHeader::kHeaderSize)) {
    const unsigned char* header = input.data() + offset;
    const int act = static_cast<int>(UFC::LoadWire32(header));
    const int sender = static_cast<int>(UFC::LoadWire32(header + 4));
    const int id = static_cast<int>(UFC::LoadWire32(header + 8));
    const int size = static_cast<int>(UFC::LoadWire32(header + 12));
    const int checksum = static_cast<int>(UFC::LoadWire32(header + 16));
    const uint32_t expected = static_cast<uint32_t>(act) + static_cast<uint32_t>(size) + static_cast<uint32_t>(id);
    if (expected != static_cast<uint32_t>(checksum)) {
      Drop(peer, "it sent a frame with a bad checksum");
      break;
    }
    // No client may publish more than kMaxFrameSize; refused at its header,
    // before any of its body is held.
    if (size < 0 || size > FerkHeader::kMaxFrameSize - FerkHeader::kHeaderSize) {
      Drop(peer, "it sent a frame of " + std::to_string(static_cast<int64_t>(size) + FerkHeader::kHeaderSize) +
                     " bytes, above the limit of " + std::to_string(FerkHeader::kMaxFrameSize));
      break;
    }
    const size_t whole = static_cast<size_t>(FerkHeader::kHeaderSize) + static_cast<size_t>(size);
    // The connect message is small: a stranger gets no share of the room for large frames.
    if (!peer.IsGreeted() && whole > kReadBudget) {
      Drop(peer, "it sent a frame of " + std::to_string(whole) + " bytes before its connect message");
      break;
    }
    if (input.size() - offset < whole) break;
    // Before its connect message a client's frames do not keep it alive:
    // one that never greets is let go at the ping timeout however it chatters.
    if (peer.IsGreeted()) peer.Heard();
    try {
      HandleFrame(peer, act, sender, id, header, static_cast<int>(whole));
    } catch (const UFC::AllocException&) {
      Drop(peer, "its frame could not be held in memory");
      break;
    } catch (const UFC::Exception&) {
      Drop(peer, "it sent a malformed frame");
      break;
    } catch (const std::bad_alloc&) {
      Drop(peer, "its frame could not be held in memory");
      break;
    }
    offset += whole;
  }
  input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(std::min(offset, input.size())));
}

void QarnBroker::HandleFrame(QarnPeer& peer, int act, int sender, int id, const unsigned char* frame, int size) {
  const int bodySize = size - FerkHeader::kHeaderSize;
  if (act == FerkHeader::kData && bodySize > 0 && peer.IsGreeted()) {
    // The bulk of the traffic: routed by its names, read in place. One that
    // does not parse goes the long way below, which logs it.
    const unsigned char* at = frame + FerkHeader::kHeaderSize;
    std::string_view subject, object;
    if (ReadName(at, frame + size, subject) && ReadName(at, frame + size, object)) {
      Route(peer, subject, object, frame, static_cast<size_t>(size));
      return;
    }
  }
  std::unique_ptr<FerkHeader> message;
  if (bodySize == 0) {
    message.reset(FerkHeader::CreateEmpty(act, id, sender));
  } else {
    auto body = std::make_unique<UFC::MemoryStream>(bodySize, bodySize);
    std::memcpy(body->Data(), frame + FerkHeader::kHeaderSize, static_cast<size_t>(bodySize));
    message.reset(FerkHeader::Create(act, id, sender, std::move(body)));
  }
  if (message == nullptr) return;  // unknown act or unparsable body, logged; the stream is still in step

  if (!peer.IsGreeted()) {
    if (act != FerkHeader::kConnect) return;  // nothing counts before the connect message
    const UFC::AnsiString& name = static_cast<UFC::ConnectMessage*>(message.get())->Name();
    peer.Greet(Key(name));
    peer.Heard();
    WriteLog(" Client %s connected from %s", peer.Name().c_str(), peer.Address().c_str());
    SendHeader(peer, FerkHeader::kConnectAck);
    return;
  }
  switch (act) {
    case FerkHeader::kRegist: {
      auto* regist = static_cast<UFC::RegistMessage*>(message.get());
      for (int i = 0; i < regist->Count() && !peer.closing; ++i)
        Register(peer, regist->Item(i).first, regist->Item(i).second);
      break;
    }
    case FerkHeader::kUnregist: {
      auto* unregist = static_cast<UFC::UnregistMessage*>(message.get());
      routes_.Remove(&peer, Key(unregist->Subject()), Key(unregist->Object()));
      break;
    }
    case FerkHeader::kData: {
      auto* data = static_cast<UFC::DataMessage*>(message.get());
      Route(peer, Key(data->Subject()), Key(data->Object()), frame, static_cast<size_t>(size));
      break;
    }
    case FerkHeader::kAdmin: {
      // An admin message is a publish to the bus's own subject.
      auto* admin = static_cast<UFC::AdminMessage*>(message.get());
      UFC::MTree tree;
      try {
        admin->GetTree(tree);
      } catch (const UFC::Exception&) {
        WriteLog(" Client %s (%s) sent a malformed admin message; dropped.", peer.Name().c_str(),
                 peer.Address().c_str());
        break;
      }
      UFC::MemoryStream stream(128);
      UFC::DataMessage::Encode(id, kQarnSubject, admin->Object(), tree, stream);
      Route(peer, Key(kQarnSubject), Key(admin->Object()), stream.Data(), static_cast<size_t>(stream.Size()));
      break;
    }
    case FerkHeader::kDisconnect:
      WriteLog(" Client %s (%s) said goodbye.", peer.Name().c_str(), peer.Address().c_str());
      peer.closing = true;
      break;
    default:
      break;  // ping answers and the rest only show that the client lives
  }
}

void QarnBroker::Register(QarnPeer& peer, const AnsiString& subject, const AnsiString& object) {
  switch (routes_.Add(&peer, Key(subject), Key(object), options_.maxRegistrations, options_.maxRegistrationBytes)) {
    case QarnRoutes::Added::kAdded:
      break;
    case QarnRoutes::Added::kTooMany:
      Drop(peer, "it registered more than " + std::to_string(options_.maxRegistrations) + " subscriptions");
      break;
    case QarnRoutes::Added::kTooLong:
      Drop(peer, "its subscriptions passed " + std::to_string(options_.maxRegistrationBytes) + " bytes of names");
      break;
  }
}

void QarnBroker::Route(QarnPeer& from, std::string_view subject, std::string_view object,
                       const unsigned char* frame, size_t size) {
  Frame shared;
  bool copied = false;
  for (QarnPeer* to : routes_.Matches(subject, object)) {
    QarnPeer& peer = *to;
    if (&peer == &from || peer.closing || !peer.IsGreeted()) continue;
    // The sender field is not part of the checksum. A small frame is copied
    // into each client's output; a large one is shared between them.
    if (size <= QarnPeer::kCopyLimit) {
      if (!copied) {
        routed_.assign(frame, frame + size);
        UFC::StoreWire32(routed_.data() + 4, from.Ip());
        copied = true;
      }
      SendTo(peer, routed_.data(), size);
    } else {
      if (!shared) {
        auto copy = std::make_shared<std::vector<unsigned char>>(frame, frame + size);
        UFC::EncodeInt32(copy->data() + 4, static_cast<int32_t>(from.Ip()));
        shared = std::move(copy);
      }
      SendTo(peer, shared);
    }
    if (peer.Backlog() > options_.maxBacklog / 2 && Congested(peer, Clock::now())) from.held = fedCongested_ = true;
  }
}

bool QarnBroker::Congested(const QarnPeer& peer, Clock::time_point now) const {
  if (peer.closing || peer.Backlog() <= options_.maxBacklog / 2) return false;
  return peer.Drained(now) >= std::min<uint64_t>(kMinDrain, peer.Backlog());
}

void QarnBroker::ReleaseHeld() {
  // Held publishers go on together once no client is both far behind and still draining.
  const auto now = Clock::now();
  for (const auto& peer : peers_)
    if (Congested(*peer, now)) return;
  for (const auto& peer : peers_) {
    if (peer->held) {
      peer->Progressed(now);
      WakeForStallsFrom(now);
    }
    peer->held = false;
  }
}

void QarnBroker::SendTo(QarnPeer& peer, const Frame& frame) {
  bool queued = false;
  try {
    queued = peer.Queue(frame, options_.maxBacklog);
  } catch (const std::bad_alloc&) {
    Drop(peer, "its backlog could not be held in memory");
    return;
  }
  if (!queued) RefuseBacklog(peer, frame->size());
  // Written at the end of the loop's turn, with whatever else is queued by then.
}

void QarnBroker::SendTo(QarnPeer& peer, const unsigned char* frame, size_t size) {
  bool queued = false;
  try {
    queued = peer.Queue(frame, size, options_.maxBacklog);
  } catch (const std::bad_alloc&) {
    Drop(peer, "its backlog could not be held in memory");
    return;
  }
  if (!queued) RefuseBacklog(peer, size);
}

void QarnBroker::RefuseBacklog(QarnPeer& peer, size_t size) {
  WriteLog(" Client %s (%s) would have %zu bytes waiting, above the bound of %zu; disconnected.",
           peer.Name().c_str(), peer.Address().c_str(), peer.Backlog() + size, options_.maxBacklog);
  peer.closing = true;
}

void QarnBroker::SendHeader(QarnPeer& peer, int act) {
  FerkHeader header(act, 0, 0);
  const std::vector<unsigned char> bytes = Encode(header);
  SendTo(peer, bytes.data(), bytes.size());
}

void QarnBroker::Ping() {
  const auto now = Clock::now();
  for (const auto& peer : peers_) {
    if (peer->closing) continue;
    // One held back is unread through no fault of its own. One that waits for
    // room for its frame is not heard for that: a staller cannot keep its place.
    if (peer->held) peer->Heard();
    if (now - peer->LastHeard() > options_.pingTimeout) {
      Drop(*peer, peer->IsGreeted() ? "it stopped answering pings" : "it never sent its connect message");
      continue;
    }
    if (peer->IsGreeted()) SendHeader(*peer, FerkHeader::kPing);
  }
}

void QarnBroker::Drop(QarnPeer& peer, const std::string& why) {
  if (peer.closing) return;
  WriteLog(" Client %s (%s) dropped: %s.", peer.Name().c_str(), peer.Address().c_str(), why.c_str());
  peer.closing = true;
}

void QarnBroker::DropStalled() {
  // A client whose unfinished frame gets no byte holds memory (and, for a
  // large frame, its room of the shared allowance) for nothing. While others
  // wait for that room, a client holding some must keep its frame moving:
  // stalled senders then keep a waiting frame back for a fraction of the limit.
  const auto now = Clock::now();
  const auto limit = std::chrono::duration_cast<Clock::duration>(options_.stallLimit);
  const auto pressed = waiting_.empty() ? limit : limit / kStallDivisorWhileWaited;
  nextStallCheck_ = Clock::time_point::max();
  for (const auto& peer : peers_) {
    if (peer->closing || peer->Input().empty() || peer->waitingFor > 0 || peer->held) continue;
    const auto allowed = peer->reserved > 0 ? pressed : limit;
    const auto deadline = peer->LastProgress() + allowed;
    if (now < deadline) {
      nextStallCheck_ = std::min(nextStallCheck_, deadline);
      continue;
    }
    // Bytes of it wait unread (a long turn, or one cut short before it): the
    // broker is behind, not the client.
    int unread = 0;
    if (ioctl(peer->Fd(), FIONREAD, &unread) == 0 && unread > 0) {
      peer->Progressed(now);
      nextStallCheck_ = std::min(nextStallCheck_, now + allowed);
      continue;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(allowed).count();
    Drop(*peer, "its unfinished frame got no byte for " + std::to_string(ms) + " ms" +
                    (allowed < limit ? " while others waited for room" : ""));
  }
}

void QarnBroker::WakeForStallsFrom(Clock::time_point now) {
  // A client read again may have nothing to send: no event would come for it.
  const auto soonest = std::chrono::duration_cast<Clock::duration>(options_.stallLimit) / kStallDivisorWhileWaited;
  nextStallCheck_ = std::min(nextStallCheck_, now + soonest);
}

void QarnBroker::Sweep() {
  std::erase_if(peers_, [this](const auto& peer) {
    if (!peer->closing) return false;
    Release(*peer);
    routes_.RemoveAll(peer.get());
    return true;
  });
}

}  // namespace qarn
