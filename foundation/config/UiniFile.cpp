/*
 * Loads an INI file into a list of sections at construction and answers lookups from memory. Load
 * cuts the bytes into lines and passes each to ParseLine, which either opens a section or stores a
 * key in the one that current points to. The sections are allocated here and freed by Clear, so
 * pointers from FindSection are valid only until then.
 */
#include "foundation/config/UiniFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "foundation/io/FileException.h"

namespace UFC {

UiniFile::UiniFile(const char* path, int quiet) : path_(path) { Load(quiet); }

UiniFile::~UiniFile() { Clear(); }

void UiniFile::Clear() {
  for (int i = sections_.Count() - 1; i >= 0; --i) delete sections_.Items(i);
  sections_.DeleteAll();
}

void UiniFile::Load(int quiet) {
  // The e flag is glibc's close-on-exec: a program started by exec does not inherit the
  // descriptor.
  FILE* file = path_.c_str() != nullptr ? std::fopen(path_.c_str(), "rbe") : nullptr;
  // Linux opens a folder for reading; Windows refused it as a file.
  struct stat info {};
  if (file != nullptr && (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
    std::fclose(file);
    file = nullptr;
  }
  if (file == nullptr) {
    if (quiet) return;
    AnsiString text;
    text.Format("Can not open ini file %s ", SafeStr(path_));
    throw FileException(SafeStr(text));
  }
  // Lines as the Windows text-mode reader gave them: CR LF folds into one
  // LF, and a piece holds at most 8191 characters, its LF included.
  Section* current = nullptr;
  std::string line;
  line.reserve(kLineBufferSize);
  int c;
  while ((c = std::getc(file)) != EOF) {
    if (c == '\r') {
      // A CR without LF stays in the line. The character read ahead goes back, so in CR CR LF the
      // second CR can still pair with the LF.
      const int next = std::getc(file);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, file);
      }
    }
    line.push_back(static_cast<char>(c));
    if (c == '\n' || static_cast<int>(line.size()) == kLineBufferSize - 1) {
      ParseLine(line.data(), static_cast<int>(line.size()), current);
      line.clear();
    }
  }
  // The last line may end at the end of the file without an LF.
  if (!line.empty()) ParseLine(line.data(), static_cast<int>(line.size()), current);
  std::fclose(file);
}

void UiniFile::ParseLine(const char* text, int length, Section*& current) {
  AnsiString line(text, length);
  line.TrimLeft();
  line.TrimRight();
  const int n = line.Length();
  // The empty check comes first because the tests below read the first and last characters.
  if (n == 0 || line[0] == '#') return;

  if (line[0] == '[' && line.LastChar() == ']') {
    // For "[ab]" n is 4 and the two characters from index 1 are taken; "[]" has nothing between
    // the brackets.
    AnsiString name = n > 2 ? line.SubString(1, static_cast<uint16_t>(n - 2)) : AnsiString();
    name.TrimLeft();
    name.TrimRight();
    if (name.IsEmpty()) {
      current = nullptr;  // key lines up to the next named header are ignored
      return;
    }
    current = new Section(name);
    sections_.Add(current);
    return;
  }

  const int eq = line.Find('=');
  // The first "=" splits the line. "a=b" has n 3 and eq 1 and passes; "=b" (eq 0) and "a=" (eq 1,
  // n 2) are dropped.
  if (eq <= 0 || eq >= n - 1) return;
  AnsiString key = line.SubString(0, static_cast<uint16_t>(eq));
  AnsiString value = line.SubString(static_cast<uint16_t>(eq + 1), static_cast<uint16_t>(n - eq - 1));
  key.TrimLeft();
  key.TrimRight();
  value.TrimLeft();
  value.TrimRight();
  // Trimming can empty a key or value that passed the test above, as in " = b" before its own
  // trim, so both are checked again.
  if (current != nullptr && !key.IsEmpty() && !value.IsEmpty()) current->SetValue(key, value);
}

Section* UiniFile::FindSection(const char* name) const {
  if (name == nullptr || *name == '\0') return nullptr;
  for (int i = 0; i < sections_.Count(); ++i) {
    Section* section = sections_.Items(i);
    if (section->Name() == name) return section;
  }
  return nullptr;
}

int UiniFile::GetValue(const char* section, const char* key, AnsiString& out) const {
  if (section == nullptr || *section == '\0' || key == nullptr || *key == '\0') return 0;
  const Section* found = FindSection(section);
  return found != nullptr ? found->GetValue(key, out) : 0;
}

}  // namespace UFC
