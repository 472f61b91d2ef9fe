#pragma once
#include <memory>

#include "foundation/text/AnsiString.h"
#include "foundation/config/UiniFile.h"
#include "orderconn/records/TFixedFormat.h"
#include "platform/core/Resources.h"

namespace UFC {

// Brings a module's INI resources to the INI reader: each is written to the
// folder "Temp" under a base folder (the current one by default), read and
// deleted. Failures end in a debug line, never in an exception; when the
// folder or the file cannot be written or read, the built-in bytes are read
// directly, so a layout never silently stays empty.
class ResourceExtractor {
 public:
  static constexpr const char* kType = "INI";

  explicit ResourceExtractor(platform::ModuleHandle module, const AnsiString& baseFolder = ".");

  // Writes the resource to "<base>/Temp/<file name>" and returns that path;
  // empty on failure. The file is written under a name of its own and then
  // renamed into place, so a reader never sees it half written; such files
  // that a killed run left behind are removed first. Nothing is written in a
  // Temp folder that is a link, another user's, or writable by others.
  AnsiString ExtractResource(int id, const char* type) const;
  // Extracts, loads into the layout and deletes the file. True when the
  // layout was read (from the file or, failing that, the built-in bytes).
  bool LoadLayout(int id, const char* type, TFixedFormat& layout) const;
  // The same for an INI table (error texts); null when it cannot be read.
  std::unique_ptr<UiniFile> LoadIni(int id, const char* type) const;

  AnsiString TempFolder() const;

 private:
  platform::ModuleHandle module_;
  AnsiString base_;
};

}  // namespace UFC
