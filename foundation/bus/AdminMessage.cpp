/*
 * Keeps the object name and the tree encoded in one body buffer, whether built locally or
 * received, and decodes the tree only in GetTree, which seeks to the offset noted right after the
 * name.
 */
#include "foundation/bus/AdminMessage.h"

#include "foundation/tree/MTree.h"
#include "foundation/io/MemoryStream.h"

namespace UFC {

AdminMessage::AdminMessage(int id, const AnsiString& object, const MTree& tree)
    : FerkHeader(kAdmin, id, 0), object_(object), body_(std::make_unique<MemoryStream>(128)) {
  object_.WriteTo(*body_);
  treeOffset_ = body_->Position();
  tree.WriteTo(*body_);
}

AdminMessage::AdminMessage(int id, int sender, std::unique_ptr<MemoryStream> body)
    : FerkHeader(kAdmin, id, sender), body_(std::move(body)) {
  body_->Seek(0, 0);
  object_.ReadFrom(*body_);
  treeOffset_ = body_->Position();
}

AdminMessage::~AdminMessage() = default;

void AdminMessage::GetTree(MTree& tree) const {
  body_->Seek(treeOffset_, 0);
  tree.ReadFrom(*body_);
}

void AdminMessage::WriteTo(PStream& stream) {
  // The header goes out with size 0 here; Send patches in the real one.
  WriteHeader(stream);
  stream.Write(body_->Data(), body_->Size());
}

}  // namespace UFC
