/*
 * Keeps a counter in a small mapped file, so that reads and writes go straight through a pointer
 * into the mapping. Attach checks the name, opens the file and only then sets the pointer and
 * path; that pointer being null is what marks the counter as detached everywhere else.
 */
#include "foundation/system/PInt32.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "foundation/io/FileUtil.h"
#include "foundation/log/Log.h"
#include "foundation/log/EscapeControl.h"
#include "foundation/io/ShareMenException.h"

namespace UFC {

namespace {
constexpr const char* kFolder = "Persistent";

// A name is one file inside the folder; path separators or dot names would
// reach outside it.
bool IsPlainName(const AnsiString& name) {
  const char* s = name.c_str();
  if (s == nullptr || std::strcmp(s, ".") == 0 || std::strcmp(s, "..") == 0) return false;
  return std::strchr(s, '/') == nullptr;
}
}  // namespace

PInt32::~PInt32() { Detach(); }

void PInt32::Attach(const AnsiString& name) {
  WriteLog(" Attach shm[%s]", SafeStr(name));
  // Whatever was attached before is let go first, even if the new name is then refused.
  Detach();
  if (!IsPlainName(name)) throw ShareMenException(-1);
  AnsiString path;
  path.Format("%s/%s", kFolder, SafeStr(name));
  // An existing folder is fine. Never writable by others, whatever the
  // umask: such a folder is refused below.
  MakeDir(kFolder, 0755);
  platform::FileRefusal refusal = platform::FileRefusal::None;
  switch (file_.Open(path.c_str(), sizeof(int32_t), &refusal)) {
    case platform::SharedFileStep::None:
      break;
    case platform::SharedFileStep::Open:
      // Only a refusal with a specific reason is logged; the caller gets code -1 either way.
      if (refusal != platform::FileRefusal::None && refusal != platform::FileRefusal::Failed)
        WriteLog(" Counter file [%s] not used: it %s.", EscapeControl(path).c_str(),
                 platform::FileRefusalText(refusal));
      throw ShareMenException(-1);
    case platform::SharedFileStep::Size:
      throw ShareMenException(-2);
    case platform::SharedFileStep::Map:
      throw ShareMenException(-3);
  }
  view_ = static_cast<int32_t*>(file_.View());
  path_ = path;
}

bool PInt32::AttachExisting(const AnsiString& name) {
  if (IsPlainName(name)) {
    AnsiString path;
    path.Format("%s/%s", kFolder, SafeStr(name));
    struct stat entry {};
    // lstat does not follow links, so a dangling link counts as present and goes on to Attach.
    // Errors other than ENOENT go there too, rather than being taken for absence.
    if (::lstat(path.c_str(), &entry) != 0 && errno == ENOENT) {
      WriteLog(" Attach shm[%s]", SafeStr(name));
      Detach();
      return false;
    }
  }
  Attach(name);  // whatever is there is opened, or refused, as always
  return true;
}

int32_t PInt32::Get() const { return view_ != nullptr ? *view_ : 0; }

void PInt32::Set(int32_t value) {
  if (view_ == nullptr) return;
  *view_ = value;
  file_.Flush();
}

// The sum is made unsigned because signed overflow is undefined; 2147483647 plus 1 wraps to
// -2147483648.
void PInt32::Add(int32_t delta) {
  if (view_ == nullptr) return;
  *view_ = static_cast<int32_t>(static_cast<uint32_t>(*view_) + static_cast<uint32_t>(delta));
  file_.Flush();
}

void PInt32::Detach() {
  file_.Close();
  view_ = nullptr;
  path_ = AnsiString();
}

void PInt32::Remove() {
  // Copied first, since Detach empties path_. A detached counter has no path, so nothing is
  // deleted for it.
  const AnsiString path = path_;
  Detach();
  if (path.Length() > 0) RemoveFile(path.c_str());
}

}  // namespace UFC
