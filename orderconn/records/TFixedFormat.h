#pragma once
#include <cstddef>

#include "foundation/text/AnsiString.h"
#include "foundation/config/UiniFile.h"
#include "orderconn/records/TDataFormat.h"

namespace UFC {

// A fixed-width record layout read from INI text: a "FixedFormatConfig"
// section with "LineLength", and one section per field with "StartAt",
// "Size", "DataType" ("INT" for numbers) and "Default".
class TFixedFormat : public TDataFormat {
 public:
  static constexpr const char* kConfigSection = "FixedFormatConfig";

  TFixedFormat();
  ~TFixedFormat() override;

  // Loads a layout file. Never raises: a file that cannot be read leaves the
  // layout as it was and gives false.
  bool LoadFromFile(const char* path);
  // The same from INI text in memory (the built-in bytes of a resource).
  bool LoadFromBytes(const void* data, std::size_t size);
  // Replaces the fields by those of the reader's sections.
  void Load(const UiniFile& ini);
  // Forgets every field; the line length stays.
  void Clear();
  // Appends a field. A name that is already a field is refused (false): a
  // second place for one setting would make every record of the layout unfit.
  bool AddField(const AnsiString& name, int start, int size, int type, const AnsiString& def);

  bool Parse(const char* line, int length, TRecord* record) const override;
  int ReadRecords(PStream& stream, PStringList& out) const override;
  AnsiString Render(const TRecord* record) const override;

  int LineLength() const { return lineLength_; }
  // True when field `index` lies wholly within a line of `length` characters
  // (the fields Parse fills from such a line).
  bool FieldWithin(int index, long long length) const {
    const TFieldOffset* offset = OffsetAt(index);
    return offset != nullptr && Fits(*offset, length);
  }

  // A numeric value as rendered in a field of the given width: its integer
  // (strtol-style, 0 without digits, empty counts as "0") zero-padded on the
  // left to the width, the sign first. Not cut here: rendering keeps the
  // first `width` characters.
  static AnsiString FormatInt(const AnsiString& value, int width);
  // True when FormatInt(value, width) is no longer than the width: rendering
  // would keep the whole number.
  static bool IntFits(const AnsiString& value, int width);

 protected:
  // Hooks for derived layouts; the system's layouts use neither.
  virtual void AfterConfig(const UiniFile& ini);
  virtual bool SkipSection(const AnsiString& name);

 private:
  bool Fits(const TFieldOffset& offset, long long length) const;

  int lineLength_ = 0;
};

}  // namespace UFC
