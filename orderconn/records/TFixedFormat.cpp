#include "orderconn/records/TFixedFormat.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/io/Exception.h"
#include "foundation/log/Log.h"
#include "platform/core/MemoryFile.h"

namespace UFC {
namespace {

// The widest line an AnsiString can hold.
constexpr int kMaxLineLength = 65535;

// strtol as a 32-bit long converts: white space as isspace has it, a sign,
// the digits up to the first other character, saturating at the 32-bit
// limits. Written out: every numeric field of a record comes through here
// twice, and strtoll costs several times as much.
int ToInt32(const char* text) {
  if (text == nullptr) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  constexpr int64_t kBeyond = int64_t{1} << 31;  // past it the result is a limit whatever follows
  int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (magnitude <= kBeyond) magnitude = magnitude * 10 + (*p - '0');
  }
  if (negative) return magnitude >= kBeyond ? INT_MIN : static_cast<int>(-magnitude);
  return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

}  // namespace

TFixedFormat::TFixedFormat() = default;

TFixedFormat::~TFixedFormat() = default;

bool TFixedFormat::LoadFromFile(const char* path) {
  // The reader opens a folder here as an empty file; it is no layout, and
  // must not clear the one in force.
  std::error_code ignored;
  if (path != nullptr && std::filesystem::is_directory(path, ignored)) return false;
  std::unique_ptr<UiniFile> ini;
  try {
    ini = std::make_unique<UiniFile>(path, 0);
  } catch (const std::exception&) {
    return false;  // unreadable: the layout stays as it was
  }
  Load(*ini);
  return true;
}

bool TFixedFormat::LoadFromBytes(const void* data, std::size_t size) {
  platform::MemoryFile file(data, size);
  if (!file.IsOpen()) return false;
  return LoadFromFile(file.Path());
}

void TFixedFormat::Load(const UiniFile& ini) {
  try {
    Clear();
    AnsiString value;
    if (ini.GetValue(kConfigSection, "LineLength", value)) {
      const int length = ToInt32(value.c_str());
      if (length < 0 || length > kMaxLineLength) {
        WriteDebugLog(" Layout[%s]: LineLength %d out of range.", SafeStr(ini.Path()), length);
        lineLength_ = 0;
      } else {
        lineLength_ = length;
      }
    }
    AfterConfig(ini);

    const PtrList<Section>& sections = ini.Sections();
    for (int i = 0; i < sections.Count(); ++i) {
      const Section* section = sections.Items(i);
      if (section == nullptr || section->Name() == kConfigSection || SkipSection(section->Name())) continue;
      AnsiString start;
      AnsiString size;
      if (!section->GetValue("StartAt", start) || !section->GetValue("Size", size)) continue;
      AnsiString def;
      AnsiString type;
      section->GetValue("Default", def);
      section->GetValue("DataType", type);
      const int kind = type == "INT" ? TFieldSetting::kNumeric : TFieldSetting::kText;
      if (!AddField(section->Name(), ToInt32(start.c_str()), ToInt32(size.c_str()), kind, def)) {
        WriteDebugLog(" Layout[%s]: field [%s] repeated, the first one kept.", SafeStr(ini.Path()),
                      SafeStr(section->Name()));
      }
    }
  } catch (const std::exception&) {
    // What was loaded so far stays.
  }
}

void TFixedFormat::Clear() {
  offsets_.DeleteAll();
  schema_.Clear();
}

bool TFixedFormat::AddField(const AnsiString& name, int start, int size, int type, const AnsiString& def) {
  if (schema_.Find(name) != nullptr) return false;
  auto offset = std::make_unique<TFieldOffset>();
  offset->Start = start;
  offset->Size = size;
  offsets_.Add(offset.get());
  offset.release();
  TFieldSetting* setting = schema_.Find(name, true);
  setting->Type = type;
  setting->Default = def;
  return true;
}

bool TFixedFormat::Fits(const TFieldOffset& offset, long long length) const {
  return offset.Start >= 0 && offset.Size >= 0 &&
         static_cast<long long>(offset.Start) + offset.Size <= length;
}

AnsiString TFixedFormat::FormatInt(const AnsiString& value, int width) {
  if (width <= 0) return AnsiString();
  const int number = value.Length() == 0 ? 0 : ToInt32(value.c_str());
  // "%0*d": the sign, then zeros, then the digits, at least `width` long.
  std::string digits = std::to_string(number);
  const bool negative = number < 0;
  if (negative) digits.erase(0, 1);
  const int body = width - (negative ? 1 : 0);
  if (static_cast<int>(digits.size()) < body) digits.insert(0, static_cast<size_t>(body) - digits.size(), '0');
  if (negative) digits.insert(0, 1, '-');
  return AnsiString(digits.c_str(), static_cast<int>(digits.size()));
}

bool TFixedFormat::IntFits(const AnsiString& value, int width) {
  if (width <= 0) return true;  // FormatInt gives the empty text
  const int number = value.Length() == 0 ? 0 : ToInt32(value.c_str());
  unsigned magnitude = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
  int length = number < 0 ? 1 : 0;
  do {
    ++length;
    magnitude /= 10;
  } while (magnitude != 0);
  return length <= width;
}

namespace {

// Writes FormatInt(value, size) cut to size characters at out, without
// building the text: the sign, zeros, then the digits.
void PutInt(char* out, const AnsiString& value, int size) {
  const int number = value.Length() == 0 ? 0 : ToInt32(value.c_str());
  char digits[12];
  int n = 0;
  unsigned magnitude = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const int sign = number < 0 ? 1 : 0;
  const int zeros = size - sign - n > 0 ? size - sign - n : 0;
  int at = 0;
  if (sign && at < size) out[at++] = '-';
  for (int i = 0; i < zeros && at < size; ++i) out[at++] = '0';
  for (int i = n - 1; i >= 0 && at < size; --i) out[at++] = digits[i];
}

}  // namespace

AnsiString TFixedFormat::Render(const TRecord* record) const {
  const int fields = FieldCount();
  if (record == nullptr || record->FieldCount() != fields || lineLength_ <= 0) return AnsiString();
  char small[512];
  std::string large;
  char* line = small;
  if (lineLength_ > static_cast<int>(sizeof small)) {
    large.resize(static_cast<size_t>(lineLength_));
    line = large.data();
  }
  std::memset(line, ' ', static_cast<size_t>(lineLength_));
  for (int i = 0; i < fields; ++i) {
    const TFieldOffset* offset = offsets_.Items(i);
    if (offset == nullptr || !Fits(*offset, lineLength_)) continue;
    const AnsiString* value = record->ValueAt(i);
    if (value == nullptr) continue;
    char* field = line + offset->Start;
    if (schema_.TypeOf(i) == TFieldSetting::kNumeric) {
      PutInt(field, *value, offset->Size);
      continue;
    }
    const int count = value->Length() < offset->Size ? value->Length() : offset->Size;
    if (count > 0) std::memcpy(field, value->c_str(), static_cast<size_t>(count));
  }
  return AnsiString(line, lineLength_);
}

bool TFixedFormat::Parse(const char* line, int length, TRecord* record) const {
  const int fields = FieldCount();
  if (line == nullptr || record == nullptr || record->FieldCount() != fields) return false;
  for (int i = 0; i < fields; ++i) {
    const TFieldOffset* offset = offsets_.Items(i);
    if (offset == nullptr || !Fits(*offset, length)) continue;  // past the line: keeps its value
    record->SetValueAt(i, AnsiString(line + offset->Start, offset->Size));
  }
  return true;
}

int TFixedFormat::ReadRecords(PStream& stream, PStringList& out) const {
  if (lineLength_ <= 0) return 0;
  std::string block(static_cast<size_t>(lineLength_), '\0');
  int records = 0;
  try {
    for (;;) {
      int filled = 0;
      while (filled < lineLength_) {
        const int got = stream.Read(&block[static_cast<size_t>(filled)], lineLength_ - filled);
        if (got <= 0) break;
        filled += got;
      }
      if (filled < lineLength_) break;  // a final short block is dropped
      out.Add(AnsiString(block.data(), lineLength_));
      ++records;
    }
  } catch (const std::exception&) {
    // A failing stream ends the records; those read so far stay.
  }
  return records;
}

void TFixedFormat::AfterConfig(const UiniFile&) {}

bool TFixedFormat::SkipSection(const AnsiString&) { return false; }

}  // namespace UFC
