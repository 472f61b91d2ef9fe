#pragma once
#include <memory>

#include "foundation/text/AnsiString.h"
#include "foundation/bus/FerkHeader.h"

namespace UFC {

class MTree;

// A publish: subject, object and a tree. The body is kept encoded; the tree
// is decoded only on GetTree.
class DataMessage : public FerkHeader {
 public:
  // Encodes subject, object and tree into the body at once.
  DataMessage(int id, const AnsiString& subject, const AnsiString& object, const MTree& tree);
  // Takes a received body; raises Exception when subject or object do not parse.
  DataMessage(int id, int sender, std::unique_ptr<MemoryStream> body);
  ~DataMessage() override;

  // Becomes the message of another received body, reusing this one's
  // buffers; raises Exception as the receiving constructor does.
  void Refill(int id, int sender, const unsigned char* body, int size);

  const AnsiString& Subject() const { return subject_; }
  const AnsiString& Object() const { return object_; }
  // Decodes the tree into the given one, as often as asked. Raises Exception
  // on a malformed tree.
  void GetTree(MTree& tree) const;

  void WriteTo(PStream& stream) override { Store(stream); }
  // Writes the complete frame, true size and checksum included, with one write.
  void Store(PStream& stream);

  // A whole data frame into stream (expected empty).
  static void Encode(int id, const AnsiString& subject, const AnsiString& object, const MTree& tree,
                     MemoryStream& stream);
  // Encodes and sends a data frame in one send under the socket's send lock.
  // A frame above kMaxFrameSize raises Exception and sends nothing.
  static void Publish(int id, const AnsiString& subject, const AnsiString& object, const MTree& tree,
                      PSocket& socket);
  // The same with PSocket::PostFrame: may return before the frame has left.
  static void Post(int id, const AnsiString& subject, const AnsiString& object, const MTree& tree,
                   PSocket& socket);

  const MemoryStream& Body() const { return *body_; }

 private:
  AnsiString subject_;
  AnsiString object_;
  std::unique_ptr<MemoryStream> body_;
  int treeOffset_ = 0;
};

}  // namespace UFC
