#pragma once
// Every log line is echoed to standard output; a fuzzer logs rejected input
// thousands of times a second, so its standard output goes nowhere.
#include <fcntl.h>
#include <unistd.h>

inline void QuietStdout() {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, 1);
    ::close(null);
  }
}
