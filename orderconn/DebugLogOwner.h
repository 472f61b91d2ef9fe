#pragma once
#include <string>

namespace UFC {

// The process's debug log file. Connection cores share the one log object
// installed with SetLogObject; this is its only owner, so a core never
// deletes a log that another core installed. The log stays installed after
// the core that asked for it is gone.
class DebugLogOwner {
 public:
  static constexpr int kBufferBytes = 1024;

  // Uninstalls and deletes the log this owner made, then opens a buffered
  // log on the path (appending) and installs it. False when the file cannot
  // be opened (or is a link, FIFO, device or folder), with the reason in why:
  // no log of this owner is installed then.
  static bool Replace(const char* path, std::string* why = nullptr);
};

}  // namespace UFC
