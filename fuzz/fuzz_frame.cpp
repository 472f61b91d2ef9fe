// Reads arbitrary bytes as a sequence of stored bus frames, decoding the tree
// of every data and admin frame found.
#include <cstdint>
#include <memory>

#include "foundation/bus/AdminMessage.h"
#include "foundation/bus/DataMessage.h"
#include "foundation/io/Exception.h"
#include "foundation/bus/FerkHeader.h"
#include "foundation/tree/MTree.h"
#include "foundation/io/MemoryStream.h"
#include "fuzz/QuietStdout.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Runs once, before the first input, so no log line of a decode reaches standard output.
  QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UFC::MemoryStream in(static_cast<int>(size));
  if (size > 0) in.Write(data, static_cast<int>(size));
  // Back to the start, so that the loop reads what was just written.
  in.Seek(0, 0);
  while (in.Position() < in.Size()) {
    std::unique_ptr<UFC::FerkHeader> frame(UFC::FerkHeader::Load(in));
    // Without a frame there is no known place to resume, so the rest is dropped.
    if (!frame) break;
    UFC::MTree tree;
    // Caught per frame: a tree that is refused skips that frame's Store, and the loop goes on to
    // the next frame.
    try {
      if (auto* d = dynamic_cast<UFC::DataMessage*>(frame.get())) {
        d->GetTree(tree);
        UFC::MemoryStream out(64);
        d->Store(out);
      } else if (auto* a = dynamic_cast<UFC::AdminMessage*>(frame.get())) {
        a->GetTree(tree);
      }
    } catch (const UFC::Exception&) {
    }
  }
  return 0;
}
