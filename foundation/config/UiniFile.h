#pragma once
#include "foundation/text/AnsiString.h"
#include "foundation/containers/PtrList.h"
#include "foundation/config/Section.h"

namespace UFC {

// Read-only INI file, loaded whole at construction. Lines of more than 8191
// characters count as several lines; "#" starts a comment line; names and
// keys match exactly.
class UiniFile {
 public:
  static constexpr int kLineBufferSize = 8192;

  // Raises FileException "Can not open ini file <path> " unless quiet.
  explicit UiniFile(const char* path, int quiet = 0);
  UiniFile(const UiniFile&) = delete;
  UiniFile& operator=(const UiniFile&) = delete;
  ~UiniFile();

  // 1 and the value in out when found; 0 and out unchanged otherwise.
  int GetValue(const char* section, const char* key, AnsiString& out) const;
  // The first section of that name, or null.
  Section* FindSection(const char* name) const;
  void Clear();

  // Every section in file order, duplicates of a name included.
  const PtrList<Section>& Sections() const { return sections_; }
  const AnsiString& Path() const { return path_; }

 private:
  void Load(int quiet);
  void ParseLine(const char* text, int length, Section*& current);

  PtrList<Section> sections_;  // does not own: the destructor deletes them
  AnsiString path_;
};

}  // namespace UFC
