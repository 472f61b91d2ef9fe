#include "platform/core/CheckedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

const char* FileRefusalText(FileRefusal refusal) {
  switch (refusal) {
    case FileRefusal::None:
      return "is usable";
    case FileRefusal::Failed:
      return "cannot be opened";
    case FileRefusal::Link:
      return "is a symbolic link";
    case FileRefusal::NotRegular:
      return "is not a regular file";
    case FileRefusal::OtherOwner:
      return "is owned by another user";
    case FileRefusal::WritableByOthers:
      return "is writable by other users";
    case FileRefusal::MoreLinks:
      return "has another name (a hard link)";
  }
  return "cannot be used";
}

FileRefusal CheckFile(const struct stat& st, const FileRule& rule) {
  if (S_ISLNK(st.st_mode)) return FileRefusal::Link;
  if (!S_ISREG(st.st_mode)) return FileRefusal::NotRegular;
  if (rule.ownedByUser && st.st_uid != ::geteuid() && !(rule.orByRoot && st.st_uid == 0))
    return FileRefusal::OtherOwner;
  if (rule.notWritableByOthers && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return FileRefusal::WritableByOthers;
  if (rule.singleLink && st.st_nlink > 1) return FileRefusal::MoreLinks;
  return FileRefusal::None;
}

CheckedFile OpenCheckedFile(const char* path, int flags, mode_t mode, const FileRule& rule) {
  CheckedFile result;
  if (path == nullptr || path[0] == '\0') {
    result.error = ENOENT;
    return result;
  }
  // No O_TRUNC yet: a file that is refused below must keep its bytes.
  const int openFlags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::open(path, openFlags, mode);
  if (fd < 0) {
    result.error = errno;
    // Say why when the name itself is what the rule refuses (a link, a
    // folder, another user's file that we may not open).
    struct stat named {};
    if (::lstat(path, &named) == 0) {
      const FileRefusal refusal = CheckFile(named, rule);
      if (refusal != FileRefusal::None) result.refusal = refusal;
    }
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.error = errno;
    ::close(fd);
    return result;
  }
  const FileRefusal refusal = CheckFile(st, rule);
  if (refusal != FileRefusal::None) {
    ::close(fd);
    result.refusal = refusal;
    return result;
  }
  if ((flags & O_PATH) == 0) {
    // Reads and writes of a regular file never wait anyway; the flag only
    // kept the open itself from waiting.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    if ((flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0) {
      result.error = errno;
      ::close(fd);
      return result;
    }
  }
  result.fd = fd;
  result.refusal = FileRefusal::None;
  return result;
}

std::string CheckedFileError(const CheckedFile& file) {
  if (file.refusal != FileRefusal::None && file.refusal != FileRefusal::Failed) return FileRefusalText(file.refusal);
  if (file.refusal == FileRefusal::None) return FileRefusalText(FileRefusal::None);
  return std::string("cannot be opened: ") + std::strerror(file.error != 0 ? file.error : EIO);
}

}  // namespace platform
