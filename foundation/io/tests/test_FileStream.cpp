/*
 * Exercises the file streams against real files in a temporary directory made before a test and
 * removed after it. Where a file is reopened or deleted later, the first stream sits in an inner
 * scope so that it has ended by then. The cases cover positions and sizes, failures that return a
 * value against those that raise FileException, and offsets too large for an int.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "foundation/io/FileException.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/FileStreamEx.h"
#include "foundation/io/FileUtil.h"

using namespace UFC;

namespace {

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the template must be a writable array.
    char tmpl[] = "/tmp/qx_fs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  std::string dir_;
};

}  // namespace

TEST_F(FileStreamTest, ReadWriteSeekSize) {
  const std::string p = Path("a.bin");
  {
    FileStream f(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_BINARY);
    EXPECT_EQ(f.Write("hello world", 11), 11);
    EXPECT_EQ(f.Position(), 11);
    EXPECT_EQ(f.Seek(6, 0), 6);
    EXPECT_EQ(f.Size(), 11);
    EXPECT_EQ(f.Position(), 6);  // Size leaves the position where it was
    char buf[16] = {};
    // The stream stands at 6 of 11 bytes, so a request for 16 returns the 5 left; the zeroed
    // buffer supplies the terminator.
    EXPECT_EQ(f.Read(buf, 16), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(f.Read(buf, 16), 0);
    // From 11, moving back 100 would land at -89; the failure is returned, not thrown, and
    // Position reports -1 afterwards.
    EXPECT_EQ(f.Seek(-100, 1), -1);
    EXPECT_EQ(f.Position(), -1);
    f.Commit();
  }
  EXPECT_EQ(RemoveFile(p.c_str()), 1);
  EXPECT_EQ(RemoveFile(p.c_str()), 0);
}

TEST_F(FileStreamTest, OpenFailureText) {
  const std::string p = Path("missing.bin");
  try {
    FileStream f(p.c_str(), O_RDONLY);
    FAIL() << "opened a missing file";
  } catch (const FileException& e) {
    EXPECT_EQ(std::string(e.what()), "File Exception: Open file " + p + " failed.");
  }
  EXPECT_THROW(FileStreamEx(p.c_str(), "r"), FileException);
  EXPECT_THROW(FileStream(nullptr, O_RDONLY), FileException);
}

TEST_F(FileStreamTest, ReadErrorRaises) {
  const std::string p = Path("w.bin");
  FileStream f(p.c_str(), O_WRONLY | O_CREAT);
  char c;
  EXPECT_THROW(f.Read(&c, 1), FileException);
  FileStream r(p.c_str(), O_RDONLY);
  EXPECT_THROW(r.Write("x", 1), FileException);
}

TEST_F(FileStreamTest, FileStreamExBlocks) {
  const std::string p = Path("log.txt");
  {
    FileStreamEx f(p.c_str(), "w", 1);
    EXPECT_EQ(f.Write("abc", 3), 3);
    EXPECT_EQ(f.Size(), 3);
  }
  {
    FileStreamEx f(p.c_str(), "a+", 0);
    EXPECT_EQ(f.Write("def", 3), 3);
    f.Flush();
    EXPECT_EQ(f.Seek(0, 0), 0);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 6), 6);
    EXPECT_STREQ(buf, "abcdef");
    EXPECT_EQ(f.Read(buf, 1), 0);  // a short block reads as 0
    // Unlike FileStream, whose failed Seek returns -1, this class raises.
    EXPECT_THROW(f.Seek(-10, 0), FileException);
  }
}

TEST_F(FileStreamTest, MakeDir) {
  const std::string d = Path("sub");
  EXPECT_NE(MakeDir(d.c_str()), 0);
  EXPECT_EQ(MakeDir(d.c_str()), 0);  // exists already
}

// A stream past 2 GiB (a sparse file here) keeps reading from the right
// place: the 32-bit position stops at its largest value instead of wrapping,
// and asking the size does not move the real offset.
TEST_F(FileStreamTest, StreamsPastTheThirtyTwoBitPosition) {
  const std::string path = Path("large");
  const long long big = 0x80000000LL + 64;
  {
    FileStream out(path.c_str(), O_RDWR | O_CREAT | O_TRUNC);
    ASSERT_EQ(0, ftruncate(out.Handle(), big));
    ASSERT_EQ(0x7fffff00, out.Seek(0x7fffff00, 0));
    std::string tail(512, 'q');
    // Starting at 2147483392, 512 bytes end at 2147483904, which is 257 past the largest int, so
    // Position reports the limit.
    EXPECT_EQ(512, out.Write(tail.data(), 512));
    EXPECT_EQ(0x7fffffff, out.Position());
  }
  FileStream in(path.c_str(), O_RDONLY);
  EXPECT_EQ(0x7fffffff, in.Size());
  ASSERT_EQ(0x7fffff00, in.Seek(0x7fffff00, 0));
  char buffer[300];
  ASSERT_EQ(300, in.Read(buffer, 300));
  EXPECT_EQ(0x7fffffff, in.Position());
  EXPECT_EQ(0x7fffffff, in.Size());
  // The first 300 bytes end 45 past the limit, leaving 212 of the 512. Had Size put the offset
  // back to its clamped value, 257 bytes would remain and this count would differ.
  ASSERT_EQ(212, in.Read(buffer, 300)) << "the size query left the offset where reading stood";
  EXPECT_EQ('q', buffer[211]);
}
