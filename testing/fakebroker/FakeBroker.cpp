/*
 * Plays the broker's side of the connection over a real loopback socket, for one client at a time.
 * Received bytes collect in input_, from which whole frames are cut, so a frame may arrive in
 * pieces or several at once. Accept must succeed before anything can be read or sent, and closing
 * the client also discards its unread bytes. The sending side builds frames as byte vectors and
 * passes them all through SendRaw, so tests can send malformed ones the same way.
 */
#include "testing/fakebroker/FakeBroker.h"

#include "foundation/bus/DataMessage.h"
#include "foundation/bus/FerkHeader.h"
#include "foundation/tree/MTree.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/system/NetInt32.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace fakebroker {

using UFC::FerkHeader;

namespace {

bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int rc;
  do rc = poll(&p, 1, timeoutMs); while (rc < 0 && errno == EINTR);
  // poll also returns 1 for a hang-up or an error, so a closed connection counts as readable and
  // the following recv tells which it was.
  return rc == 1;
}

}  // namespace

FakeBroker::FakeBroker() {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero here, which makes the system choose a free one; getsockname below reads
  // it back. Once listen succeeds, a client can connect before the test calls Accept.
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listenFd_, 8) != 0)
    throw std::runtime_error("fake broker cannot listen");
  socklen_t length = sizeof address;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

FakeBroker::~FakeBroker() {
  CloseClient();
  close(listenFd_);
}

bool FakeBroker::Accept(int timeoutMs) {
  CloseClient();
  if (!WaitReadable(listenFd_, timeoutMs)) return false;
  clientFd_ = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  return clientFd_ >= 0;
}

void FakeBroker::CloseClient() {
  if (clientFd_ >= 0) close(clientFd_);
  clientFd_ = -1;
  // Bytes left from this client must not be taken for the start of the next one's first frame.
  input_.clear();
}

void FakeBroker::ResetClient() {
  if (clientFd_ >= 0) {
    // Lingering switched on with a time of zero makes close send a reset instead of the normal
    // end.
    const linger abort{1, 0};
    setsockopt(clientFd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  CloseClient();
}

// Gathers until input_ holds at least needed bytes, all within one deadline. It may read more than
// asked for, and on failure what has arrived stays in input_ for a later call.
bool FakeBroker::Fill(size_t needed, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (input_.size() < needed) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (clientFd_ < 0 || left.count() <= 0 || !WaitReadable(clientFd_, static_cast<int>(left.count()))) return false;
    unsigned char chunk[65536];
    const ssize_t n = recv(clientFd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    input_.insert(input_.end(), chunk, chunk + n);
  }
  return true;
}

// The header is decoded in place and removed only together with its body, so a time-out in
// mid-frame leaves the stream in step and the next call starts at the same header. The header and
// the body each get the full timeoutMs. The checksum is handed over unchecked, for the test to
// judge.
bool FakeBroker::ReadFrame(RawFrame* frame, int timeoutMs) {
  if (!Fill(FerkHeader::kHeaderSize, timeoutMs)) return false;
  RawFrame out;
  out.act = UFC::DecodeInt32(input_.data());
  out.sender = UFC::DecodeInt32(input_.data() + 4);
  out.id = UFC::DecodeInt32(input_.data() + 8);
  const int size = UFC::DecodeInt32(input_.data() + 12);
  out.checksum = UFC::DecodeInt32(input_.data() + 16);
  if (size < 0) return false;
  // A size of 10 means waiting for the header plus 10 bytes; anything beyond that belongs to the
  // next frame and stays buffered.
  const size_t whole = FerkHeader::kHeaderSize + static_cast<size_t>(size);
  if (!Fill(whole, timeoutMs)) return false;
  out.body.assign(input_.begin() + FerkHeader::kHeaderSize, input_.begin() + static_cast<std::ptrdiff_t>(whole));
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(whole));
  if (frame != nullptr) *frame = std::move(out);
  return true;
}

bool FakeBroker::ExpectAct(int act, RawFrame* frame, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  RawFrame got;
  while (true) {
    // Each read gets only the time that remains, so a stream of other frames cannot extend the
    // wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadFrame(&got, static_cast<int>(left.count()))) return false;
    if (got.act == act) {
      if (frame != nullptr) *frame = std::move(got);
      return true;
    }
  }
}

bool FakeBroker::Handshake(int timeoutMs) {
  // Accepting and waiting for the connect message each have their own timeoutMs.
  if (!Accept(timeoutMs) || !ExpectAct(FerkHeader::kConnect, nullptr, timeoutMs)) return false;
  SendHeader(FerkHeader::kConnectAck);
  return true;
}

bool FakeBroker::WaitClientClosed(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (clientFd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !WaitReadable(clientFd_, static_cast<int>(left.count()))) return false;
    unsigned char chunk[4096];
    const ssize_t n = recv(clientFd_, chunk, sizeof chunk, 0);
    // An orderly end gives 0 and a reset gives -1; both count as closed.
    if (n <= 0) return true;
    // Data sent before the close is kept, so ReadFrame can still return those frames afterwards.
    input_.insert(input_.end(), chunk, chunk + n);
  }
  return true;
}

bool FakeBroker::ExpectSilence(int timeoutMs) {
  // Bytes already buffered came from the client earlier, so they break the silence too. A client
  // that closes also fails the check, since its socket becomes readable.
  if (!input_.empty()) return false;
  if (clientFd_ < 0) return false;
  return !WaitReadable(clientFd_, timeoutMs);
}

void FakeBroker::SendRaw(const std::vector<unsigned char>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size() && clientFd_ >= 0) {
    // send may take only part of the bytes, so the loop goes on from sent. MSG_NOSIGNAL turns a
    // write to a closed connection into an error instead of a SIGPIPE that would end the test
    // program.
    const ssize_t n = send(clientFd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the client went; the test sees it elsewhere
    sent += static_cast<size_t>(n);
  }
}

// Writes the five fields at the offsets ReadFrame decodes. Size and checksum go in as given, so a
// test can pass a size of -5 or a wrong sum.
std::vector<unsigned char> FakeBroker::HeaderBytes(int act, int sender, int id, int size, int checksum) {
  std::vector<unsigned char> bytes(FerkHeader::kHeaderSize);
  UFC::EncodeInt32(bytes.data(), act);
  UFC::EncodeInt32(bytes.data() + 4, sender);
  UFC::EncodeInt32(bytes.data() + 8, id);
  UFC::EncodeInt32(bytes.data() + 12, size);
  UFC::EncodeInt32(bytes.data() + 16, checksum);
  return bytes;
}

// With no body the checksum is act plus id: an id of 3 gives act + 3, whatever the sender.
void FakeBroker::SendHeader(int act, int sender, int id) { SendRaw(HeaderBytes(act, sender, id, 0, act + id)); }

void FakeBroker::SendBadChecksum(int act) { SendRaw(HeaderBytes(act, 0, 0, 0, act + 1)); }

std::vector<unsigned char> FakeBroker::DataBytes(const UFC::AnsiString& subject, const UFC::AnsiString& object,
                                                 const UFC::MTree& tree, int sender) {
  UFC::MemoryStream stream(128);
  UFC::DataMessage::Encode(0, subject, object, tree, stream);
  std::vector<unsigned char> bytes(stream.Data(), stream.Data() + stream.Size());
  // Encode is not given the sender, so it is written over bytes 4 to 7 of the finished frame.
  UFC::EncodeInt32(bytes.data() + 4, sender);  // the sender is not in the checksum
  return bytes;
}

void FakeBroker::SendData(const UFC::AnsiString& subject, const UFC::AnsiString& object, const UFC::MTree& tree,
                          int sender) {
  SendRaw(DataBytes(subject, object, tree, sender));
}

void FakeBroker::SendMessage(FerkHeader& message) {
  UFC::MemoryStream stream(64);
  message.WriteTo(stream);
  // The length is known only after WriteTo, so the header is completed last, with the size of the
  // body alone.
  FerkHeader::PatchHeader(stream.Data(), stream.Size() - FerkHeader::kHeaderSize);
  SendRaw({stream.Data(), stream.Data() + stream.Size()});
}

}  // namespace fakebroker
