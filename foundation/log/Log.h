#pragma once
#include "foundation/log/LogObject.h"

namespace UFC {

// One line each: the local time "hh:mm:ss.mmm" directly followed by the
// formatted message, to the installed log object and to standard output.
// Returns the message's length; an empty message raises Exception
// " vsnprintf failed". Any thread may log; lines never interleave.
int WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As WriteLog while debug logging is on; otherwise 0 and nothing written.
int WriteDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void EnableDebugLog(int enable);
// Whether WriteDebugLog writes now.
bool IsDebugLogEnabled();
// Installs a log object (or none) and returns the previous one. The object
// must outlive its installation; the log does not own it.
LogObject* SetLogObject(LogObject* object);

}  // namespace UFC
