#pragma once
#include "foundation/text/AnsiString.h"
#include "foundation/tree/MNode.h"
#include "foundation/tree/MTreeEnumerator.h"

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
  // The same for a name held as a C text (null is the empty name; cut at
  // 65535 characters as a string would be), without making a string of it.
  MNode* Find(const char* name) const;
  // Sets the node of that name to the value, in its place, or appends a new
  // one: what Add(new MNode(name, value)) does, without a node in between.
  // A null text is the empty text.
  void PutInt(const char* name, int value);
  void PutDouble(const char* name, double value);
  void PutString(const char* name, const char* text);
  // 1 with the node's value and size when the name is present, else 0. The
  // size of an inline value is at most the bytes it holds (4, or 8 for a
  // double), whatever the sender declared.
  int GetValue(const AnsiString& name, const void*& value, int& size) const;
  // 1 when the name holds a 32-bit integer (type 5); the output is untouched otherwise.
  int GetInt(const AnsiString& name, int& value) const;
  // 1 when the name holds text (type 3).
  int GetString(const AnsiString& name, AnsiString& value) const;
  // The same three for names held as C texts (see Find).
  int GetValue(const char* name, const void*& value, int& size) const;
  int GetInt(const char* name, int& value) const;
  int GetString(const char* name, AnsiString& value) const;
  // Rewinds and returns the insertion-ordered node list.
  MTreeEnumerator& GetEnumerator();
  void Clear();

  // The length of WriteTo's encoding, or -1 when a compressed value makes it
  // known only once compressed.
  int EncodedSize() const;
  // Node count, then each node. Raises Exception when a compressed value
  // cannot be compressed.
  void WriteTo(MemoryStream& stream) const;
  // Adds the decoded nodes to what the tree holds. Raises Exception on
  // malformed or truncated input; the nodes decoded before it stay.
  void ReadFrom(MemoryStream& stream);

 private:
  // Storage of decoded nodes, their names and values: one block per decode,
  // freed with the tree.
  struct Block;

  MNode* FindName(const char* name, int length, uint32_t hash) const;
  static int ValueOf(const MNode* node, const void*& value, int& size);
  static int IntOf(const MNode* node, int& value);
  static int StringOf(const MNode* node, AnsiString& value);
  // Appends a node known to be new under its name.
  void Append(MNode* node);
  void IndexInsert(MNode* node);
  void GrowIndex(int nodes);
  void FreeIndex();
  void DestroyNode(MNode* node) const;
  void DestroyNodesAndBlocks();
  // The node of that name, or a new one with its name appended: its value is
  // the caller's to set.
  MNode* FindOrAppend(const char* name, int type, int size, const void* bytes);
  // Room for a node made by name, from the newest of the tree's put blocks.
  void* PutRoom(size_t bytes);
  bool InBlocks(const MNode* node) const;
  // Decodes count nodes from the bytes at the stream's position into one
  // block; false when a node needs the general path (a compressed value).
  bool ReadBlock(MemoryStream& stream, int32_t count);

  MTreeEnumerator enumerator_;
  // Open addressing over the node pointers, by the name hash each node keeps;
  // a power of two in size, at most half full.
  MNode** index_ = nullptr;
  uint32_t indexMask_ = 0;
  bool indexInBlock_ = false;  // index_ lies in a decode block, freed with it
  Block* blocks_ = nullptr;
  // The free room of the newest put block, and that block's size: nodes set
  // by name (a message object's fields) share a few growing blocks rather
  // than take an allocation each.
  unsigned char* putAt_ = nullptr;
  unsigned char* putEnd_ = nullptr;
  size_t putBlockBytes_ = 0;
};

}  // namespace UFC
