#pragma once
#include <cstddef>
#include <string>

namespace platform {

// An anonymous file in memory holding a copy of some bytes, reachable by a
// path for code that can only open files by name (the INI reader reading a
// built-in resource when no folder can be written). Gone when destroyed.
class MemoryFile {
 public:
  MemoryFile(const void* data, std::size_t size);
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile();

  bool IsOpen() const { return fd_ >= 0; }
  // Opens the content from its start each time; empty when not open.
  const char* Path() const { return path_.c_str(); }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace platform
