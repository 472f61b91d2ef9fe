/*
 * Wraps mkdir and unlink so that a null path or any failure gives 0.
 */
#include "foundation/FileUtil.h"

#include <sys/stat.h>
#include <unistd.h>

namespace UFC {

int MakeDir(const char* path) { return path != nullptr && ::mkdir(path, 0777) == 0 ? 1 : 0; }

int RemoveFile(const char* path) { return path != nullptr && ::unlink(path) == 0 ? 1 : 0; }

}  // namespace UFC
