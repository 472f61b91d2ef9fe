// Decodes arbitrary bytes as a value tree, then re-encodes and decodes what
// came out, which must give the same bytes again.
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
  return 0;
}
