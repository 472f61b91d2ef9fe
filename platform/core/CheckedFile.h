#pragma once
// Files and programs that another local user may have prepared: opened
// without following a link and without waiting on a FIFO or device, and
// used only when the file itself passes the rule that its use asks for.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace platform {

// What a file must be beyond a regular file reached without a link.
struct FileRule {
  bool ownedByUser = false;         // owned by this process's user...
  bool orByRoot = false;            // ...or by root
  bool notWritableByOthers = false; // no write bit for group or others
  bool singleLink = false;          // no second name (a planted hard link)
  bool inOwnFolder = false;         // its folder passes CheckFolder: nobody else can swap, remove or plant it
};

// Why a file was not used.
enum class FileRefusal {
  None,
  Failed,                  // the open itself failed for another reason: see the error
  Link,                    // a symbolic link
  NotRegular,              // a folder, FIFO, device or socket
  OtherOwner,              // owned by another user
  WritableByOthers,        // group or others may write it
  MoreLinks,               // it has another name
  FolderLink,              // its folder is a symbolic link
  FolderOtherOwner,        // its folder is owned by another user
  FolderWritableByOthers,  // group or others may write its folder
};

// The refusal in words, to follow a file name: "is a symbolic link".
const char* FileRefusalText(FileRefusal refusal);
FileRefusal CheckFile(const struct stat& st, const FileRule& rule);
// A folder of our own: not a link, owned by this user and writable by
// nobody else (Link, OtherOwner, WritableByOthers; Failed for anything
// but a folder).
FileRefusal CheckFolder(const struct stat& st);

struct CheckedFile {
  int fd = -1;  // close-on-exec and blocking; -1 when refused
  FileRefusal refusal = FileRefusal::Failed;
  int error = 0;  // errno of a failed open
};

// Opens path with flags (access mode, O_CREAT, O_APPEND, O_TRUNC, O_PATH),
// never through a link in its last part and never waiting, and keeps it only
// when it is a regular file that meets rule. O_TRUNC is applied only to a file
// that passed, so a refused file keeps its bytes. When the open itself is
// refused (no permission, a link, a folder), the name is examined so that
// the refusal says why.
CheckedFile OpenCheckedFile(const char* path, int flags, mode_t mode, const FileRule& rule);

// Opens path as a folder (an O_PATH descriptor to open files in with
// openat), never through a link in its last part, and keeps it only when it
// passes CheckFolder.
CheckedFile OpenCheckedFolder(const char* path);

// "is a symbolic link", or for a failed open the system's text of the error.
std::string CheckedFileError(const CheckedFile& file);

}  // namespace platform
