#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/system/PInt32.h"
#include "foundation/io/ShareMenException.h"

using namespace UFC;

namespace {

// Each case works in its own folder, since the counter lives under the
// current folder and cases run in parallel.
class PInt32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pint32-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(tmpl));
    dir_ = tmpl;
    ASSERT_NE(nullptr, ::getcwd(old_, sizeof old_));
    ASSERT_EQ(0, ::chdir(dir_.c_str()));
  }
  void TearDown() override {
    ASSERT_EQ(0, ::chdir(old_));
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  static std::vector<unsigned char> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
  }
  static bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }

  std::string dir_;
  char old_[4096] = {};
};

std::string CodeText(int code) { return ShareMenException(code).what(); }

}  // namespace

TEST_F(PInt32Test, NewNameCreatesFourZeroBytesAndCounts) {
  PInt32 c;
  EXPECT_EQ(0, c.Get()) << "detached";
  c.Set(5);
  c.Add(1);
  EXPECT_EQ(0, c.Get()) << "a detached counter ignores writes";

  c.Attach("App.U.Order.NID.Seq.20101005");
  EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 0}), FileBytes("Persistent/App.U.Order.NID.Seq.20101005"));
  EXPECT_EQ(0, c.Get());
  c.Add(1);
  c.Add(1);
  c.Add(1);
  EXPECT_EQ(3, c.Get());
  c.Set(0x01020304);
  EXPECT_EQ((std::vector<unsigned char>{4, 3, 2, 1}), FileBytes("Persistent/App.U.Order.NID.Seq.20101005"))
      << "least significant byte first";
}

TEST_F(PInt32Test, ValueSurvivesDetachAndRemoveStartsAgain) {
  {
    PInt32 c;
    c.Attach("n");
    c.Set(7);
    c.Detach();
    EXPECT_EQ(0, c.Get());
    c.Attach("n");
    EXPECT_EQ(7, c.Get());
  }
  PInt32 c;
  c.Attach("n");
  EXPECT_EQ(7, c.Get()) << "the destructor detached";
  c.Remove();
  EXPECT_FALSE(Exists("Persistent/n"));
  c.Attach("n");
  EXPECT_EQ(0, c.Get());
}

TEST_F(PInt32Test, SecondAttachInTheSameProcessFailsAndHoldsNothing) {
  PInt32 first;
  first.Attach("held");
  first.Set(9);
  PInt32 second;
  try {
    second.Attach("held");
    FAIL() << "second attach succeeded";
  } catch (const ShareMenException& e) {
    EXPECT_EQ(CodeText(-1), e.what());
  }
  EXPECT_EQ(0, second.Get());
  second.Set(1);
  EXPECT_EQ(9, first.Get()) << "the failed attach wrote nothing";
  first.Detach();
  // the failed attach released its file, so the name is free again
  PInt32 third;
  third.Attach("held");
  EXPECT_EQ(9, third.Get());
}

TEST_F(PInt32Test, AttachInAnotherProcessFailsWhileHeld) {
  auto childAttach = [] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int rc = 0;
      try {
        PInt32 c;
        c.Attach("shared");
        rc = c.Get() == 11 ? 10 : 11;
      } catch (const ShareMenException& e) {
        rc = std::strcmp(e.what(), ShareMenException(-1).what()) == 0 ? 20 : 21;
      } catch (...) {
        rc = 30;
      }
      ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  PInt32 held;
  held.Attach("shared");
  held.Set(11);
  EXPECT_EQ(20, childAttach()) << "refused with code -1 while this process holds it";
  held.Detach();
  EXPECT_EQ(10, childAttach()) << "attached and read the value once released";
}

TEST_F(PInt32Test, NamesThatLeaveTheFolderAreRefused) {
  for (const char* name : {"../escape", "a/b", "..", ".", ""}) {
    PInt32 c;
    EXPECT_THROW(c.Attach(name), ShareMenException) << name;
    EXPECT_EQ(0, c.Get()) << name;
  }
  EXPECT_FALSE(Exists("escape"));
}

TEST_F(PInt32Test, UnopenableFileRaisesCodeMinusOne) {
  ASSERT_EQ(0, ::mkdir("Persistent", 0755));
  ASSERT_EQ(0, ::mkdir("Persistent/dir", 0777));  // a folder where the file should be
  PInt32 c;
  try {
    c.Attach("dir");
    FAIL() << "attached a folder";
  } catch (const ShareMenException& e) {
    EXPECT_EQ(CodeText(-1), e.what());
  }
}

TEST_F(PInt32Test, ACounterPlantedAsALinkOrASpecialFileIsNotWrittenThrough) {
  ASSERT_EQ(0, ::mkdir("Persistent", 0755));
  {
    std::ofstream victim("victim", std::ios::binary);  // a user's file, two bytes long
    victim << "ab";
  }
  ASSERT_EQ(0, ::symlink("../victim", "Persistent/linked"));
  ASSERT_EQ(0, ::mkfifo("Persistent/pipe", 0600));
  for (const char* name : {"linked", "pipe"}) {
    PInt32 c;
    try {
      c.Attach(name);
      c.Add(1);
      FAIL() << "attached " << name;
    } catch (const ShareMenException& e) {
      EXPECT_EQ(CodeText(-1), e.what()) << name;
    }
    EXPECT_EQ(0, c.Get()) << name;
  }
  EXPECT_EQ((std::vector<unsigned char>{'a', 'b'}), FileBytes("victim")) << "neither grown nor overwritten";
}

// A counter another user could have planted or may write would decide the
// day's order IDs (a value past the limit stops every order): refused, and
// its bytes left alone. A second name of another file is refused too.
TEST_F(PInt32Test, ACounterOthersMayWriteOrThatHasAnotherNameIsRefused) {
  ASSERT_EQ(0, ::mkdir("Persistent", 0755));
  const std::vector<unsigned char> planted{0x00, 0x00, 0x10, 0x00};  // 1048576: no order ID left
  const auto plant = [&](const char* path, mode_t mode) {
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(planted.data()), static_cast<std::streamsize>(planted.size()));
    }
    ::chmod(path, mode);
  };
  plant("Persistent/group", 0660);
  plant("Persistent/all", 0606);
  plant("elsewhere", 0600);
  ASSERT_EQ(0, ::link("elsewhere", "Persistent/second"));
  for (const char* name : {"group", "all", "second"}) {
    PInt32 c;
    try {
      c.Attach(name);
      FAIL() << "attached " << name;
    } catch (const ShareMenException& e) {
      EXPECT_EQ(CodeText(-1), e.what()) << name;
    }
    EXPECT_EQ(0, c.Get()) << name;
    EXPECT_EQ(planted, FileBytes(std::string("Persistent/") + name)) << name;
  }
}

TEST_F(PInt32Test, AnotherUsersCounterIsRefused) {
  ASSERT_EQ(0, ::mkdir("Persistent", 0755));
  {
    std::ofstream out("Persistent/theirs", std::ios::binary);
    out << "abcd";
  }
  ::chmod("Persistent/theirs", 0644);
  if (::chown("Persistent/theirs", 65534, 65534) != 0) GTEST_SKIP() << "cannot give a file to another user here";
  PInt32 c;
  EXPECT_THROW(c.Attach("theirs"), ShareMenException);
  EXPECT_EQ(0, c.Get());
  EXPECT_EQ((std::vector<unsigned char>{'a', 'b', 'c', 'd'}), FileBytes("Persistent/theirs"));
}

// The folder decides too: whoever can write it can remove or rename a
// counter of ours between sessions (the day would start again at 0, or from
// another kind's value, and order IDs repeat), or plant the next day's. A
// Persistent folder planted by another user, one others may write, or a link
// to a folder is refused, and nothing is created in it.
TEST_F(PInt32Test, ACounterFolderOthersMayWriteOrThatIsALinkIsRefused) {
  struct Case {
    const char* label;
    mode_t mode;
    bool link;
  };
  const Case cases[] = {
      {"writable by the group", 0775, false},
      {"writable by all", 0777, false},
      {"writable by all, sticky", 01777, false},
      {"a link to a folder of ours", 0755, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(0, ::mkdir("target", 0700));
    ASSERT_EQ(0, ::chmod("target", c.mode));
    ASSERT_EQ(0, c.link ? ::symlink("target", "Persistent") : ::rename("target", "Persistent"));
    PInt32 counter;
    try {
      counter.Attach("A.U.Order.NID.Seq.20240102");
      FAIL() << "attached";
    } catch (const ShareMenException& e) {
      EXPECT_EQ(CodeText(-1), e.what());
    }
    EXPECT_FALSE(Exists(c.link ? "target/A.U.Order.NID.Seq.20240102" : "Persistent/A.U.Order.NID.Seq.20240102"));
    std::system("rm -rf Persistent target");
  }
}

TEST_F(PInt32Test, AnotherUsersCounterFolderIsRefused) {
  ASSERT_EQ(0, ::mkdir("Persistent", 0755));
  if (::chown("Persistent", 65534, 65534) != 0) GTEST_SKIP() << "cannot give a folder to another user here";
  PInt32 counter;
  EXPECT_THROW(counter.Attach("A.U.Order.NID.Seq.20240102"), ShareMenException);
  EXPECT_FALSE(Exists("Persistent/A.U.Order.NID.Seq.20240102"));
}

// The folder is made writable by its owner only, whatever the umask, so that
// it passes the rule above.
TEST_F(PInt32Test, ANewCounterFolderIsWritableByItsOwnerOnlyWhateverTheUmask) {
  const mode_t previous = ::umask(002);
  PInt32 counter;
  EXPECT_NO_THROW(counter.Attach("A.U.Order.NID.Seq.20240102"));
  ::umask(previous);
  struct stat st {};
  ASSERT_EQ(0, ::stat("Persistent", &st));
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}
