#include "orderconn/DebugLogOwner.h"

#include <mutex>

#include "foundation/BufferedLog.h"
#include "foundation/Exception.h"
#include "foundation/Log.h"

namespace UFC {

namespace {

// The owned log beside the lock that guards swapping it.
struct OwnedLog {
  std::mutex mutex;
  BufferedLog* log = nullptr;  // guarded by mutex; installed while not null
};

OwnedLog& Owned() {
  static OwnedLog* owned = new OwnedLog;  // never destroyed: logging may go on to the end
  return *owned;
}

}  // namespace

bool DebugLogOwner::Replace(const char* path) {
  BufferedLog* fresh = nullptr;
  try {
    fresh = new BufferedLog(path != nullptr ? path : "", kBufferBytes, 1);
  } catch (const Exception&) {
    return false;
  }
  OwnedLog& owned = Owned();
  std::scoped_lock lock(owned.mutex);
  LogObject* previous = SetLogObject(fresh);
  // Once uninstalled no line can reach the old log (lines are written under
  // the log's own lock), so it can go. Another installer's object is theirs.
  if (owned.log != nullptr && previous == owned.log) delete owned.log;
  owned.log = fresh;
  return true;
}

}  // namespace UFC
