#pragma once
#include "foundation/text/AnsiString.h"
#include "platform/core/Resources.h"

namespace UFC {

// The file name under which a built-in resource is extracted: true and the
// name for the layouts (21001-24013), the error-text tables (25001, 25002)
// and the price-decimal tables (25003, 25004); false, out unchanged, else.
bool ResourceFileName(int id, AnsiString& out);

// One resource of a module, found by name ("#21001") and type ("INI"). The
// bytes belong to the module.
class TResource {
 public:
  // Raises Exception "null resource" when the module has no such resource
  // or it is empty.
  TResource(platform::ModuleHandle module, const char* name, const char* type);
  TResource(const TResource&) = delete;
  TResource& operator=(const TResource&) = delete;
  virtual ~TResource();

  int Size() const { return size_; }
  const unsigned char* Data() const { return data_; }

  // Writes the bytes to a file, created or truncated, committed to the disk.
  // File errors raise FileException.
  void SaveToFile(const char* path) const;

 private:
  const platform::ResourceEntry* handle_ = nullptr;
  int size_ = 0;
  const unsigned char* data_ = nullptr;
};

}  // namespace UFC
