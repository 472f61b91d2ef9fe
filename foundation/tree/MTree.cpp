#include "foundation/tree/MTree.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "foundation/io/Exception.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/system/NetInt32.h"

namespace UFC {

namespace {
// What all compressed values of one decoded tree may inflate to together.
constexpr int64_t kMaxInflatedTree = 256 * 1024 * 1024;
// The longest name in the string wire form, NUL included.
constexpr int kMaxNameWire = 65536;
constexpr uint32_t kMinIndex = 8;
// A decoded node takes at least its name length, size and type.
constexpr int kMinNodeBytes = 12;

size_t AlignUp(size_t n) { return (n + alignof(MNode) - 1) & ~(alignof(MNode) - 1); }
}  // namespace

// A block of decoded nodes followed by their names and values.
struct MTree::Block {
  Block* next;
};

MTree::MTree() = default;

MTree::~MTree() {
  Clear();
  delete[] index_;
}

MNode* MTree::FindName(const char* name, int length, uint32_t hash) const {
  if (index_ == nullptr) return nullptr;
  for (uint32_t i = hash & indexMask_;; i = (i + 1) & indexMask_) {
    MNode* node = index_[i];
    if (node == nullptr) return nullptr;
    if (node->nameHash_ == hash && node->NameIs(name, length)) return node;
  }
}

void MTree::GrowIndex(int nodes) {
  uint32_t size = indexMask_ + 1;
  if (index_ != nullptr && static_cast<uint32_t>(nodes) * 2 <= size) return;
  size = kMinIndex;
  while (size < static_cast<uint32_t>(nodes) * 2) size *= 2;
  MNode** fresh = new MNode*[size]();
  MNode** old = index_;
  const uint32_t oldSize = index_ == nullptr ? 0 : indexMask_ + 1;
  index_ = fresh;
  indexMask_ = size - 1;
  for (uint32_t i = 0; i < oldSize; ++i)
    if (old[i] != nullptr) IndexInsert(old[i]);
  delete[] old;
}

void MTree::IndexInsert(MNode* node) {
  uint32_t i = node->nameHash_ & indexMask_;
  while (index_[i] != nullptr) i = (i + 1) & indexMask_;
  index_[i] = node;
}

void MTree::Append(MNode* node) {
  GrowIndex(enumerator_.Count() + 1);
  enumerator_.Add(node);
  IndexInsert(node);
}

void MTree::Add(MNode* node) {
  if (node == nullptr) return;
  if (MNode* existing = FindName(node->name_, node->nameLength_, node->nameHash_)) {
    *existing = *node;  // keeps the first occurrence's place in the order
    delete node;
    return;
  }
  Append(node);
}

void MTree::AddInt(const AnsiString& name, int value) { Add(new MNode(name, value)); }

MNode* MTree::Find(const AnsiString& name) const {
  if (enumerator_.Count() == 0) return nullptr;
  return FindName(name.c_str(), name.Length(), NameHash(name.c_str(), name.Length()));
}

int MTree::GetValue(const AnsiString& name, const void*& value, int& size) const {
  const MNode* node = Find(name);
  if (node == nullptr) return 0;
  value = node->Value();
  size = node->Size();
  // An inline value holds 4 bytes (8 for a double) whatever size a peer
  // declared for it; the reader must not be sent past them.
  if (!MNode::HasBuffer(node->Type())) {
    const int held = node->Type() == MNode::kDouble ? 8 : 4;
    if (size < 0 || size > held) size = size < 0 ? 0 : held;
  }
  return 1;
}

int MTree::GetInt(const AnsiString& name, int& value) const {
  const MNode* node = Find(name);
  if (node == nullptr || node->Type() != kInt32) return 0;
  value = *static_cast<const int32_t*>(node->Value());
  return 1;
}

int MTree::GetString(const AnsiString& name, AnsiString& value) const {
  const MNode* node = Find(name);
  if (node == nullptr || node->Type() != kString) return 0;
  value = static_cast<const char*>(node->Value());
  return 1;
}

MTreeEnumerator& MTree::GetEnumerator() {
  enumerator_.Reset();
  return enumerator_;
}

void MTree::DestroyNode(MNode* node) const {
  if (node->owns_ & kInBlock)
    node->~MNode();  // its memory is the block's
  else
    delete node;
}

void MTree::Clear() {
  const int n = enumerator_.Count();
  if (n == 0 && blocks_ == nullptr) return;
  for (int i = 0; i < n; ++i) DestroyNode(enumerator_.Item(i));
  enumerator_.Clear();
  delete[] index_;
  index_ = nullptr;
  indexMask_ = 0;
  while (blocks_ != nullptr) {
    Block* next = blocks_->next;
    ::operator delete(blocks_);
    blocks_ = next;
  }
}

int MTree::EncodedSize() const {
  const int n = enumerator_.Count();
  int64_t total = 4;
  for (int i = 0; i < n; ++i) {
    const MNode* node = enumerator_.Item(i);
    total += 12 + (node->nameLength_ > 0 ? node->nameLength_ + 1 : 0);  // name, size, type
    switch (node->type_) {
      case kCompressed:
        return -1;  // known only once compressed
      case kString:
      case kBytes:
        total += node->size_ > 0 ? node->size_ : 0;
        break;
      case kDouble:
        total += 8;
        break;
      default:
        total += 4;
        break;
    }
  }
  return total > INT_MAX ? -1 : static_cast<int>(total);
}

void MTree::WriteTo(MemoryStream& stream) const {
  const int n = enumerator_.Count();
  const int total = EncodedSize();
  if (total < 0) {
    // A compressed value: sized only as it is written.
    unsigned char b[4];
    EncodeInt32(b, n);
    stream.Write(b, 4);
    for (int i = 0; i < n; ++i) enumerator_.Item(i)->WriteTo(stream);
    return;
  }
  stream.Reserve(total);
  const int at = stream.Position();
  stream.Skip(total);
  unsigned char* p = stream.Data() + at;
  StoreWire32(p, static_cast<uint32_t>(n));
  p += 4;
  for (int i = 0; i < n; ++i) {
    const MNode* node = enumerator_.Item(i);
    const int len = node->nameLength_;
    if (len == 0) {
      StoreWire32(p, 0);
      p += 4;
    } else {
      StoreWire32(p, static_cast<uint32_t>(len + 1));
      std::memcpy(p + 4, node->name_, static_cast<size_t>(len));
      p[4 + len] = 0;
      p += 5 + len;
    }
    StoreWire32(p, static_cast<uint32_t>(node->size_));
    StoreWire32(p + 4, static_cast<uint32_t>(node->type_));
    p += 8;
    switch (node->type_) {
      case kString:
      case kBytes:
        if (node->size_ > 0) {
          std::memcpy(p, node->buffer_, static_cast<size_t>(node->size_));
          p += node->size_;
        }
        break;
      case kDouble: {
        uint64_t bits;
        std::memcpy(&bits, &node->inline_.f64, 8);
        StoreWire64(p, bits);
        p += 8;
        break;
      }
      default:
        StoreWire32(p, static_cast<uint32_t>(node->inline_.i32));
        p += 4;
        break;
    }
  }
}

bool MTree::ReadBlock(MemoryStream& stream, int32_t count) {
  const unsigned char* base = stream.Data();
  const int start = stream.Position();
  const int end = stream.Size();
  // First pass: where each node lies, how many are whole, what they need.
  int pos = start;
  int whole = 0;
  size_t bytes = 0;
  std::string error;
  for (int32_t i = 0; i < count; ++i) {
    if (end - pos < 4) {
      error = "Tree decode error: stream ends in a node name";
      break;
    }
    const int32_t nameWire = static_cast<int32_t>(LoadWire32(base + pos));
    if (nameWire < 0 || nameWire > kMaxNameWire || nameWire > end - pos - 4) {
      error = "Tree decode error: bad node name length " + std::to_string(nameWire);
      break;
    }
    pos += 4 + nameWire;
    if (end - pos < 4) {
      error = "Tree decode error: stream ends in a node size";
      break;
    }
    const int32_t size = static_cast<int32_t>(LoadWire32(base + pos));
    if (end - pos - 4 < 4) {
      error = "Tree decode error: stream ends in a node type";
      break;
    }
    const int32_t type = static_cast<int32_t>(LoadWire32(base + pos + 4));
    pos += 8;
    if (type == kString || type == kBytes) {
      if (size < 0 || size > end - pos) {
        error = "Tree decode error: node value of " + std::to_string(size) + " bytes exceeds the data";
        break;
      }
      pos += size;
      bytes += static_cast<size_t>(size) + 1;
    } else if (type == kCompressed) {
      return false;
    } else if (type == kDouble) {
      if (end - pos < 8) {
        error = "Tree decode error: stream ends in a double value";
        break;
      }
      pos += 8;
    } else {
      if (end - pos < 4) {
        error = "Tree decode error: stream ends in a node value";
        break;
      }
      pos += 4;
    }
    if (nameWire > 1) bytes += static_cast<size_t>(nameWire);
    ++whole;
  }

  if (whole > 0) {
    // Second pass: every node, name and value into one block.
    const size_t nodesAt = AlignUp(sizeof(Block));
    const size_t bytesAt = nodesAt + static_cast<size_t>(whole) * AlignUp(sizeof(MNode));
    auto* block = static_cast<Block*>(::operator new(bytesAt + bytes));
    block->next = blocks_;
    blocks_ = block;
    auto* raw = reinterpret_cast<unsigned char*>(block);
    unsigned char* nodeAt = raw + nodesAt;
    unsigned char* out = raw + bytesAt;
    if (enumerator_.Capacity() < enumerator_.Count() + whole) enumerator_.SetCapacity(enumerator_.Count() + whole);
    GrowIndex(enumerator_.Count() + whole);
    const unsigned char* p = base + start;
    for (int i = 0; i < whole; ++i) {
      const int32_t nameWire = static_cast<int32_t>(LoadWire32(p));
      p += 4;
      const char* name = nullptr;
      int nameLength = 0;
      if (nameWire > 1) {
        // The last byte is the terminator whatever it holds.
        nameLength = nameWire - 1;
        std::memcpy(out, p, static_cast<size_t>(nameLength));
        out[nameLength] = 0;
        name = reinterpret_cast<const char*>(out);
        out += nameWire;
      }
      p += nameWire;
      int32_t size = static_cast<int32_t>(LoadWire32(p));
      const int32_t type = static_cast<int32_t>(LoadWire32(p + 4));
      p += 8;
      unsigned char* buffer = nullptr;
      MNode* node;
      const uint32_t hash = NameHash(name, nameLength);
      if (type == kString || type == kBytes) {
        buffer = out;
        std::memcpy(buffer, p, static_cast<size_t>(size));
        buffer[size] = 0;  // a text without its NUL still ends here
        out += size + 1;
        p += size;
        node = new (nodeAt) MNode(name, nameLength, hash, type, size, buffer);
      } else if (type == kDouble) {
        node = new (nodeAt) MNode(name, nameLength, hash, type, size, nullptr);
        const uint64_t bits = LoadWire64(p);
        std::memcpy(&node->inline_.f64, &bits, 8);
        p += 8;
      } else {
        node = new (nodeAt) MNode(name, nameLength, hash, type, size, nullptr);
        node->inline_.i32 = static_cast<int32_t>(LoadWire32(p));  // size kept as received
        p += 4;
      }
      node->owns_ = kInBlock;
      nodeAt += AlignUp(sizeof(MNode));
      if (MNode* existing = FindName(name, nameLength, hash)) {
        *existing = *node;  // a repeated name: the first place, the last value
        node->~MNode();
      } else {
        enumerator_.Add(node);
        IndexInsert(node);
      }
    }
  }
  stream.Seek(pos, 0);
  if (!error.empty()) throw Exception(error);
  return true;
}

void MTree::ReadFrom(MemoryStream& stream) {
  unsigned char b[4];
  if (stream.Read(b, 4) != 4) throw Exception("Tree decode error: stream ends in the node count");
  const int32_t count = DecodeInt32(b);
  if (count <= 0) return;
  if (ReadBlock(stream, count)) return;
  // Each node takes at least kMinNodeBytes; the loop below stops at the first
  // short node anyway, so the count needs no further check.
  // One hostile frame must not inflate to gigabytes through many nodes, each
  // within its own bound: the tree shares one budget.
  static_assert(kMinNodeBytes == 12);
  int64_t inflateBudget = kMaxInflatedTree;
  for (int32_t i = 0; i < count; ++i) Add(new MNode(stream, &inflateBudget));
}

}  // namespace UFC
