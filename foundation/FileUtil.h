#pragma once

namespace UFC {

// Creates a directory; non-zero on success, 0 when it failed or exists.
int MakeDir(const char* path);
// Deletes a file; 1 on success, 0 on failure.
int RemoveFile(const char* path);

}  // namespace UFC
