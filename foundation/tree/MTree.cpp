#include "foundation/tree/MTree.h"

#include <algorithm>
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

// A name's length as a string made of it would hold it.
int NameLength(const char* name) {
  return name == nullptr ? 0 : static_cast<int>(strnlen(name, static_cast<size_t>(AnsiString::kMaxLength)));
}

// The index size for a number of nodes: a power of two, at most half full.
uint32_t IndexSizeFor(int nodes) {
  uint32_t size = kMinIndex;
  while (size < static_cast<uint32_t>(nodes) * 2) size *= 2;
  return size;
}
}  // namespace

// A block of decoded nodes followed by their names and values.
struct MTree::Block {
  Block* next;
  size_t size;  // bytes allocated, this header included
  // A decode block may be kept as its thread's spare when freed; a put block
  // is freed, so that a thread that only sets values by name keeps nothing.
  bool decoded;
};

namespace {

// The last small block this thread freed, kept for its next decode: a thread
// that decodes frame after frame (a bus client's pump) then allocates none.
// Plain data, so that it can still be read while the thread's (or, after
// exit(), the process's) objects are destroyed: a tree freed then frees its
// block itself once the kept one is gone.
struct SpareBlock {
  void* block;
  size_t size;
  bool closed;  // the thread is ending: nothing more is kept
};
thread_local SpareBlock t_spare{nullptr, 0, false};
constexpr size_t kMaxSpareBlock = 4096;
// A tree's first put block, and the most each next one (twice the last) takes.
constexpr size_t kFirstPutBlock = 1024;
constexpr size_t kMaxPutBlock = 4096;

// Frees the kept block when the thread ends. Made when the thread first keeps
// a block: thread-local objects made before it end after it, and free their
// trees' blocks themselves.
struct SpareBlockOwner {
  bool armed = false;
  ~SpareBlockOwner() {
    ::operator delete(t_spare.block);
    t_spare = SpareBlock{nullptr, 0, true};
  }
};
thread_local SpareBlockOwner t_spareOwner;

void* AllocateBlock(size_t size, size_t& allocated) {
  SpareBlock& spare = t_spare;
  if (spare.block != nullptr && spare.size >= size) {
    void* block = spare.block;
    allocated = spare.size;
    spare.block = nullptr;
    spare.size = 0;
    return block;
  }
  allocated = size;
  return ::operator new(size);
}

void ReleaseBlock(void* block, size_t size) {
  SpareBlock& spare = t_spare;
  if (!spare.closed && size <= kMaxSpareBlock && size > spare.size) {
    t_spareOwner.armed = true;
    ::operator delete(spare.block);  // the larger of the two is kept
    spare.block = block;
    spare.size = size;
    return;
  }
  ::operator delete(block);
}

}  // namespace

MTree::MTree() = default;

MTree::~MTree() {
  DestroyNodesAndBlocks();  // the node list goes with the enumerator, unshrunk
  FreeIndex();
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
  if (index_ != nullptr && static_cast<uint32_t>(nodes) * 2 <= indexMask_ + 1) return;
  // A tree built node by node grows fourfold, so that a message of a few
  // dozen fields is rehashed twice rather than four times.
  const uint32_t size = IndexSizeFor(index_ == nullptr ? nodes : nodes * 2);
  MNode** fresh = new MNode*[size]();
  MNode** old = index_;
  const uint32_t oldSize = index_ == nullptr ? 0 : indexMask_ + 1;
  const bool oldInBlock = indexInBlock_;
  index_ = fresh;
  indexMask_ = size - 1;
  indexInBlock_ = false;
  for (uint32_t i = 0; i < oldSize; ++i)
    if (old[i] != nullptr) IndexInsert(old[i]);
  if (!oldInBlock) delete[] old;
}

void MTree::FreeIndex() {
  if (!indexInBlock_) delete[] index_;
  index_ = nullptr;
  indexMask_ = 0;
  indexInBlock_ = false;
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

MNode* MTree::Find(const char* name) const {
  if (enumerator_.Count() == 0) return nullptr;
  const int length = NameLength(name);
  return FindName(length > 0 ? name : nullptr, length, NameHash(name, length));
}

MNode* MTree::FindOrAppend(const char* name, int type, int size, const void* bytes) {
  const int length = NameLength(name);
  const uint32_t hash = NameHash(name, length);
  if (MNode* existing = FindName(length > 0 ? name : nullptr, length, hash)) {
    // As assigning a node of the value: same name, new type and value. The
    // new bytes are copied before the old ones go: they may be the same.
    unsigned char* fresh = nullptr;
    if (MNode::HasBuffer(type)) {
      fresh = new unsigned char[static_cast<size_t>(size) + 1];
      if (size > 0) std::memcpy(fresh, bytes, static_cast<size_t>(size));
      fresh[size] = 0;
    }
    existing->FreeValue();
    existing->type_ = type;
    existing->size_ = size;
    existing->inline_ = {};
    if (fresh != nullptr) {
      existing->buffer_ = fresh;
      existing->owns_ |= MNode::kOwnsBuffer;
    }
    return existing;
  }
  // The node, its name and its value side by side in a put block.
  const size_t nodeBytes = AlignUp(sizeof(MNode));
  const size_t nameBytes = length > 0 ? static_cast<size_t>(length) + 1 : 0;
  const size_t valueBytes = MNode::HasBuffer(type) ? static_cast<size_t>(size) + 1 : 0;
  auto* raw = static_cast<unsigned char*>(PutRoom(nodeBytes + nameBytes + valueBytes));
  char* nameAt = reinterpret_cast<char*>(raw + nodeBytes);
  if (length > 0) {
    std::memcpy(nameAt, name, static_cast<size_t>(length));
    nameAt[length] = 0;
  }
  unsigned char* buffer = nullptr;
  if (valueBytes > 0) {
    buffer = raw + nodeBytes + nameBytes;
    if (size > 0) std::memcpy(buffer, bytes, static_cast<size_t>(size));
    buffer[size] = 0;
  }
  MNode* node = new (raw) MNode(nameAt, length, hash, type, size, buffer);
  node->owns_ = MNode::kInBlock;
  try {
    Append(node);
  } catch (...) {
    DestroyNode(node);
    throw;
  }
  return node;
}

void* MTree::PutRoom(size_t bytes) {
  bytes = AlignUp(bytes);
  if (static_cast<size_t>(putEnd_ - putAt_) < bytes) {
    const size_t header = AlignUp(sizeof(Block));
    size_t wanted = putBlockBytes_ == 0 ? kFirstPutBlock : std::min(putBlockBytes_ * 2, kMaxPutBlock);
    wanted = std::max(wanted, header + bytes);
    auto* block = static_cast<Block*>(::operator new(wanted));
    block->size = wanted;
    block->next = blocks_;
    block->decoded = false;
    blocks_ = block;
    putAt_ = reinterpret_cast<unsigned char*>(block) + header;
    putEnd_ = reinterpret_cast<unsigned char*>(block) + (wanted & ~(alignof(MNode) - 1));
    putBlockBytes_ = wanted;
  }
  void* room = putAt_;
  putAt_ += bytes;
  return room;
}

void MTree::PutInt(const char* name, int value) { FindOrAppend(name, kInt32, 4, nullptr)->inline_.i32 = value; }

void MTree::PutDouble(const char* name, double value) { FindOrAppend(name, kDouble, 8, nullptr)->inline_.f64 = value; }

void MTree::PutString(const char* name, const char* text) {
  if (text == nullptr) text = "";
  FindOrAppend(name, kString, static_cast<int>(std::strlen(text)) + 1, text);
}

int MTree::GetValue(const AnsiString& name, const void*& value, int& size) const {
  return ValueOf(Find(name), value, size);
}

int MTree::GetValue(const char* name, const void*& value, int& size) const { return ValueOf(Find(name), value, size); }

int MTree::GetInt(const AnsiString& name, int& value) const { return IntOf(Find(name), value); }

int MTree::GetInt(const char* name, int& value) const { return IntOf(Find(name), value); }

int MTree::GetString(const AnsiString& name, AnsiString& value) const { return StringOf(Find(name), value); }

int MTree::GetString(const char* name, AnsiString& value) const { return StringOf(Find(name), value); }

int MTree::ValueOf(const MNode* node, const void*& value, int& size) {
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

int MTree::IntOf(const MNode* node, int& value) {
  if (node == nullptr || node->Type() != kInt32) return 0;
  value = *static_cast<const int32_t*>(node->Value());
  return 1;
}

int MTree::StringOf(const MNode* node, AnsiString& value) {
  if (node == nullptr || node->Type() != kString) return 0;
  value = static_cast<const char*>(node->Value());
  return 1;
}

MTreeEnumerator& MTree::GetEnumerator() {
  enumerator_.Reset();
  return enumerator_;
}

void MTree::DestroyNode(MNode* node) const {
  if (node->owns_ & kInBlock) {
    // Its memory is the block's; only what it was given since is its own.
    if (node->owns_ & (kOwnsName | kOwnsBuffer)) node->~MNode();
  } else {
    delete node;
  }
}

void MTree::DestroyNodesAndBlocks() {
  const int n = enumerator_.count_;
  void* const* items = enumerator_.items_;
  for (int i = 0; i < n; ++i) {
    auto* node = static_cast<MNode*>(items[i]);
    if (node->owns_ != kInBlock) DestroyNode(node);  // a decoded node as it came owns nothing
  }
  while (blocks_ != nullptr) {
    Block* next = blocks_->next;
    if (blocks_->decoded)
      ReleaseBlock(blocks_, blocks_->size);
    else
      ::operator delete(blocks_);
    blocks_ = next;
  }
  putAt_ = nullptr;
  putEnd_ = nullptr;
  putBlockBytes_ = 0;
}

void MTree::Clear() {
  const int n = enumerator_.Count();
  if (n == 0 && blocks_ == nullptr) return;
  FreeIndex();  // before the blocks, one of which may hold it
  DestroyNodesAndBlocks();
  enumerator_.Clear();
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
  int wholeEnd = start;  // where the last whole node ends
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
    ++whole;
    wholeEnd = pos;
  }

  if (whole > 0) {
    // Second pass: the whole nodes' bytes copied at once into one block, the
    // nodes beside them pointing into the copy; a tree that had no index yet
    // gets it there too.
    const int nodes = enumerator_.Count() + whole;
    if (enumerator_.Capacity() < nodes) enumerator_.SetCapacity(nodes);
    const uint32_t indexSize = index_ == nullptr ? IndexSizeFor(nodes) : 0;
    const size_t nodesAt = AlignUp(sizeof(Block));
    const size_t indexAt = nodesAt + static_cast<size_t>(whole) * AlignUp(sizeof(MNode));
    const size_t bytesAt = indexAt + indexSize * sizeof(MNode*);
    const size_t region = static_cast<size_t>(wholeEnd - start);
    // One spare byte: the last value's terminator.
    size_t allocated = 0;
    auto* block = static_cast<Block*>(AllocateBlock(bytesAt + region + 1, allocated));
    block->size = allocated;
    block->decoded = true;
    block->next = blocks_;
    blocks_ = block;
    auto* raw = reinterpret_cast<unsigned char*>(block);
    unsigned char* nodeAt = raw + nodesAt;
    unsigned char* const copy = raw + bytesAt;
    std::memcpy(copy, base + start, region);
    if (indexSize > 0) {
      index_ = reinterpret_cast<MNode**>(raw + indexAt);
      std::memset(index_, 0, indexSize * sizeof(MNode*));
      indexMask_ = indexSize - 1;
      indexInBlock_ = true;
    } else {
      GrowIndex(nodes);
    }
    // Fields are read from the stream's bytes; terminators are written into
    // the copy, where a value's one overwrites the next node's first byte.
    const unsigned char* p = base + start;
    for (int i = 0; i < whole; ++i) {
      const int32_t nameWire = static_cast<int32_t>(LoadWire32(p));
      p += 4;
      const char* name = nullptr;
      int nameLength = 0;
      if (nameWire > 1) {
        // The last byte is the terminator whatever it holds.
        nameLength = nameWire - 1;
        unsigned char* at = copy + (p - (base + start));
        at[nameLength] = 0;
        name = reinterpret_cast<const char*>(at);
      }
      p += nameWire;
      int32_t size = static_cast<int32_t>(LoadWire32(p));
      const int32_t type = static_cast<int32_t>(LoadWire32(p + 4));
      p += 8;
      unsigned char* buffer = nullptr;
      MNode* node;
      const uint32_t hash = NameHash(name, nameLength);
      if (type == kString || type == kBytes) {
        buffer = copy + (p - (base + start));
        buffer[size] = 0;  // a text without its NUL still ends here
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
      // One probe finds a repeated name or the free slot for a new one.
      uint32_t slot = hash & indexMask_;
      MNode* existing;
      while ((existing = index_[slot]) != nullptr && !(existing->nameHash_ == hash && existing->NameIs(name, nameLength)))
        slot = (slot + 1) & indexMask_;
      if (existing != nullptr) {
        *existing = *node;  // a repeated name: the first place, the last value
      } else {
        index_[slot] = node;
        enumerator_.AddWithinCapacity(node);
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
