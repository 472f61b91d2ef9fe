/*
 * Encodes published data into complete frames, and holds received data as an encoded body of which
 * only the two names are parsed. The constructors and Refill leave treeOffset_ just past the
 * names, which is where GetTree starts decoding. Publish and Post need no message object: both go
 * through EncodeCapped and Encode into a local frame and differ only in the socket call.
 */
#include "foundation/bus/DataMessage.h"

#include "foundation/io/Exception.h"
#include "foundation/tree/MTree.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/system/NetInt32.h"
#include "foundation/threads/PLockObject.h"
#include "foundation/net/PSocket.h"

#include <cstring>

namespace UFC {

DataMessage::DataMessage(int id, const AnsiString& subject, const AnsiString& object, const MTree& tree)
    : FerkHeader(kData, id, 0), subject_(subject), object_(object), body_(std::make_unique<MemoryStream>(128)) {
  subject_.WriteTo(*body_);
  object_.WriteTo(*body_);
  treeOffset_ = body_->Position();
  tree.WriteTo(*body_);
}

DataMessage::DataMessage(int id, int sender, std::unique_ptr<MemoryStream> body)
    : FerkHeader(kData, id, sender), body_(std::move(body)) {
  body_->Seek(0, 0);
  subject_.ReadFrom(*body_);
  object_.ReadFrom(*body_);
  treeOffset_ = body_->Position();
}

DataMessage::~DataMessage() = default;

namespace {

// Reads a name as AnsiString::ReadFrom does, but keeps the one held when the
// wire carries the same text: a stream of one subject allocates nothing.
void ReadName(MemoryStream& body, AnsiString& name) {
  const int at = body.Position();
  const int left = body.Size() - at;
  if (left >= 4 && name.Length() > 0) {
    const unsigned char* p = body.Data() + at;
    const uint32_t wireLength = static_cast<uint32_t>(DecodeInt32(p));
    // The wire length counts the terminator: for a held "abc" it must be 4, three bytes are
    // compared and the cursor moves on by 8. As an unsigned value a negative length is huge and
    // fails the test against the bytes left. Whatever does not match goes to the full ReadFrom.
    if (wireLength == static_cast<uint32_t>(name.Length()) + 1 && wireLength <= static_cast<uint32_t>(left - 4) &&
        std::memcmp(p + 4, name.c_str(), wireLength - 1) == 0) {
      body.Seek(at + 4 + static_cast<int>(wireLength), 0);
      return;
    }
  }
  name.ReadFrom(body);
}

}  // namespace

void DataMessage::Refill(int id, int sender, const unsigned char* body, int size) {
  id_ = id;
  sender_ = sender;
  // The body is replaced before the names are parsed, so after an exception this object holds a
  // mix of two messages and is fit only for another Refill.
  body_->Assign(body, size);
  ReadName(*body_, subject_);
  ReadName(*body_, object_);
  treeOffset_ = body_->Position();
}

void DataMessage::GetTree(MTree& tree) const {
  body_->Seek(treeOffset_, 0);
  tree.ReadFrom(*body_);
}

void DataMessage::Store(PStream& stream) {
  MemoryStream frame(100);
  WriteHeader(frame);
  frame.Write(body_->Data(), body_->Size());
  // WriteHeader put size 0 in the frame, so size and checksum are corrected before the single
  // write.
  PatchHeader(frame.Data(), body_->Size());
  stream.Write(frame.Data(), frame.Size());
}

namespace {

// Must equal what PutName writes, since Encode makes room by it: 4 for an empty name, 4 + 2 + 1 =
// 7 for "ab".
int NameSize(const AnsiString& name) { return name.IsEmpty() ? 4 : 4 + name.Length() + 1; }

// A name as AnsiString::WriteTo writes it: its length with the terminator, the text and the terminator.
unsigned char* PutName(unsigned char* p, const AnsiString& name) {
  if (name.IsEmpty()) {
    StoreWire32(p, 0);
    return p + 4;
  }
  StoreWire32(p, static_cast<uint32_t>(name.Length() + 1));
  std::memcpy(p + 4, name.c_str(), static_cast<size_t>(name.Length()) + 1);
  return p + 4 + name.Length() + 1;
}

}  // namespace

void DataMessage::Encode(int id, const AnsiString& subject, const AnsiString& object, const MTree& tree,
                         MemoryStream& stream) {
  // With subject "ab" and an empty object this is 7 + 4 = 11, so the tree begins at byte 31, after
  // the 20-byte header.
  const int names = NameSize(subject) + NameSize(object);
  stream.Reserve(kHeaderSize + names);
  stream.Skip(kHeaderSize + names);
  PutName(PutName(stream.Data() + kHeaderSize, subject), object);
  tree.WriteTo(stream);
  // Fetched again because writing the tree may have moved the buffer. Act and id are stored before
  // PatchHeader, which reads them back for the checksum.
  unsigned char* frame = stream.Data();
  StoreWire32(frame, static_cast<uint32_t>(kData));
  StoreWire32(frame + 4, 0);
  StoreWire32(frame + 8, static_cast<uint32_t>(id));
  PatchHeader(frame, stream.Size() - kHeaderSize);
}

namespace {

// Encodes a whole data frame into the empty frame, refusing one above the
// size cap before it is encoded where the tree's size is known beforehand.
void EncodeCapped(int id, const AnsiString& subject, const AnsiString& object, const MTree& tree,
                  MemoryStream& frame) {
  const int treeSize = tree.EncodedSize();
  // A negative tree size means it is not known beforehand, and the cap is then tested only after
  // encoding. The sum is 64-bit so that a tree size near the int limit cannot overflow it.
  const int64_t known = treeSize < 0 ? -1
                                     : static_cast<int64_t>(FerkHeader::kHeaderSize) + NameSize(subject) +
                                           NameSize(object) + treeSize;
  const auto tooLarge = [](int64_t size) {
    AnsiString text;
    text.Format("MTree size too large.(Max:%d This:%d)", FerkHeader::kMaxFrameSize, static_cast<int>(size));
    return Exception(SafeStr(text));
  };
  if (known > FerkHeader::kMaxFrameSize) throw tooLarge(known);
  if (known > 0) frame.Reserve(static_cast<int>(known));  // the frame is one allocation at most
  DataMessage::Encode(id, subject, object, tree, frame);
  if (frame.Size() > FerkHeader::kMaxFrameSize) throw tooLarge(frame.Size());
}

}  // namespace

void DataMessage::Publish(int id, const AnsiString& subject, const AnsiString& object, const MTree& tree,
                          PSocket& socket) {
  MemoryStream frame;  // allocated once, at the frame's size, by EncodeCapped
  EncodeCapped(id, subject, object, tree, frame);
  socket.SendFrame(frame.Data(), frame.Size());
}

void DataMessage::Post(int id, const AnsiString& subject, const AnsiString& object, const MTree& tree,
                       PSocket& socket) {
  MemoryStream frame;
  EncodeCapped(id, subject, object, tree, frame);
  socket.PostFrame(frame.Data(), frame.Size());
}

}  // namespace UFC
