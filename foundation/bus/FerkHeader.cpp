/*
 * Turns messages into bus frames and received bytes back into messages. Outgoing, Send has the
 * virtual WriteTo put a header with size 0 and the body into a buffer, and PatchHeader fills in
 * size and checksum before the socket gets it. Incoming, Receive reads from a socket, Slice from
 * bytes in memory and Load from a stream; each tests the checksum before it uses the size, then
 * picks CreateEmpty or Create by whether there is a body. Slice may refill a spare message
 * instead.
 */
#include "foundation/bus/FerkHeader.h"

#include <algorithm>

#include "foundation/bus/AdminMessage.h"
#include "foundation/bus/ConnectMessage.h"
#include "foundation/bus/DataMessage.h"
#include "foundation/io/Exception.h"
#include "foundation/log/Log.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/system/NetInt32.h"
#include "foundation/threads/PLockObject.h"
#include "foundation/net/PSocket.h"
#include "foundation/bus/QarnConnectMessage.h"
#include "foundation/bus/RegistMessage.h"
#include "foundation/io/SocketException.h"
#include "foundation/bus/UnregistMessage.h"

namespace UFC {

namespace {

// A body grows as its bytes arrive, so a size field alone allocates little.
constexpr int kBodyChunk = 64 * 1024;

struct Header {
  int32_t act, sender, id, size, checksum;
};

Header DecodeHeader(const unsigned char* b) {
  const auto at = [b](int offset) { return static_cast<int32_t>(LoadWire32(b + offset)); };
  return Header{at(0), at(4), at(8), at(12), at(16)};
}

// act + size + id in unsigned arithmetic, which wraps.
int32_t Checksum(int32_t act, int32_t size, int32_t id) {
  // Act 64, size 10 and id 5 give 79. The sender is not part of the sum, so it can change without
  // a new checksum.
  return static_cast<int32_t>(static_cast<uint32_t>(act) + static_cast<uint32_t>(size) + static_cast<uint32_t>(id));
}

bool ChecksumOk(const Header& h) {
  if (Checksum(h.act, h.size, h.id) == h.checksum) return true;
  WriteLog("########### Checksum Error!!! Act:%d Size:%d ID:%d CS:%d ##########", h.act, h.size, h.id, h.checksum);
  return false;
}

}  // namespace

FerkHeader::FerkHeader(int act, int id, int sender) : act_(act), sender_(sender), id_(id) {}

FerkHeader::~FerkHeader() = default;

void FerkHeader::WriteHeader(PStream& stream) const {
  unsigned char b[kHeaderSize];
  EncodeInt32(b, act_);
  EncodeInt32(b + 4, sender_);
  EncodeInt32(b + 8, id_);
  EncodeInt32(b + 12, 0);
  // Already right for a frame without a body. For act 64 and id 5 it is 69, which PatchHeader
  // turns into 79 once a 10-byte body is known.
  EncodeInt32(b + 16, Checksum(act_, 0, id_));
  stream.Write(b, kHeaderSize);
}

void FerkHeader::WriteTo(PStream& stream) { WriteHeader(stream); }

void FerkHeader::PatchHeader(unsigned char* frame, int bodySize) {
  StoreWire32(frame + 12, static_cast<uint32_t>(bodySize));
  // Act and id are read back from the frame, so both must be in place before the call.
  StoreWire32(frame + 16, LoadWire32(frame) + static_cast<uint32_t>(bodySize) + LoadWire32(frame + 8));
}

void FerkHeader::Send(PSocket& socket) {
  MemoryStream frame(kHeaderSize);
  WriteTo(frame);
  const int body = frame.Size() - kHeaderSize;
  PatchHeader(frame.Data(), body);
  // In order with the frames still gathering for the socket.
  socket.SendFrame(frame.Data(), frame.Size());
}

FerkHeader* FerkHeader::Receive(PSocket& socket) {
  // Held until the body is in, so that another Receive cannot take bytes from the middle of this
  // frame.
  PLockObject lock(&socket.ReceiveLock());
  unsigned char b[kHeaderSize];
  socket.ReceiveAll(b, kHeaderSize);
  const Header h = DecodeHeader(b);
  // Only the 20 header bytes are used up: with a bad checksum the size field cannot tell where the
  // frame ends.
  if (!ChecksumOk(h)) return nullptr;
  if (h.size == 0) return CreateEmpty(h.act, h.id, h.sender);
  if (h.size < 0 || h.size > kMaxReceivedBody) {
    AnsiString text;
    text.Format("Frame body size %d out of range Act:%d", h.size, h.act);
    throw SocketException(SafeStr(text));
  }
  auto body = std::make_unique<MemoryStream>(std::min(h.size, kBodyChunk));
  unsigned char chunk[4096];
  for (int left = h.size; left > 0;) {
    const int n = std::min(left, static_cast<int>(sizeof chunk));
    socket.ReceiveAll(chunk, n);
    body->Write(chunk, n);
    left -= n;
  }
  body->Seek(0, 0);
  return Create(h.act, h.id, h.sender, std::move(body));
}

int FerkHeader::PendingFrameSize(const unsigned char* data, int available) {
  if (available < kHeaderSize) return 0;
  const Header h = DecodeHeader(data);
  // A bad header gives 0 without a log line or an exception; Slice is the one that reports it.
  if (Checksum(h.act, h.size, h.id) != h.checksum || h.size < 0 || h.size > kMaxReceivedBody) return 0;
  return kHeaderSize + h.size;
}

int FerkHeader::Slice(const unsigned char* data, int available, FerkHeader*& frame) {
  DataMessage* none = nullptr;
  return Slice(data, available, frame, none);
}

int FerkHeader::Slice(const unsigned char* data, int available, FerkHeader*& frame, DataMessage*& spare) {
  frame = nullptr;
  if (available < kHeaderSize) return 0;
  const Header h = DecodeHeader(data);
  if (!ChecksumOk(h)) return kHeaderSize;  // the next header is read right after this one
  // Tested before the wait for more bytes below; otherwise a size beyond the limit would keep
  // answering 0 instead of raising.
  if (h.size < 0 || h.size > kMaxReceivedBody) {
    AnsiString text;
    text.Format("Frame body size %d out of range Act:%d", h.size, h.act);
    throw SocketException(SafeStr(text));
  }
  if (h.size > available - kHeaderSize) return 0;
  if (h.size == 0) {
    frame = CreateEmpty(h.act, h.id, h.sender);
  } else if (h.act == kData && spare != nullptr) {
    // A failed refill leaves spare with the caller for another frame, and frame stays null. The
    // bytes still count as taken, so slicing goes on at the next header.
    try {
      spare->Refill(h.id, h.sender, data + kHeaderSize, h.size);
      frame = spare;
      spare = nullptr;
    } catch (const Exception& e) {
      WriteLog("########### Received bad data Ack:%d Size:%d Sender:%d: %s ##########", h.act, h.size, h.sender,
               e.what());
    }
  } else {
    frame = Create(h.act, h.id, h.sender, std::make_unique<MemoryStream>(data + kHeaderSize, h.size));
  }
  return kHeaderSize + h.size;
}

FerkHeader* FerkHeader::Load(PStream& stream) {
  unsigned char b[kHeaderSize];
  if (stream.Read(b, kHeaderSize) != kHeaderSize) return nullptr;
  const Header h = DecodeHeader(b);
  if (!ChecksumOk(h)) return nullptr;
  if (h.size == 0) return CreateEmpty(h.act, h.id, h.sender);
  // Tested before the buffer is made, so a damaged size field cannot ask for more memory than
  // there is data left.
  if (h.size < 0 || h.size > stream.Size() - stream.Position()) return nullptr;
  auto body = std::make_unique<MemoryStream>(h.size, h.size);
  if (stream.Read(body->Data(), h.size) != h.size) return nullptr;
  return Create(h.act, h.id, h.sender, std::move(body));
}

FerkHeader* FerkHeader::CreateEmpty(int act, int id, int sender) {
  switch (act) {
    case kHeader:
    case kConnectAck:
    case kDisconnect:
    case kReserved73:
    case kReserved74:
    case kPing:
    case kPingAnswer:
      return new FerkHeader(act, id, sender);
    case kQarnConnect: {
      auto* m = new QarnConnectMessage(id, AnsiString());
      // The constructor used here takes no sender, so it is set afterwards.
      m->sender_ = sender;
      return m;
    }
    // An act that needs a body, such as kData, also ends up here when its size is 0.
    default:
      WriteLog("########### Received unknown header Ack:%d Sender:%d ##########", act, sender);
      return nullptr;
  }
}

FerkHeader* FerkHeader::Create(int act, int id, int sender, std::unique_ptr<MemoryStream> body) {
  // Read now because body is null once it has been moved into a message, and the catch below still
  // logs the size.
  const int size = body->Size();
  body->Seek(0, 0);
  try {
    switch (act) {
      case kAdmin:
        return new AdminMessage(id, sender, std::move(body));
      case kRegist:
        // This message only borrows the body, which is freed when Create returns.
        return new RegistMessage(id, sender, *body);
      case kUnregist:
        return new UnregistMessage(id, sender, *body);
      case kData:
        return new DataMessage(id, sender, std::move(body));
      case kQarnConnect:
        return new QarnConnectMessage(id, sender, *body);
      case kConnect:
        return new ConnectMessage(id, sender, *body);
      default:
        WriteLog("########### Received unknown data Ack:%d Size:%d Sender:%d ##########", act, size, sender);
        return nullptr;
    }
  } catch (const Exception& e) {
    // The whole body has been read, so the connection stays in step.
    WriteLog("########### Received bad data Ack:%d Size:%d Sender:%d: %s ##########", act, size, sender, e.what());
    return nullptr;
  }
}

}  // namespace UFC
