#pragma once
#include <cstdint>
#include <cstring>

#include "foundation/text/AnsiString.h"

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
  explicit MNode(MemoryStream& stream, int64_t* inflateBudget = nullptr);
  MNode(const MNode& other);
  virtual ~MNode();
  MNode& operator=(const MNode& other);

  AnsiString Name() const;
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
  // inflateBudget, when given, is what compressed values may still inflate
  // to; a value beyond it is refused before anything is allocated.
  void ReadFrom(MemoryStream& stream, int64_t* inflateBudget = nullptr);

  static bool HasBuffer(int type) { return type == kString || type == kBytes || type == kCompressed; }

 protected:
  friend class MTree;  // indexes nodes by name, and places decoded nodes in its own storage

  // The node part of a tree: name "MTree", type 2, no value.
  MNode();

 private:
  // Which of the name and the value buffer this node allocated itself; a
  // node decoded by a tree, or made by it for a value set by name, lies in
  // the tree's storage with both instead.
  enum : uint8_t { kOwnsName = 1, kOwnsBuffer = 2, kInBlock = 4 };
  // A decoded node over bytes the tree keeps alive for its whole life.
  MNode(const char* name, int nameLength, uint32_t nameHash, int type, int size, unsigned char* buffer)
      : name_(nameLength > 0 ? name : nullptr),
        nameLength_(static_cast<uint16_t>(nameLength)),
        type_(type),
        size_(size),
        nameHash_(nameHash),
        buffer_(buffer) {}

  // The tree index's hash: spreads short numeric names, which the string
  // hash of AnsiString lets collide.
  static uint32_t NameHash(const char* name, int length) {
    // Eight bytes at a time: names are short, and a byte-wise hash would
    // cost more than the rest of a node's decoding.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(length);
    for (; length >= 8; name += 8, length -= 8) {
      uint64_t word;
      std::memcpy(&word, name, 8);
      h = (h ^ word) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    if (length >= 4) {  // two loads that may overlap, no byte-wise copy
      uint32_t low, high;
      std::memcpy(&low, name, 4);
      std::memcpy(&high, name + length - 4, 4);
      h = (h ^ (low | static_cast<uint64_t>(high) << 32)) * 0xFF51AFD7ED558CCDull;
    } else if (length > 0) {
      const auto byte = [&](int i) { return static_cast<uint64_t>(static_cast<unsigned char>(name[i])); };
      h = (h ^ (byte(0) | byte(length / 2) << 8 | byte(length - 1) << 16)) * 0xFF51AFD7ED558CCDull;
    }
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h);
  }

  void FreeValue();
  void FreeName();
  void CopyFrom(const MNode& other);
  void SetBuffer(const void* bytes, int size);
  void SetName(const char* name, int length);
  bool NameIs(const char* name, int length) const {
    return length == nameLength_ && (length == 0 || std::memcmp(name_, name, static_cast<size_t>(length)) == 0);
  }

  // NUL-terminated, null for the empty name (as AnsiString holds it).
  const char* name_ = nullptr;
  uint16_t nameLength_ = 0;
  uint8_t owns_ = 0;
  int32_t type_ = kTree;
  int32_t size_ = 0;
  uint32_t nameHash_ = 0;  // the tree index's hash of the name, kept so that it is computed once
  // One spare byte past size_ holds a NUL, so a text is always terminated.
  unsigned char* buffer_ = nullptr;
  union {
    int32_t i32;
    double f64;
    unsigned char raw[8];
  } inline_{};
};

}  // namespace UFC
