#pragma once
#include <memory>

#include "foundation/text/AnsiString.h"
#include "foundation/bus/FerkHeader.h"

namespace UFC {

class MTree;

// A publish to the bus's own subject "QARN": object and tree.
class AdminMessage : public FerkHeader {
 public:
  AdminMessage(int id, const AnsiString& object, const MTree& tree);
  AdminMessage(int id, int sender, std::unique_ptr<MemoryStream> body);
  ~AdminMessage() override;

  const AnsiString& Object() const { return object_; }
  void GetTree(MTree& tree) const;
  void WriteTo(PStream& stream) override;

 private:
  AnsiString object_;
  std::unique_ptr<MemoryStream> body_;
  int treeOffset_ = 0;
};

}  // namespace UFC
