/*
 * Frames a subject, an object and a value tree, in that order, behind a header. An instance keeps
 * the encoded body and decodes the tree only when GetTree asks; the static Encode and Publish
 * build a frame without an instance.
 */
#include "foundation/DataMessage.h"

#include "foundation/Exception.h"
#include "foundation/MTree.h"
#include "foundation/MemoryStream.h"
#include "foundation/NetInt32.h"
#include "foundation/PLockObject.h"
#include "foundation/PSocket.h"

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

void DataMessage::GetTree(MTree& tree) const {
  // Seeking back to the tree each time lets GetTree be called repeatedly, though it moves the
  // body's position.
  body_->Seek(treeOffset_, 0);
  tree.ReadFrom(*body_);
}

void DataMessage::Store(PStream& stream) {
  MemoryStream frame(100);
  WriteHeader(frame);
  frame.Write(body_->Data(), body_->Size());
  PatchHeader(frame.Data(), body_->Size());
  stream.Write(frame.Data(), frame.Size());
}

void DataMessage::Encode(int id, const AnsiString& subject, const AnsiString& object, const MTree& tree,
                         MemoryStream& stream) {
  // The stream must start empty: the header goes at its first byte, and the body length is known
  // only after the writes.
  stream.Skip(kHeaderSize);
  subject.WriteTo(stream);
  object.WriteTo(stream);
  tree.WriteTo(stream);
  unsigned char* frame = stream.Data();
  EncodeInt32(frame, kData);
  EncodeInt32(frame + 4, 0);
  EncodeInt32(frame + 8, id);
  PatchHeader(frame, stream.Size() - kHeaderSize);
}

void DataMessage::Publish(int id, const AnsiString& subject, const AnsiString& object, const MTree& tree,
                          PSocket& socket) {
  MemoryStream frame(80);
  Encode(id, subject, object, tree, frame);
  // The limit counts header and body together, and an oversized frame throws before any byte is
  // sent.
  if (frame.Size() > kMaxFrameSize) {
    AnsiString text;
    text.Format("MTree size too large.(Max:%d This:%d)", kMaxFrameSize, frame.Size());
    throw Exception(SafeStr(text));
  }
  // Held through the whole send, so frames of other Publish calls on this socket cannot mix in.
  PLockObject lock(&socket.SendLock());
  socket.SendAll(frame.Data(), frame.Size());
}

}  // namespace UFC
