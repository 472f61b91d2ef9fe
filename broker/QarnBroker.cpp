#include "broker/QarnBroker.h"

#include "foundation/AdminMessage.h"
#include "foundation/ConnectMessage.h"
#include "foundation/DataMessage.h"
#include "foundation/Exception.h"
#include "foundation/FerkHeader.h"
#include "foundation/Log.h"
#include "foundation/MTree.h"
#include "foundation/MemoryStream.h"
#include "foundation/NetInt32.h"
#include "foundation/RegistMessage.h"
#include "foundation/UnregistMessage.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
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

}  // namespace

QarnBroker::QarnBroker(QarnOptions options) : options_(std::move(options)) {}

QarnBroker::~QarnBroker() {
  peers_.clear();
  if (listenFd_ >= 0) close(listenFd_);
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
    WriteLog(" Qarn cannot listen on [%s]: not an IPv4 address.", options_.host.c_str());
    return ListenResult::kFailed;
  }
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return errno == EADDRINUSE ? ListenResult::kPortTaken : ListenResult::kFailed;
  if (listen(listenFd_, 128) != 0) return ListenResult::kFailed;
  socklen_t length = sizeof address;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  if (!options_.portFile.empty()) {
    // Written whole under another name first, so a reader never sees half a number.
    const std::string temp = options_.portFile + ".tmp";
    { std::ofstream(temp) << port_ << "\n"; }
    std::rename(temp.c_str(), options_.portFile.c_str());
  }
  WriteLog(" Qarn listening on %s:%d", options_.host.c_str(), port_);
  return ListenResult::kListening;
}

int QarnBroker::Run(volatile std::sig_atomic_t* stop) {
  nextPing_ = Clock::now() + options_.pingInterval;
  std::vector<pollfd> fds;
  while (*stop == 0) {
    fds.clear();
    fds.push_back({listenFd_, POLLIN, 0});
    for (const auto& peer : peers_)
      fds.push_back({peer->Fd(), static_cast<short>(POLLIN | (peer->HasBacklog() ? POLLOUT : 0)), 0});
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextPing_ - Clock::now());
    const int timeout = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(wait.count(), 1000)));
    const int ready = poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) {
      WriteLog(" Qarn poll failed, errno %d", errno);
      return 1;
    }
    if (ready > 0) {
      // peers_ may grow while we go; fds holds the ones polled, in the same order.
      const size_t polled = fds.size() - 1;
      for (size_t i = 0; i < polled; ++i) {
        QarnPeer& peer = *peers_[i];
        const short events = fds[i + 1].revents;
        if (peer.closing || events == 0) continue;
        if (events & (POLLIN | POLLHUP | POLLERR)) ReadFrom(peer);
      }
      if (fds[0].revents & POLLIN) Accept();
    }
    if (Clock::now() >= nextPing_) {
      Ping();
      nextPing_ = Clock::now() + options_.pingInterval;
    }
    FinishTurn();
  }
  WriteLog(" Qarn stopped.");
  return 0;
}

void QarnBroker::FinishTurn() {
  for (const auto& peer : peers_)
    if (!peer->closing && peer->HasBacklog() && !peer->Flush()) Drop(*peer, "its socket failed");
  Sweep();
}

QarnPeer& QarnBroker::AddPeer(int fd, uint32_t ip, std::string address) {
  peers_.push_back(std::make_unique<QarnPeer>(fd, ip, std::move(address)));
  return *peers_.back();
}

void QarnBroker::Accept() {
  while (true) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    const std::string where = std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
    AddPeer(fd, ntohl(address.sin_addr.s_addr), where);
  }
}

void QarnBroker::ReadFrom(QarnPeer& peer) {
  const bool open = peer.ReadAvailable();
  HandleInput(peer);
  if (!open && !peer.closing) Drop(peer, "it closed the connection");
}

void QarnBroker::HandleInput(QarnPeer& peer) {
  std::vector<unsigned char>& input = peer.Input();
  size_t offset = 0;
  while (!peer.closing && input.size() - offset >= static_cast<size_t>(FerkHeader::kHeaderSize)) {
    const unsigned char* header = input.data() + offset;
    const int act = UFC::DecodeInt32(header);
    const int sender = UFC::DecodeInt32(header + 4);
    const int id = UFC::DecodeInt32(header + 8);
    const int size = UFC::DecodeInt32(header + 12);
    const int checksum = UFC::DecodeInt32(header + 16);
    const uint32_t expected = static_cast<uint32_t>(act) + static_cast<uint32_t>(size) + static_cast<uint32_t>(id);
    if (expected != static_cast<uint32_t>(checksum)) {
      Drop(peer, "it sent a frame with a bad checksum");
      break;
    }
    if (size < 0 || size > FerkHeader::kMaxReceivedBody) {
      Drop(peer, "it sent a frame of impossible size");
      break;
    }
    const size_t whole = static_cast<size_t>(FerkHeader::kHeaderSize) + static_cast<size_t>(size);
    if (input.size() - offset < whole) break;
    peer.Heard();
    try {
      HandleFrame(peer, act, sender, id, header, static_cast<int>(whole));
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
    peer.Greet(SafeStr(static_cast<UFC::ConnectMessage*>(message.get())->Name()));
    WriteLog(" Client %s connected from %s", peer.Name().c_str(), peer.Address().c_str());
    SendHeader(peer, FerkHeader::kConnectAck);
    return;
  }
  switch (act) {
    case FerkHeader::kRegist: {
      auto* regist = static_cast<UFC::RegistMessage*>(message.get());
      for (int i = 0; i < regist->Count(); ++i) peer.Register(regist->Item(i).first, regist->Item(i).second);
      break;
    }
    case FerkHeader::kUnregist: {
      auto* unregist = static_cast<UFC::UnregistMessage*>(message.get());
      peer.Unregister(unregist->Subject(), unregist->Object());
      break;
    }
    case FerkHeader::kData: {
      auto* data = static_cast<UFC::DataMessage*>(message.get());
      Route(peer, data->Subject(), data->Object(), std::vector<unsigned char>(frame, frame + size));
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
      Route(peer, kQarnSubject, admin->Object(),
            std::vector<unsigned char>(stream.Data(), stream.Data() + stream.Size()));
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

void QarnBroker::Route(QarnPeer& from, const AnsiString& subject, const AnsiString& object,
                       std::vector<unsigned char> frame) {
  UFC::EncodeInt32(frame.data() + 4, static_cast<int32_t>(from.Ip()));  // not part of the checksum
  Frame shared;
  for (const auto& peer : peers_) {
    if (peer.get() == &from || peer->closing || !peer->IsGreeted() || !peer->Wants(subject, object)) continue;
    if (!shared) shared = std::make_shared<const std::vector<unsigned char>>(std::move(frame));
    SendTo(*peer, shared);
  }
}

void QarnBroker::SendTo(QarnPeer& peer, const Frame& frame) {
  if (!peer.Queue(frame, options_.maxBacklog)) {
    WriteLog(" Client %s (%s) has %zu bytes waiting, above the bound of %zu; disconnected.", peer.Name().c_str(),
             peer.Address().c_str(), peer.Backlog(), options_.maxBacklog);
    peer.closing = true;
    return;
  }
  // Written at the end of the loop's turn, with whatever else is queued by then.
}

void QarnBroker::SendHeader(QarnPeer& peer, int act) {
  FerkHeader header(act, 0, 0);
  SendTo(peer, std::make_shared<const std::vector<unsigned char>>(Encode(header)));
}

void QarnBroker::Ping() {
  const auto now = Clock::now();
  for (const auto& peer : peers_) {
    if (peer->closing) continue;
    if (now - peer->LastHeard() > options_.pingTimeout) {
      Drop(*peer, peer->IsGreeted() ? "it stopped answering pings" : "it never sent its connect message");
      continue;
    }
    if (peer->IsGreeted()) SendHeader(*peer, FerkHeader::kPing);
  }
}

void QarnBroker::Drop(QarnPeer& peer, const char* why) {
  if (peer.closing) return;
  WriteLog(" Client %s (%s) dropped: %s.", peer.Name().c_str(), peer.Address().c_str(), why);
  peer.closing = true;
}

void QarnBroker::Sweep() {
  std::erase_if(peers_, [](const auto& peer) { return peer->closing; });
}

}  // namespace qarn
