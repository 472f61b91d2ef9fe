/*
 * Holds one tree node, a name with a typed value, and moves it to and from a MemoryStream. Text,
 * byte and compressed values live in a heap buffer and the others in an inline slot; owns_ records
 * whether the name and the buffer must be deleted. On the wire come name, size, type and value, in
 * that order, so WriteTo and ReadFrom must change together. A kCompressed value is held inflated
 * in memory and is compressed only while it is written.
 */
#include "foundation/tree/MNode.h"

#include <cstring>
#include <memory>

#include "foundation/tree/CompressedData.h"
#include "foundation/io/Exception.h"
#include "foundation/log/Log.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/system/NetDouble.h"
#include "foundation/system/NetInt32.h"

namespace UFC {

namespace {

// A type-18 value may not claim more than deflate can yield from its block
// (about 1032:1), nor more than this, whatever its prefix says.
constexpr int64_t kMaxInflateRatio = 1032;
// 268435456, which fits an int, so a length that passes this limit can be cast to int when it is
// inflated.
constexpr int64_t kMaxInflatedNode = 256 * 1024 * 1024;
// The wire length counts the NUL, so this allows names of 65535 characters, the most that the
// 16-bit nameLength_ can hold.
constexpr int kMaxStringWire = 65536;

int Remaining(MemoryStream& s) { return s.Size() - s.Position(); }

int32_t ReadInt32(MemoryStream& s, const char* what) {
  unsigned char b[4];
  if (s.Read(b, 4) != 4) throw Exception(std::string("Tree decode error: stream ends in ") + what);
  return DecodeInt32(b);
}

// The string wire form of a name: its length with the NUL, the bytes, the NUL.
void WriteName(MemoryStream& s, const char* name, int length) {
  unsigned char b[4];
  // "MTree" goes out as 6 and then six bytes, NUL included. An empty name is a bare 0 with no NUL
  // after it.
  EncodeInt32(b, length == 0 ? 0 : length + 1);
  s.Write(b, 4);
  if (length > 0) s.Write(name, length + 1);
}

void WriteInt32(MemoryStream& s, int32_t v) {
  unsigned char b[4];
  EncodeInt32(b, v);
  s.Write(b, 4);
}

// The string wire form, checked against the bytes held before it is read.
AnsiString ReadName(MemoryStream& s) {
  // The length is read once for the check, then the stream goes back to start, because AnsiString
  // reads the whole wire form itself, length included.
  const int start = s.Position();
  const int32_t len = ReadInt32(s, "a node name");
  if (len < 0 || len > kMaxStringWire || len > Remaining(s))
    throw Exception("Tree decode error: bad node name length " + std::to_string(len));
  s.Seek(start, 0);
  AnsiString name;
  name.ReadFrom(s);
  return name;
}

}  // namespace

MNode::MNode() : name_("MTree"), nameLength_(5), nameHash_(NameHash("MTree", 5)) {}  // a literal: not owned

MNode::MNode(const AnsiString& name, int value) : type_(kInt32), size_(4) {
  SetName(name.c_str(), name.Length());
  inline_.i32 = value;
}

MNode::MNode(const AnsiString& name, double value) : type_(kDouble), size_(8) {
  SetName(name.c_str(), name.Length());
  inline_.f64 = value;
}

MNode::MNode(const AnsiString& name, const char* text) : type_(kString) {
  SetName(name.c_str(), name.Length());
  if (text == nullptr) text = "";
  // The size counts the NUL: "abc" has size 4, and a null text, taken as "", has size 1.
  size_ = static_cast<int32_t>(std::strlen(text)) + 1;
  SetBuffer(text, size_);
}

MNode::MNode(const AnsiString& name, int type, int size, const void* value) : type_(type), size_(size) {
  SetName(name.c_str(), name.Length());
  switch (type) {
    case kString:
    case kBytes:
    case kCompressed:
      // A negative size becomes 0 here, since SetBuffer allocates size + 1 bytes. The inline types
      // keep size_ as the caller gave it.
      size_ = size < 0 ? 0 : size;
      SetBuffer(value, size_);
      break;
    case kInt32:
    case kInt32b:
    case kInt32c:
    case kInt32d:
    case kInt32e:
      if (value != nullptr) std::memcpy(&inline_.i32, value, 4);
      break;
    case kInt16a:
    case kInt16b:
      if (value != nullptr) {
        uint16_t v;
        std::memcpy(&v, value, 2);
        // Widened without sign: the 16-bit pattern of -1 is stored as 65535.
        inline_.i32 = v;
      }
      break;
    case kDouble:
      if (value != nullptr) std::memcpy(&inline_.f64, value, 8);
      break;
    default:
      break;  // the tree code and unknown codes carry no value
  }
}

// No destructor runs if this throws. ReadFrom holds what it decodes in locals, which release
// themselves on an error.
MNode::MNode(MemoryStream& stream, int64_t* inflateBudget) { ReadFrom(stream, inflateBudget); }

MNode::MNode(const MNode& other) { CopyFrom(other); }

MNode::~MNode() {
  FreeValue();
  FreeName();
}

MNode& MNode::operator=(const MNode& other) {
  if (this != &other) {
    // CopyFrom overwrites buffer_ without freeing it, so the old value has to go first. The name
    // stays, because CopyFrom may keep it.
    FreeValue();
    CopyFrom(other);
  }
  return *this;
}

AnsiString MNode::Name() const { return AnsiString(name_, nameLength_); }

const void* MNode::Value() const { return HasBuffer(type_) ? static_cast<const void*>(buffer_) : &inline_; }

void* MNode::Value() { return HasBuffer(type_) ? static_cast<void*>(buffer_) : &inline_; }

void MNode::FreeValue() {
  if (owns_ & kOwnsBuffer) delete[] buffer_;
  owns_ &= static_cast<uint8_t>(~kOwnsBuffer);
  buffer_ = nullptr;
}

void MNode::FreeName() {
  // The default name is a literal without the ownership bit and must not reach delete[].
  if (owns_ & kOwnsName) delete[] name_;
  owns_ &= static_cast<uint8_t>(~kOwnsName);
  name_ = nullptr;
  nameLength_ = 0;
}

void MNode::SetName(const char* name, int length) {
  if (name == nullptr || length <= 0) {
    FreeName();
    nameHash_ = NameHash(nullptr, 0);
    return;
  }
  // Copied before the old name is freed, so name may point into the current one, and a failed
  // allocation leaves the old name in place.
  char* copy = new char[static_cast<size_t>(length) + 1];
  std::memcpy(copy, name, static_cast<size_t>(length));
  copy[length] = 0;
  FreeName();
  name_ = copy;
  nameLength_ = static_cast<uint16_t>(length);
  owns_ |= kOwnsName;
  nameHash_ = NameHash(name_, length);
}

void MNode::CopyFrom(const MNode& other) {
  // A tree replaces a node by one of the same name: the name is kept as it is.
  if (!NameIs(other.name_, other.nameLength_)) SetName(other.name_, other.nameLength_);
  nameHash_ = other.nameHash_;
  type_ = other.type_;
  size_ = other.size_;
  if (HasBuffer(type_)) {
    SetBuffer(other.buffer_, size_ < 0 ? 0 : size_);
  } else {
    inline_ = other.inline_;
  }
}

// Expects that no owned buffer is held, as it does not free one. Null bytes give a zeroed value.
// One byte beyond size is always allocated and set to 0, so even a text that came without its NUL
// ends inside the buffer.
void MNode::SetBuffer(const void* bytes, int size) {
  buffer_ = new unsigned char[static_cast<size_t>(size) + 1];
  owns_ |= kOwnsBuffer;
  if (bytes != nullptr && size > 0) {
    std::memcpy(buffer_, bytes, static_cast<size_t>(size));
  } else if (size > 0) {
    std::memset(buffer_, 0, static_cast<size_t>(size));
  }
  buffer_[size] = 0;
}

void MNode::WriteTo(MemoryStream& stream) const {
  if (type_ == kCompressed) {
    // Compressed before anything is written, so a failure adds no half node to the stream. The
    // size written below is that of the block with its prefix, not size_.
    std::unique_ptr<CompressedData> block(CompressedData::Compress(buffer_, size_ < 0 ? 0 : size_));
    // The node count is already written, so a node cannot just be left out.
    if (!block) throw Exception(std::string("Compressing node [") + SafeStr(name_) + "] failed");
    WriteName(stream, name_, nameLength_);
    WriteInt32(stream, block->Size());
    WriteInt32(stream, type_);
    stream.Write(block->Data(), block->Size());
    // Percent of the original size: 1000 bytes packed into 250 give 25. The 64-bit product keeps
    // blocks above some 21 MB from overflowing, and an empty value skips the division.
    const unsigned rate =
        size_ > 0 ? static_cast<unsigned>(static_cast<uint64_t>(block->Size()) * 100u / static_cast<uint64_t>(size_)) : 0u;
    WriteLog(" Data Size:%d Compressed Size:%d Rate:%d%%", size_, block->Size(), static_cast<int>(rate));
    return;
  }
  WriteName(stream, name_, nameLength_);
  WriteInt32(stream, size_);
  WriteInt32(stream, type_);
  if (type_ == kString || type_ == kBytes) {
    if (size_ > 0) stream.Write(buffer_, size_);
  } else if (type_ == kDouble) {
    NetDouble d;
    d.Set(inline_.f64);
    d.WriteTo(stream);
  } else {
    // Every remaining type takes four bytes on the wire, including the 16-bit ones and codes
    // without a value, whatever size_ says. ReadFrom relies on this to find the next node.
    WriteInt32(stream, inline_.i32);
  }
}

void MNode::ReadFrom(MemoryStream& stream, int64_t* inflateBudget) {
  // Decoded into locals first, so a failure leaves this node whole.
  AnsiString name = ReadName(stream);
  int32_t size = ReadInt32(stream, "a node size");
  const int32_t type = ReadInt32(stream, "a node type");
  std::unique_ptr<unsigned char[]> buffer;
  decltype(inline_) slot{};
  if (type == kString || type == kBytes) {
    if (size < 0 || size > Remaining(stream))
      throw Exception("Tree decode error: node value of " + std::to_string(size) + " bytes exceeds the data");
    buffer.reset(new unsigned char[static_cast<size_t>(size) + 1]);
    // The result needs no check, as size was compared with the bytes remaining above.
    stream.Read(buffer.get(), size);
    buffer[static_cast<size_t>(size)] = 0;  // a text without its NUL still ends here
  } else if (type == kCompressed) {
    if (size < 4 || size > Remaining(stream))
      throw Exception("Tree decode error: compressed block of " + std::to_string(size) + " bytes exceeds the data");
    CompressedData block(stream, size);
    const int64_t declared = block.OriginalSize();
    // A block of 14 bytes has 10 of stream and may claim at most 10 * 1032 + 64 = 10384. The 64
    // leaves some slack for tiny blocks. Checking before the allocation keeps a false prefix from
    // reserving memory.
    if (declared < 0 || declared > (static_cast<int64_t>(size) - 4) * kMaxInflateRatio + 64 || declared > kMaxInflatedNode)
      throw Exception("Tree decode error: bad uncompressed length " + std::to_string(declared));
    // The budget is the caller's and shrinks with each node that is given the same pointer. It is
    // charged with the declared length before inflating, so it stays reduced if the block then
    // fails. Null means no shared limit.
    if (inflateBudget != nullptr) {
      if (declared > *inflateBudget)
        throw Exception("Tree decode error: compressed values inflate to more than one tree may hold");
      *inflateBudget -= declared;
    }
    buffer.reset(new unsigned char[static_cast<size_t>(declared) + 1]);
    int produced = static_cast<int>(declared);
    if (!block.Uncompress(buffer.get(), produced)) throw Exception("Tree decode error: compressed block does not inflate");
    // From here size is the inflated length, which is what WriteTo expects to compress again.
    size = produced;
    buffer[static_cast<size_t>(produced)] = 0;
  } else if (type == kDouble) {
    if (Remaining(stream) < 8) throw Exception("Tree decode error: stream ends in a double value");
    NetDouble d;
    d.ReadFrom(stream);
    slot.f64 = d.Value();
  } else {
    slot.i32 = ReadInt32(stream, "a node value");  // size kept as received
  }
  // All decoding checks are behind, so the old value may go now.
  FreeValue();
  SetName(name.c_str(), name.Length());
  type_ = type;
  size_ = size;
  inline_ = slot;
  buffer_ = buffer.release();
  // Set for inline types too: their buffer_ is null here, and delete[] on null does nothing.
  owns_ |= kOwnsBuffer;
}

}  // namespace UFC
