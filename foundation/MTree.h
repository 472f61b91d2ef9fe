#pragma once
#include "foundation/AnsiString.h"
#include "foundation/MNode.h"
#include "foundation/MTreeEnumerator.h"
#include "foundation/PHashedList.h"

namespace UFC {

class MemoryStream;

// An ordered set of named, typed values: the payload of every bus data message
// and the storage of every message object. Owns its nodes; a name occurs once.
class MTree : public MNode {
 public:
  MTree();
  ~MTree() override;
  MTree(const MTree&) = delete;
  MTree& operator=(const MTree&) = delete;

  int Count() const { return enumerator_.Count(); }
  // Takes ownership. A node whose name is present overwrites that node in its
  // place and is destroyed; a null node is ignored.
  void Add(MNode* node);
  void AddInt(const AnsiString& name, int value);
  MNode* Find(const AnsiString& name) const;
  // 1 with the node's value and size when the name is present, else 0. The
  // size of an inline value is at most the bytes it holds (4, or 8 for a
  // double), whatever the sender declared.
  int GetValue(const AnsiString& name, const void*& value, int& size) const;
  // 1 when the name holds a 32-bit integer (type 5); the output is untouched otherwise.
  int GetInt(const AnsiString& name, int& value) const;
  // 1 when the name holds text (type 3).
  int GetString(const AnsiString& name, AnsiString& value) const;
  // Rewinds and returns the insertion-ordered node list.
  MTreeEnumerator& GetEnumerator();
  void Clear();

  // Node count, then each node. Raises Exception when a compressed value
  // cannot be compressed.
  void WriteTo(MemoryStream& stream) const;
  // Adds the decoded nodes to what the tree holds. Raises Exception on
  // malformed or truncated input; the nodes decoded before it stay.
  void ReadFrom(MemoryStream& stream);

 private:
  MTreeEnumerator enumerator_;
  PHashedList<AnsiString, MNode*> index_;
};

}  // namespace UFC
