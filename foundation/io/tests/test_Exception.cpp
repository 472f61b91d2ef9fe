/*
 * Pins the exact texts that the exception kinds return from what(), whether given as a message or
 * looked up from a code. The code tests build an exception from a number and compare the whole
 * string, so a changed word or a lost table entry shows up. Unknown codes are covered too, because
 * their fallback text differs by kind.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "foundation/io/AllocException.h"
#include "foundation/text/AnsiString.h"
#include "foundation/io/FileException.h"
#include "foundation/io/ShareMenException.h"
#include "foundation/io/SocketException.h"
#include "foundation/io/ThreadException.h"

using namespace UFC;

TEST(Exception, KindsCarryTheirTexts) {
  EXPECT_STREQ(AllocException().what(), "Alloc memory failed");
  EXPECT_STREQ(FileException("x").what(), "x");
  EXPECT_STREQ(Exception(AnsiString().c_str()).what(), "");  // the empty string's null pointer
  try {
    throw FileException("boom");
  } catch (const Exception& e) {
    // Caught through the base reference, the derived object still yields its own text, so a
    // handler can name just the base type.
    EXPECT_STREQ(e.what(), "boom");
  }
  const SocketException original(10055);
  const SocketException copy = original;
  EXPECT_STREQ(copy.what(), original.what());
}

TEST(Exception, SocketCodes) {
  struct Case {
    int code;
    const char* text;
  };
  // 10038 and ENOTSOCK are separate table entries with one text. 10060 and -3 match no entry, so
  // the number is appended straight after the full stop, sign included.
  const Case cases[] = {
      {10060, "Socket error: Unknown error.10060"},
      {10038, "Socket error: The descriptor is not a socket."},
      {ENOTSOCK, "Socket error: The descriptor is not a socket."},
      {EINTR, "Socket error: A signal interrupted the call."},
      {EAGAIN, "Socket error: The socket is marked as non-blocking and no connections are present to be accepted."},
      {ENOBUFS, "Socket error: No buffer space is available."},
      {ENETDOWN, "Socket error: The network subsystem has failed."},
      {EMFILE, "Socket error: Cannot open a file."},
      {EFAULT, "Socket error: addr or addrlen is an invalid pointer, or addrlen is too small."},
      {-3, "Socket error: Unknown error.-3"},
  };
  for (const Case& c : cases) EXPECT_STREQ(SocketException(c.code).what(), c.text) << c.code;
}

TEST(Exception, ShareMenAndThreadCodes) {
  EXPECT_STREQ(ShareMenException(-1).what(), "File mapping error: Create mapping file error.");
  EXPECT_STREQ(ShareMenException(-2).what(), "File mapping error: Create file mapping object error.");
  EXPECT_STREQ(ShareMenException(-3).what(), "File mapping error: Map view Of file error.");
  EXPECT_STREQ(ShareMenException(5).what(), "Unknown File mapping error, code:5");
  EXPECT_STREQ(ThreadException(EAGAIN).what(),
               "PThread error: The system lacked the necessary resources to create another thread.");
  EXPECT_STREQ(ThreadException(8).what(),
               "PThread error: The system lacked the necessary resources to create another thread.");
  EXPECT_STREQ(ThreadException(EINVAL).what(), "PThread error: Attr is not an initialized thread attribute object.");
  // Unlike the socket and mapping fallbacks, this one leaves the code out of its text.
  EXPECT_STREQ(ThreadException(1234).what(), "PThread error: Unknown error");
}
