#include "foundation/io/ThreadException.h"

#include <cerrno>

namespace UFC {

// The texts were keyed by Windows error numbers (8, 19, 37); the errno
// values that pthread_create reports for the same causes map onto them.
std::string ThreadException::TextOf(int code) {
  switch (code) {
    case 8:
    case EAGAIN:
    case ENOMEM:
      return "PThread error: The system lacked the necessary resources to create another thread.";
    case 19:
    case EFAULT:
      return "PThread error: Thread or attr is an invalid pointer.";
    case 37:
    case EINVAL:
      return "PThread error: Attr is not an initialized thread attribute object.";
    default:
      return "PThread error: Unknown error";
  }
}

ThreadException::ThreadException(int code) : Exception(TextOf(code)) {}

}  // namespace UFC
