#pragma once
// A small file mapped shared into memory and held exclusively, in place of a
// named file mapping over a file opened without sharing.
#include <cstddef>

#include "platform/core/CheckedFile.h"

namespace platform {

// Which step of opening failed.
enum class SharedFileStep { None, Open, Size, Map };

class SharedFile {
 public:
  SharedFile() = default;
  ~SharedFile();
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  // Opens or creates path, locks it against every other open (in this
  // process or another), grows it to at least size bytes and maps size
  // bytes. Only a file that nobody else could have planted or written is
  // used: a regular file reached without a link, owned by this user, with
  // no other name and writable by nobody else, in a folder of this user's
  // that nobody else may write; refusal then tells why. On
  // failure everything opened so far is released and the failing step given.
  SharedFileStep Open(const char* path, size_t size, FileRefusal* refusal = nullptr);
  // Writes the mapped bytes back to the file.
  void Flush();
  // Unmaps, unlocks and closes.
  void Close();

  void* View() const { return view_; }
  bool IsOpen() const { return view_ != nullptr; }

 private:
  int fd_ = -1;
  void* view_ = nullptr;
  size_t size_ = 0;
};


}  // namespace platform
