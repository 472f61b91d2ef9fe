#pragma once
#include <string>

namespace UFC {

// Creates a directory with mode (less the umask); non-zero on success, 0
// when it failed or exists.
int MakeDir(const char* path, int mode = 0777);
// Deletes a file; 1 on success, 0 on failure.
int RemoveFile(const char* path);

// A file being written under a name of its own before it is renamed into
// place. Its writer holds it under an exclusive lock for as long as fd is
// open; the lock goes with the writer, even one that was killed, so a file
// under such a name that nobody holds was abandoned.
struct LockedTempFile {
  std::string path;
  int fd = -1;
};

// Creates and locks an empty file named prefix followed by six characters
// that nobody else uses (created exclusively, whatever the process or
// thread); fd is -1 when it cannot.
LockedTempFile CreateLockedTempFile(const std::string& prefix);
// Deletes the files of folder named namePrefix followed by six characters
// that no writer holds locked.
void RemoveAbandonedTempFiles(const std::string& folder, const std::string& namePrefix);

}  // namespace UFC
