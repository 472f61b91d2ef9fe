#include "foundation/io/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UFC {

int MakeDir(const char* path, int mode) {
  return path != nullptr && ::mkdir(path, static_cast<mode_t>(mode)) == 0 ? 1 : 0;
}

int RemoveFile(const char* path) { return path != nullptr && ::unlink(path) == 0 ? 1 : 0; }

LockedTempFile CreateLockedTempFile(const std::string& prefix) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = prefix + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    // A sweeper may have taken it for abandoned before it was locked: it is
    // then gone (or about to be), so take another name.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return {name, fd};
    ::close(fd);
  }
  return {};
}

void RemoveAbandonedTempFiles(const std::string& folder, const std::string& namePrefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != namePrefix.size() + 6 || name.compare(0, namePrefix.size(), namePrefix) != 0) continue;
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    // Still the same file under that name once it is ours: nobody writes it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace UFC
