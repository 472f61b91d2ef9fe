/*
 * Opens a file or folder and then checks the open descriptor with fstat, so what was checked is
 * what the caller gets, even if the name is replaced in between. When the rule asks for it,
 * OpenCheckedFile first opens the folder through OpenCheckedFolder and looks up the last part of
 * the path inside that descriptor. CheckFile then decides, and truncation waits for its verdict.
 * The fd in a successful result belongs to the caller; a refused one is closed before the return.
 */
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
    case FileRefusal::FolderLink:
      return "is in a folder reached through a symbolic link";
    case FileRefusal::FolderOtherOwner:
      return "is in a folder owned by another user";
    case FileRefusal::FolderWritableByOthers:
      return "is in a folder writable by other users";
  }
  return "cannot be used";
}

FileRefusal CheckFile(const struct stat& st, const FileRule& rule) {
  // With O_PATH and O_NOFOLLOW the kernel opens the link itself, so fstat can report a link here
  // too.
  if (S_ISLNK(st.st_mode)) return FileRefusal::Link;
  if (!S_ISREG(st.st_mode)) return FileRefusal::NotRegular;
  // For effective user 1000, a file of uid 0 passes only when orByRoot is set, and one of uid 1001
  // never does.
  if (rule.ownedByUser && st.st_uid != ::geteuid() && !(rule.orByRoot && st.st_uid == 0))
    return FileRefusal::OtherOwner;
  if (rule.notWritableByOthers && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return FileRefusal::WritableByOthers;
  if (rule.singleLink && st.st_nlink > 1) return FileRefusal::MoreLinks;
  return FileRefusal::None;
}

// Stricter than CheckFile: root gets no exception, so a root-owned folder is refused to an
// ordinary user.
FileRefusal CheckFolder(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return FileRefusal::Link;
  if (!S_ISDIR(st.st_mode)) return FileRefusal::Failed;
  if (st.st_uid != ::geteuid()) return FileRefusal::OtherOwner;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return FileRefusal::WritableByOthers;
  return FileRefusal::None;
}

CheckedFile OpenCheckedFolder(const char* path) {
  CheckedFile result;
  if (path == nullptr || path[0] == '\0') {
    result.error = ENOENT;
    return result;
  }
  // O_PATH needs no read permission on the folder and is enough for openat and fstat.
  const int fd = ::open(path, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    result.error = errno;
    // The open error does not say clearly that the name is a link, so lstat looks. errno is saved
    // first because lstat may overwrite it.
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) result.refusal = FileRefusal::Link;
    return result;
  }
  if (::fstat(fd, &st) != 0) {
    result.error = errno;
    ::close(fd);
    return result;
  }
  result.refusal = CheckFolder(st);
  if (result.refusal != FileRefusal::None) {
    ::close(fd);
    return result;
  }
  result.fd = fd;
  return result;
}

namespace {

FileRefusal FolderRefusalOf(FileRefusal refusal) {
  switch (refusal) {
    case FileRefusal::Link:
      return FileRefusal::FolderLink;
    case FileRefusal::OtherOwner:
      return FileRefusal::FolderOtherOwner;
    case FileRefusal::WritableByOthers:
      return FileRefusal::FolderWritableByOthers;
    // Failed stays as it is, so the message carries the folder's own errno text.
    default:
      return refusal;
  }
}

// Closes a descriptor of ours when the scope ends (AT_FDCWD is none).
struct FolderHandle {
  // AT_FDCWD is negative, so the destructor skips it, and openat with it resolves a path just as
  // open does.
  int fd = AT_FDCWD;
  ~FolderHandle() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

CheckedFile OpenCheckedFile(const char* path, int flags, mode_t mode, const FileRule& rule) {
  CheckedFile result;
  if (path == nullptr || path[0] == '\0') {
    result.error = ENOENT;
    return result;
  }
  // The file is then opened inside the folder that was checked, never by
  // its whole path again.
  FolderHandle folder;
  const char* name = path;
  if (rule.inOwnFolder) {
    const char* slash = std::strrchr(path, '/');
    // "conf/a.ini" gives folder "conf" and name "a.ini", "/a.ini" gives "/", and a bare "a.ini"
    // gives ".". A path ending in a slash leaves an empty name, which openat rejects.
    const std::string folderPath =
        slash == nullptr ? std::string(".") : (slash == path ? std::string("/") : std::string(path, slash));
    const CheckedFile checked = OpenCheckedFolder(folderPath.c_str());
    if (checked.fd < 0) {
      result.error = checked.error;
      result.refusal = FolderRefusalOf(checked.refusal);
      return result;
    }
    // From here each return closes the folder; the file's descriptor stays valid without it.
    folder.fd = checked.fd;
    if (slash != nullptr) name = slash + 1;
  }
  // No O_TRUNC yet: a file that is refused below must keep its bytes.
  const int openFlags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::openat(folder.fd, name, openFlags, mode);
  if (fd < 0) {
    result.error = errno;
    // Say why when the name itself is what the rule refuses (a link, a
    // folder, another user's file that we may not open).
    struct stat named {};
    if (::fstatat(folder.fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0) {
      const FileRefusal refusal = CheckFile(named, rule);
      // If the name meets the rule, the refusal stays Failed and the saved errno explains it.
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
  // An O_PATH descriptor accepts neither F_SETFL nor ftruncate.
  if ((flags & O_PATH) == 0) {
    // Reads and writes of a regular file never wait anyway; the flag only
    // kept the open itself from waiting.
    const int status = ::fcntl(fd, F_GETFL);
    // F_SETFL replaces the whole set of status flags, so starting from the current ones keeps
    // O_APPEND.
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
  // An error of 0 would read as success, so it is reported as EIO.
  return std::string("cannot be opened: ") + std::strerror(file.error != 0 ? file.error : EIO);
}

}  // namespace platform
