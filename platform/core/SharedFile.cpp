#include "platform/core/SharedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

SharedFile::~SharedFile() { Close(); }

SharedFileStep SharedFile::Open(const char* path, size_t size, FileRefusal* refusal) {
  Close();
  // A counter planted as a link to another file (or a device) must not have
  // its bytes overwritten, nor one planted or writable by another user be
  // believed; nor may anyone else be able to remove, rename or swap it in
  // its folder between our sessions.
  FileRule rule;
  rule.ownedByUser = true;
  rule.notWritableByOthers = true;
  rule.singleLink = true;
  rule.inOwnFolder = true;
  const CheckedFile file = OpenCheckedFile(path, O_RDWR | O_CREAT, 0644, rule);
  if (refusal != nullptr) *refusal = file.refusal;
  if (file.fd < 0) return SharedFileStep::Open;
  const int fd = file.fd;
  // flock, not fcntl locks: only flock excludes a second open in this process.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return SharedFileStep::Open;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (static_cast<size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0)) {
    ::close(fd);
    return SharedFileStep::Size;
  }
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    ::close(fd);
    return SharedFileStep::Map;
  }
  fd_ = fd;
  view_ = view;
  size_ = size;
  return SharedFileStep::None;
}

void SharedFile::Flush() {
  // The shared mapping already outlives a crash of the process; this only
  // starts the write to the disk.
  if (view_ != nullptr) ::msync(view_, size_, MS_ASYNC);
}

void SharedFile::Close() {
  if (view_ != nullptr) {
    ::msync(view_, size_, MS_SYNC);
    ::munmap(view_, size_);
    view_ = nullptr;
  }
  if (fd_ >= 0) {
    ::close(fd_);  // closing the last descriptor releases the flock
    fd_ = -1;
  }
  size_ = 0;
}


}  // namespace platform
