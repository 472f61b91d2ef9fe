// Feeds arbitrary bytes to the bus client's frame reader in pieces of varying
// size, decodes the tree of every data frame sliced out, and overwrites and
// adds nodes in the decoded tree, which must then encode as before.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/bus/DataMessage.h"
#include "foundation/io/Exception.h"
#include "foundation/bus/FerkHeader.h"
#include "foundation/bus/FrameReader.h"
#include "foundation/tree/MTree.h"
#include "foundation/io/MemoryStream.h"
#include "fuzz/QuietStdout.h"

namespace {

std::vector<unsigned char> Encode(const UFC::MTree& tree) {
  UFC::MemoryStream out(64);
  tree.WriteTo(out);
  return std::vector<unsigned char>(out.Data(), out.Data() + out.Size());
}

void Exercise(const UFC::DataMessage& data) {
  UFC::MTree tree;
  try {
    data.GetTree(tree);
  } catch (const UFC::Exception&) {
    return;
  }
  const std::vector<unsigned char> before = Encode(tree);
  // Each node overwritten by a copy of itself: the same tree.
  std::vector<UFC::MNode*> nodes;
  UFC::MTreeEnumerator& e = tree.GetEnumerator();
  for (int i = 0; i < e.Count(); ++i) nodes.push_back(e.Item(i));
  for (UFC::MNode* node : nodes) tree.Add(new UFC::MNode(*node));
  if (Encode(tree) != before) std::abort();
  // Then each value replaced and a node added; it decodes to the same count.
  for (UFC::MNode* node : nodes) tree.Add(new UFC::MNode(node->Name(), "replaced"));
  tree.AddInt("added", 1);
  const std::vector<unsigned char> after = Encode(tree);
  UFC::MemoryStream in(static_cast<int>(after.size()));
  in.Write(after.data(), static_cast<int>(after.size()));
  in.Seek(0, 0);
  UFC::MTree again;
  again.ReadFrom(in);
  if (again.Count() != tree.Count()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int piece = 1 + data[0] % 48;  // 1 byte at a time up to a few headers
  ++data;
  --size;
  UFC::FrameReader reader;
  size_t at = 0;
  try {
    while (at < size) {
      const int n = static_cast<int>(size - at < static_cast<size_t>(piece) ? size - at : piece);
      reader.Append(data + at, n);
      at += static_cast<size_t>(n);
      std::unique_ptr<UFC::FerkHeader> frame;
      while (reader.Next(frame)) {
        if (auto* d = dynamic_cast<UFC::DataMessage*>(frame.get())) Exercise(*d);
      }
      if (reader.Buffered() < 0 || reader.Buffered() > reader.Capacity()) std::abort();
    }
  } catch (const UFC::Exception&) {
    // a body size out of range: the stream cannot be trusted further
  }
  return 0;
}
