#include "orderconn/ResourceExtractor.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "foundation/Exception.h"
#include "foundation/FileUtil.h"
#include "foundation/Log.h"
#include "orderconn/TResource.h"
#include "platform/core/MemoryFile.h"

namespace UFC {
namespace {

AnsiString ResourceName(int id) {
  AnsiString name;
  name.Format("#%d", id);
  return name;
}

// A file being written is held under an exclusive lock until it is renamed
// into place; the lock goes with its writer, even one that was killed.
struct LockedTempFile {
  AnsiString name;
  int fd = -1;
};

// Creates and locks an empty file under a name that nobody else uses
// (mkostemp makes it atomically, whatever the process, its PID namespace or
// the thread); no name when it cannot.
LockedTempFile CreateLockedTempFile(const AnsiString& path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = std::string(SafeStr(path)) + ".XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    // A sweeper may have taken it for a leftover before it was locked: the
    // file is then gone (or about to be), so take another name.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) {
      return {AnsiString(name.c_str()), fd};
    }
    close(fd);
  }
  return {};
}

// Removes what killed runs left of fileName's temporary files in folder: a
// file under such a name that nobody holds locked has no writer any more.
void RemoveLeftovers(const AnsiString& folder, const AnsiString& fileName) {
  DIR* dir = opendir(SafeStr(folder));
  if (dir == nullptr) return;
  const std::string prefix = std::string(SafeStr(fileName)) + ".";
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = std::string(SafeStr(folder)) + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(dir);
}

}  // namespace

ResourceExtractor::ResourceExtractor(platform::ModuleHandle module, const AnsiString& baseFolder)
    : module_(module), base_(baseFolder) {}

AnsiString ResourceExtractor::TempFolder() const { return base_ + "/Temp"; }

AnsiString ResourceExtractor::ExtractResource(int id, const char* type) const {
  AnsiString fileName;
  if (!ResourceFileName(id, fileName)) {
    WriteDebugLog(" Resource:[%d] not exists.", id);
    return AnsiString();
  }
  const AnsiString path = TempFolder() + "/" + fileName;
  // A file left at path itself is simply replaced below.
  RemoveLeftovers(TempFolder(), fileName);
  LockedTempFile temp;
  try {
    TResource resource(module_, ResourceName(id).c_str(), type);
    temp = CreateLockedTempFile(path);
    if (temp.fd < 0) throw Exception(std::string("Create file in ") + SafeStr(TempFolder()) + " failed.");
    resource.SaveToFile(temp.name.c_str());
    if (std::rename(temp.name.c_str(), path.c_str()) != 0) {
      throw Exception(std::string("Rename to ") + SafeStr(path) + " failed.");
    }
    close(temp.fd);
    return path;
  } catch (const std::exception& e) {
    if (temp.fd >= 0) {
      RemoveFile(temp.name.c_str());
      close(temp.fd);
    }
    WriteDebugLog(" Get Resource [%d]failed:%s", id, e.what());
    return AnsiString();
  }
}

bool ResourceExtractor::LoadLayout(int id, const char* type, TFixedFormat& layout) const {
  MakeDir(TempFolder().c_str());  // an existing folder is fine
  const AnsiString path = ExtractResource(id, type);
  if (path.Length() > 0) {
    const bool loaded = layout.LoadFromFile(path.c_str());
    RemoveFile(path.c_str());
    if (loaded) return true;
  }
  const platform::ResourceEntry* entry = platform::FindModuleResource(module_, ResourceName(id).c_str(), type);
  if (entry == nullptr) return false;
  WriteDebugLog(" Layout [%d] read from the built-in resource.", id);
  return layout.LoadFromBytes(entry->data, entry->size);
}

std::unique_ptr<UiniFile> ResourceExtractor::LoadIni(int id, const char* type) const {
  MakeDir(TempFolder().c_str());
  const AnsiString path = ExtractResource(id, type);
  if (path.Length() > 0) {
    std::unique_ptr<UiniFile> ini;
    try {
      ini = std::make_unique<UiniFile>(path.c_str(), 0);
    } catch (const std::exception& e) {
      WriteDebugLog(" Read resource file [%s] failed:%s", SafeStr(path), e.what());
    }
    RemoveFile(path.c_str());
    if (ini != nullptr) return ini;
  }
  const platform::ResourceEntry* entry = platform::FindModuleResource(module_, ResourceName(id).c_str(), type);
  if (entry == nullptr) return nullptr;
  WriteDebugLog(" Resource [%d] read from the built-in bytes.", id);
  platform::MemoryFile file(entry->data, entry->size);
  if (!file.IsOpen()) return nullptr;
  try {
    return std::make_unique<UiniFile>(file.Path(), 0);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace UFC
