#pragma once
#include <cstdint>

#include "foundation/text/AnsiString.h"
#include "platform/core/SharedFile.h"

namespace UFC {

// A 32-bit counter kept in the file "Persistent/<name>" under the current
// folder (4 bytes, least significant first) and mapped into memory, so its
// value survives the process. One attach per name on the machine at a time.
// Not locked: the owner serialises its use.
class PInt32 {
 public:
  PInt32() = default;
  ~PInt32();
  PInt32(const PInt32&) = delete;
  PInt32& operator=(const PInt32&) = delete;

  // Raises ShareMenException (-1 the file cannot be opened or is held by
  // another attach, -2 it cannot be sized, -3 it cannot be mapped); a failed
  // attach leaves the counter detached with nothing held.
  void Attach(const AnsiString& name);
  // Attach, for a counter that is to be removed: when nothing of that name
  // exists in the folder, nothing is created or attached and the answer is
  // false (the attach is logged all the same).
  bool AttachExisting(const AnsiString& name);
  // 0 when detached.
  int32_t Get() const;
  // Each change is flushed to the file; nothing happens when detached.
  void Set(int32_t value);
  void Add(int32_t delta);
  void Detach();
  // Detaches and deletes the backing file.
  void Remove();

  const AnsiString& Path() const { return path_; }

 private:
  platform::SharedFile file_;
  int32_t* view_ = nullptr;
  AnsiString path_;
};

}  // namespace UFC
