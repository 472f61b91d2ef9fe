#include "orderconn/DebugLogOwner.h"

#include <mutex>

#include "foundation/log/BufferedLog.h"
#include "foundation/io/Exception.h"
#include "foundation/log/Log.h"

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

bool DebugLogOwner::Replace(const char* path, std::string* why) {
  OwnedLog& owned = Owned();
  std::scoped_lock lock(owned.mutex);
  // The current log goes first, as the connection's log switch always did:
  // a path that cannot be opened leaves no log file of ours. Lines are
  // written under the log's own lock, so an uninstalled log gets none.
  LogObject* installed = SetLogObject(nullptr);
  if (owned.log != nullptr && installed == owned.log) {
    delete owned.log;
    installed = nullptr;
  }
  // A log of ours that someone installed another over stays alive: they may
  // put it back.
  owned.log = nullptr;
  try {
    owned.log = new BufferedLog(path != nullptr ? path : "", kBufferBytes, 1);
  } catch (const Exception& e) {
    if (why != nullptr) *why = e.what();
    SetLogObject(installed);  // another installer's log stays installed
    return false;
  }
  SetLogObject(owned.log);
  return true;
}

}  // namespace UFC
