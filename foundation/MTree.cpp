#include "foundation/MTree.h"

#include "foundation/Exception.h"
#include "foundation/MemoryStream.h"
#include "foundation/NetInt32.h"

namespace UFC {

namespace {
// What all compressed values of one decoded tree may inflate to together.
constexpr int64_t kMaxInflatedTree = 256 * 1024 * 1024;
}  // namespace

MTree::MTree() = default;

MTree::~MTree() { Clear(); }

void MTree::Add(MNode* node) {
  if (node == nullptr) return;
  if (MNode* existing = index_.Get(node->name_)) {
    *existing = *node;  // keeps the first occurrence's place in the order
    delete node;
    return;
  }
  enumerator_.Add(node);
  index_.Put(node->name_, node);
}

void MTree::AddInt(const AnsiString& name, int value) { Add(new MNode(name, value)); }

MNode* MTree::Find(const AnsiString& name) const { return index_.Get(name); }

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

void MTree::Clear() {
  const int n = enumerator_.Count();
  if (n == 0) return;
  for (int i = 0; i < n; ++i) delete enumerator_.Item(i);
  enumerator_.Clear();
  index_.Clear();
}

void MTree::WriteTo(MemoryStream& stream) const {
  const int n = enumerator_.Count();
  unsigned char b[4];
  EncodeInt32(b, n);
  stream.Write(b, 4);
  for (int i = 0; i < n; ++i) enumerator_.Item(i)->WriteTo(stream);
}

void MTree::ReadFrom(MemoryStream& stream) {
  unsigned char b[4];
  if (stream.Read(b, 4) != 4) throw Exception("Tree decode error: stream ends in the node count");
  const int32_t count = DecodeInt32(b);
  // Each node takes at least 16 bytes; the loop below stops at the first short
  // node anyway, so the count needs no further check.
  // One hostile frame must not inflate to gigabytes through many nodes, each
  // within its own bound: the tree shares one budget.
  int64_t inflateBudget = kMaxInflatedTree;
  for (int32_t i = 0; i < count; ++i) Add(new MNode(stream, &inflateBudget));
}

}  // namespace UFC
