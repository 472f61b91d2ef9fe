/*
 * Copies the bytes into a memfd and publishes its /proc/self/fd path only after the whole copy
 * succeeded.
 */
#include "platform/core/MemoryFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

MemoryFile::MemoryFile(const void* data, std::size_t size) {
  const int fd = memfd_create("resource", MFD_CLOEXEC);
  if (fd < 0) return;
  const char* bytes = static_cast<const char*>(data);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, bytes + written, size - written);
    // A signal interrupted the write before it copied anything, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return;
    }
    written += static_cast<std::size_t>(n);
  }
  fd_ = fd;
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace platform
