// Decodes arbitrary bytes as a value tree, then re-encodes and decodes what
// came out, which must give the same bytes again. The same bytes decoded over
// the decoded tree change nothing; values set by name afterwards are found.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/io/Exception.h"
#include "foundation/tree/MTree.h"
#include "foundation/io/MemoryStream.h"
#include "fuzz/QuietStdout.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UFC::MemoryStream in(static_cast<int>(size));
  if (size > 0) in.Write(data, static_cast<int>(size));
  in.Seek(0, 0);
  UFC::MTree tree;
  try {
    tree.ReadFrom(in);
  } catch (const UFC::Exception&) {
    return 0;
  }
  UFC::MemoryStream once(64);
  tree.WriteTo(once);
  once.Seek(0, 0);
  UFC::MTree again;
  again.ReadFrom(once);
  UFC::MemoryStream twice(64);
  again.WriteTo(twice);
  if (once.Size() != twice.Size() || std::memcmp(once.Data(), twice.Data(), static_cast<size_t>(once.Size())) != 0)
    std::abort();

  // A repeated name takes the last value it is given, so decoding the same
  // bytes again over the tree leaves it as it was.
  once.Seek(0, 0);
  again.ReadFrom(once);
  UFC::MemoryStream thrice(64);
  again.WriteTo(thrice);
  if (twice.Size() != thrice.Size() || std::memcmp(twice.Data(), thrice.Data(), static_cast<size_t>(twice.Size())) != 0)
    std::abort();
  // Values set by name over decoded nodes and beside them, past the decoded
  // index's size.
  UFC::MTreeEnumerator& nodes = again.GetEnumerator();
  const int count = nodes.Count();
  for (int i = 0; i < count; i += 2) {
    const UFC::AnsiString name = nodes.Item(i)->Name();
    again.PutString(name.c_str(), "x");
    UFC::AnsiString text;
    if (again.GetString(name.c_str(), text) != 1 || text != "x") std::abort();
  }
  for (int i = 0; i < 20; ++i) again.PutInt(UFC::AnsiString(i).c_str(), i);
  int value = -1;
  if (again.GetInt("19", value) != 1 || value != 19) std::abort();
  return 0;
}
