// Files another local user may have prepared: links, FIFOs, devices, files
// others may write or own, and a hard link planted beside ours.
#include "platform/core/CheckedFile.h"
#include "platform/core/CodePage.h"
#include "platform/core/ModuleFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

using platform::FileRefusal;
using platform::FileRule;

// A file that cannot be opened also reads as the empty string, so an empty result alone does not
// prove that the file exists.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is flushed and closed at the end of its statement. The mode is set
// afterwards by chmod because the umask would strip bits such as the group write bit in 0620 at
// creation.
void Write(const std::string& path, const std::string& bytes, mode_t mode = 0600) {
  std::ofstream(path, std::ios::binary) << bytes;
  ::chmod(path.c_str(), mode);
}

// The strict rule for files we keep using. The log file test passes an empty rule instead, and its
// refusals come from links and file kinds.
FileRule OwnFile() {
  FileRule rule;
  rule.ownedByUser = true;
  rule.notWritableByOthers = true;
  rule.singleLink = true;
  return rule;
}

// Each test gets a new fixture and so a new folder, which keeps planted files from meeting those
// of another test.
class CheckedFileTest : public ::testing::Test {
 protected:
  CheckedFileTest() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/checkedfile.XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  ~CheckedFileTest() override {
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }

  std::string dir_;
};

// The open of a log file named by a caller: create or truncate, never through
// a link, never waiting, and only a regular file; a refused file keeps its bytes.
TEST_F(CheckedFileTest, ALogFileIsARegularFileReachedWithoutALinkAndNothingElseIsTruncated) {
  Write(Path("victim"), "keep me");
  struct Case {
    const char* label;
    std::function<void(const std::string& path)> plant;
    FileRefusal refusal;
  };
  // The device row reaches /dev/null through a symbolic link, so the link is what gets reported.
  // The next test opens the device by its own name and gets NotRegular.
  const Case cases[] = {
      {"no file yet", [](const std::string&) {}, FileRefusal::None},
      {"a file of ours", [](const std::string& p) { Write(p, "old lines"); }, FileRefusal::None},
      {"a link to another file",
       [&](const std::string& p) { ASSERT_EQ(::symlink(Path("victim").c_str(), p.c_str()), 0); },
       FileRefusal::Link},
      {"a link to nowhere", [&](const std::string& p) { ASSERT_EQ(::symlink(Path("made").c_str(), p.c_str()), 0); },
       FileRefusal::Link},
      {"a FIFO nobody reads", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       FileRefusal::NotRegular},
      {"a device", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0); }, FileRefusal::Link},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, FileRefusal::NotRegular},
  };
  // Numbered names (log0, log1 and so on) give each row a path that no earlier row has touched.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = Path(("log" + std::to_string(n++)).c_str());
    c.plant(path);
    // A plain write-only open of a FIFO waits for a reader, so an open that blocks would hang the
    // test at that row. O_TRUNC is passed for refused files too, so the bytes they keep show that
    // truncation did not come before the checks.
    const platform::CheckedFile file = platform::OpenCheckedFile(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600, {});
    EXPECT_EQ(file.refusal, c.refusal) << platform::CheckedFileError(file);
    if (c.refusal == FileRefusal::None) {
      ASSERT_GE(file.fd, 0);
      EXPECT_EQ(::write(file.fd, "x", 1), 1);  // blocking again, and writable
      EXPECT_EQ(::fcntl(file.fd, F_GETFL) & O_NONBLOCK, 0);
      // Close-on-exec keeps the descriptor from passing to a program started later.
      EXPECT_NE(::fcntl(file.fd, F_GETFD) & FD_CLOEXEC, 0);
      ::close(file.fd);
      // This also proves the truncation: writing one byte over "old lines" without it would leave
      // "xld lines".
      EXPECT_EQ(ReadAll(path), "x");
    } else {
      EXPECT_EQ(file.fd, -1);
    }
  }
  EXPECT_EQ(ReadAll(Path("victim")), "keep me");
  // O_CREAT through the dangling link would have created this target.
  EXPECT_FALSE(std::filesystem::exists(Path("made")));
}

TEST_F(CheckedFileTest, ADeviceOpenedByItsOwnNameIsNoRegularFile) {
  // Without O_CREAT the mode argument has no effect, hence 0.
  const platform::CheckedFile file = platform::OpenCheckedFile("/dev/null", O_WRONLY | O_APPEND, 0, {});
  EXPECT_EQ(file.refusal, FileRefusal::NotRegular);
  EXPECT_EQ(file.fd, -1);
  EXPECT_EQ(platform::CheckedFileError(file), "is not a regular file");
}

// A file of our own that we keep using (a queue file, a day counter): owned
// by us, with one name, and writable by nobody else.
TEST_F(CheckedFileTest, AFileOfOurOwnIsRefusedWhenOthersMayWriteItOrItHasAnotherName) {
  struct Case {
    const char* label;
    std::function<void(const std::string& path)> plant;
    FileRefusal refusal;
  };
  // Only write permission for others counts. 0644 adds read bits and passes, while 0620 sets the
  // group write bit and 0602 the one for everyone else.
  const Case cases[] = {
      {"ours, owner only", [](const std::string& p) { Write(p, "1234", 0600); }, FileRefusal::None},
      {"ours, readable by all", [](const std::string& p) { Write(p, "1234", 0644); }, FileRefusal::None},
      {"writable by the group", [](const std::string& p) { Write(p, "1234", 0620); }, FileRefusal::WritableByOthers},
      {"writable by all", [](const std::string& p) { Write(p, "1234", 0602); }, FileRefusal::WritableByOthers},
      {"a hard link to another file",
       [&](const std::string& p) {
         // After the link call both names lead to one file with a link count of 2, so reading the
         // planted path below also shows that "other" kept its bytes.
         Write(Path("other"), "1234");
         ASSERT_EQ(::link(Path("other").c_str(), p.c_str()), 0);
       },
       FileRefusal::MoreLinks},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = Path(("own" + std::to_string(n++)).c_str());
    c.plant(path);
    const platform::CheckedFile file =
        platform::OpenCheckedFile(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600, OwnFile());
    EXPECT_EQ(file.refusal, c.refusal);
    if (file.fd >= 0) ::close(file.fd);
    // An accepted file was emptied by O_TRUNC, and a refused one must still hold its four bytes.
    EXPECT_EQ(ReadAll(path), c.refusal == FileRefusal::None ? "" : "1234");
  }
}

TEST_F(CheckedFileTest, AnotherUsersFileIsRefusedAndKeepsItsBytes) {
  Write(Path("theirs"), "1234", 0644);
  // Giving a file away normally needs root, so an ordinary run skips here. Root may open the file
  // whatever its mode, so the refusal has to come from the owner check. Mode 0644 keeps the write
  // bits from being the cause.
  if (::chown(Path("theirs").c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give a file to another user here";
  const platform::CheckedFile file =
      platform::OpenCheckedFile(Path("theirs").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600, OwnFile());
  EXPECT_EQ(file.refusal, FileRefusal::OtherOwner);
  EXPECT_EQ(file.fd, -1);
  EXPECT_EQ(ReadAll(Path("theirs")), "1234");
}

// The rule itself, for owners this test cannot make files for.
TEST(CheckFile, OwnerAndWriteBitsAgainstTheRule) {
  const uid_t me = ::geteuid();
  // The second id must differ from the user running the test, even when that user is 65534 itself.
  const uid_t other = me == 65534 ? 65533 : 65534;
  struct Case {
    uid_t owner;
    mode_t mode;
    bool orByRoot;
    FileRefusal refusal;
  };
  // Rows with owner 0 depend on orByRoot, except when the test itself runs as root and owner 0 is
  // simply the user. With 0775 the owner is accepted and the group write bit decides. The link row
  // has mode 0777, yet Link is expected, so the file kind is reported ahead of the write bits.
  const Case cases[] = {
      {me, S_IFREG | 0755, false, FileRefusal::None},
      {other, S_IFREG | 0755, true, FileRefusal::OtherOwner},
      {0, S_IFREG | 0755, true, FileRefusal::None},
      {0, S_IFREG | 0755, false, me == 0 ? FileRefusal::None : FileRefusal::OtherOwner},
      {0, S_IFREG | 0775, true, FileRefusal::WritableByOthers},
      {me, S_IFREG | 0757, true, FileRefusal::WritableByOthers},
      {me, S_IFLNK | 0777, true, FileRefusal::Link},
      {me, S_IFIFO | 0600, true, FileRefusal::NotRegular},
      {me, S_IFCHR | 0600, true, FileRefusal::NotRegular},
  };
  for (const Case& c : cases) {
    struct stat st {};
    st.st_uid = c.owner;
    st.st_mode = c.mode;
    // A count of 1 matches an ordinary file. The rule below does not set singleLink, so these rows
    // turn on owner, kind and mode.
    st.st_nlink = 1;
    FileRule rule;
    rule.ownedByUser = true;
    rule.orByRoot = c.orByRoot;
    rule.notWritableByOthers = true;
    EXPECT_EQ(platform::CheckFile(st, rule), c.refusal) << "owner " << c.owner << " mode " << std::oct << c.mode;
  }
}

TEST(ModuleFile, TheProgramIsItsOwnFileAndALibraryItsSharedObject) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  // ReadAll serves only as an address inside the test program, and GetACP below as one inside the
  // shared library. Linking the platform code statically would make both name the program.
  EXPECT_EQ(platform::ModuleFileOf(reinterpret_cast<const void*>(&ReadAll)), program);
  EXPECT_EQ(platform::ModuleFolderOf(reinterpret_cast<const void*>(&ReadAll)), program.substr(0, program.rfind('/')));
  const std::string library = platform::ModuleFileOf(reinterpret_cast<const void*>(&platform::GetACP));
  EXPECT_EQ(std::filesystem::path(library).filename(), "libplatform.so");
  EXPECT_TRUE(std::filesystem::path(library).is_absolute());
  // A null address belongs to no module and gives an empty path.
  EXPECT_EQ(platform::ModuleFileOf(nullptr), "");
}

}  // namespace
