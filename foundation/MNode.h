#pragma once
#include <cstdint>

#include "foundation/AnsiString.h"

namespace UFC {

class MemoryStream;

// One named, typed value of a value tree. Text and byte values live in a
// buffer the node owns; every other type is held inline.
class MNode {
 public:
  // Type codes.
  enum : int {
    kTree = 2,
    kString = 3,
    kInt32 = 5,
    kInt32b = 6,
    kInt16a = 11,
    kInt16b = 12,
    kInt32c = 13,
    kInt32d = 14,
    kInt32e = 15,
    kDouble = 16,
    kBytes = 17,
    kCompressed = 18,
  };

  MNode(const AnsiString& name, int value);
  MNode(const AnsiString& name, double value);
  MNode(const AnsiString& name, const char* text);
  // Copies the value from the pointer as the type says (size bytes for the
  // buffer types; 4, 2 or 8 bytes for inline ones; nothing for unknown codes).
  MNode(const AnsiString& name, int type, int size, const void* value);
  // Decodes one node (ReadFrom).
  explicit MNode(MemoryStream& stream);
  MNode(const MNode& other);
  virtual ~MNode();
  MNode& operator=(const MNode& other);

  AnsiString Name() const { return name_; }
  int Type() const { return type_; }
  int Size() const { return size_; }
  // The buffer for types 3, 17 and 18, the inline slot otherwise. A text
  // buffer always ends in a NUL, even when a peer sent none.
  const void* Value() const;
  void* Value();

  // The node's encoding; a type-18 value is compressed on the way out.
  // Raises Exception when zlib cannot compress it.
  void WriteTo(MemoryStream& stream) const;
  // Replaces this node with one decoded from the stream. Raises Exception on
  // malformed or truncated input; the node is then left as it was.
  void ReadFrom(MemoryStream& stream);

  static bool HasBuffer(int type) { return type == kString || type == kBytes || type == kCompressed; }

 protected:
  friend class MTree;  // indexes nodes by name without copying it

  // The node part of a tree: name "MTree", type 2, no value.
  MNode();

 private:
  void FreeValue();
  void CopyFrom(const MNode& other);
  void SetBuffer(const void* bytes, int size);

  AnsiString name_;
  int32_t type_ = kTree;
  int32_t size_ = 0;
  // One spare byte past size_ holds a NUL, so a text is always terminated.
  unsigned char* buffer_ = nullptr;
  union {
    int32_t i32;
    double f64;
    unsigned char raw[8];
  } inline_{};
};

}  // namespace UFC
