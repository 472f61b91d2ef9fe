#include "foundation/io/SocketException.h"

#include <cerrno>

namespace UFC {

namespace {

struct CodeText {
  int code;
  const char* text;
};

// The fixed texts were keyed by Windows error numbers; on Linux the socket
// calls report errno, so each text is keyed by its errno equivalent as well.
// The Windows Sockets numbers (100xx) do not collide with errno values and
// keep their texts.
constexpr CodeText kTexts[] = {
    {EMFILE, "Socket error: Cannot open a file."},
    {ENFILE, "Socket error: Cannot open a file."},
    {EBADF,
     "Socket error: One or more of the file descriptor sets specified a file descriptor that is not a valid "
     "open file descriptor or specified a file descriptor that does not support selection."},
    {EFAULT, "Socket error: addr or addrlen is an invalid pointer, or addrlen is too small."},
    {EINVAL, "Socket error: A parameter is outside the acceptable range."},
    {EINTR, "Socket error: A signal interrupted the call."},
    {EISDIR,
     "Socket error: One or more the file descriptor sets specified a file descriptor that refers to an open "
     "directory."},
    {EAGAIN, "Socket error: The socket is marked as non-blocking and no connections are present to be accepted."},
    {ENOTSOCK, "Socket error: The descriptor is not a socket."},
    {EOPNOTSUPP, "Socket error: The referenced socket is not a type that supports connection-oriented service."},
    {ENETDOWN, "Socket error: The network subsystem has failed."},
    {ENOBUFS, "Socket error: No buffer space is available."},
    {10035, "Socket error: The socket is marked as non-blocking and no connections are present to be accepted."},
    {10038, "Socket error: The descriptor is not a socket."},
    {10045, "Socket error: The referenced socket is not a type that supports connection-oriented service."},
    {10050, "Socket error: The network subsystem has failed."},
    {10055, "Socket error: No buffer space is available."},
};

}  // namespace

std::string SocketException::TextOf(int code) {
  for (const CodeText& entry : kTexts) {
    if (entry.code == code) return entry.text;
  }
  return "Socket error: Unknown error." + std::to_string(code);
}

SocketException::SocketException(const char* message) : Exception(message) {}
SocketException::SocketException(const std::string& message) : Exception(message) {}
SocketException::SocketException(int code) : Exception(TextOf(code)) {}

}  // namespace UFC
