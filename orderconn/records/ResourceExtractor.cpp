/*
 * Loads layouts and INI tables from a module's built-in resources by way of a short-lived file.
 * LoadLayout and LoadIni both make the Temp folder, have ExtractResource write the file, read it
 * and delete it. When either step fails they look the resource up again and read its bytes
 * directly. ExtractResource does not create the folder itself, so a caller using it alone needs
 * the folder to exist.
 */
#include "orderconn/records/ResourceExtractor.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "foundation/io/Exception.h"
#include "foundation/io/FileUtil.h"
#include "foundation/log/EscapeControl.h"
#include "foundation/log/Log.h"
#include "orderconn/records/TResource.h"
#include "platform/core/CheckedFile.h"
#include "platform/core/MemoryFile.h"

namespace UFC {
namespace {

// Never writable by others, whatever the umask: such a folder is not used.
constexpr int kTempFolderMode = 0755;

// Resources are looked up by a text form of their number: 7 becomes "#7".
AnsiString ResourceName(int id) {
  AnsiString name;
  name.Format("#%d", id);
  return name;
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
  // The file is written and then read again by its name: only in a folder
  // where nobody else could swap it between (the built-in bytes serve then).
  const platform::CheckedFile folder = platform::OpenCheckedFolder(SafeStr(TempFolder()));
  if (folder.fd >= 0) close(folder.fd);
  // Only a refused folder ends the attempt here. A plain failure to open goes on, and creating the
  // file below then decides.
  if (folder.fd < 0 && folder.refusal != platform::FileRefusal::Failed) {
    WriteDebugLog(" Temp folder [%s] not used: it %s.", EscapeForDebugLog(TempFolder()).c_str(),
                  platform::FileRefusalText(folder.refusal));
    return AnsiString();
  }
  const AnsiString path = TempFolder() + "/" + fileName;
  // A file left at path itself is simply replaced below.
  RemoveAbandonedTempFiles(SafeStr(TempFolder()), std::string(SafeStr(fileName)) + ".");
  // Declared outside the try so that the catch can still remove and close it.
  LockedTempFile temp;
  try {
    TResource resource(module_, ResourceName(id).c_str(), type);
    temp = CreateLockedTempFile(std::string(SafeStr(path)) + ".");
    if (temp.fd < 0) throw Exception(std::string("Create file in ") + SafeStr(TempFolder()) + " failed.");
    // Written through its path while the descriptor stays open; it is closed only after the
    // rename, or in the catch.
    resource.SaveToFile(temp.path.c_str());
    // On POSIX a rename replaces an existing file in one step, so a reader finds either the old
    // file or the complete new one.
    if (std::rename(temp.path.c_str(), path.c_str()) != 0) {
      throw Exception(std::string("Rename to ") + SafeStr(path) + " failed.");
    }
    close(temp.fd);
    return path;
  } catch (const std::exception& e) {
    // A negative descriptor means that no temporary file was made, so there is nothing to clean
    // up.
    if (temp.fd >= 0) {
      RemoveFile(temp.path.c_str());
      close(temp.fd);
    }
    WriteDebugLog(" Get Resource [%d]failed:%s", id, e.what());
    return AnsiString();
  }
}

bool ResourceExtractor::LoadLayout(int id, const char* type, TFixedFormat& layout) const {
  MakeDir(TempFolder().c_str(), kTempFolderMode);  // an existing folder is fine
  const AnsiString path = ExtractResource(id, type);
  if (path.Length() > 0) {
    const bool loaded = layout.LoadFromFile(path.c_str());
    // Deleted whether or not the load worked; a failed load goes on to the built-in bytes.
    RemoveFile(path.c_str());
    if (loaded) return true;
  }
  const platform::ResourceEntry* entry = platform::FindModuleResource(module_, ResourceName(id).c_str(), type);
  if (entry == nullptr) return false;
  WriteDebugLog(" Layout [%d] read from the built-in resource.", id);
  return layout.LoadFromBytes(entry->data, entry->size);
}

std::unique_ptr<UiniFile> ResourceExtractor::LoadIni(int id, const char* type) const {
  MakeDir(TempFolder().c_str(), kTempFolderMode);
  const AnsiString path = ExtractResource(id, type);
  if (path.Length() > 0) {
    std::unique_ptr<UiniFile> ini;
    try {
      // The exception is caught here so that the file is still removed and the built-in bytes get
      // their turn.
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
  // The INI reader takes a path, so the bytes are given one. The memory file must live until the
  // reader has been constructed.
  platform::MemoryFile file(entry->data, entry->size);
  if (!file.IsOpen()) return nullptr;
  try {
    return std::make_unique<UiniFile>(file.Path(), 0);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace UFC
