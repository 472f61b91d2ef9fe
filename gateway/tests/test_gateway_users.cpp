// The simulator's users file: its format and the owner-only rule.
#include "gateway/GatewayUsers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using gateway::GatewayUser;
using gateway::LoadUsersFile;
using gateway::ParseUsers;
using gateway::UsersFileError;

namespace {

// Four user lines give three users: the second A1 line replaces the password but keeps the first
// position. Comments, blank lines, CRLF endings, leading spaces and tabs are accepted, and a
// missing flag means 0.
TEST(GatewayUsers, ParsesLinesCommentsAdminFlagsAndLaterDuplicates) {
  const auto users = ParseUsers(
      "# users\r\n"
      "\n"
      "A1 pw1\r\n"
      "  ADM\tpw2   1\n"
      "B2 pw3 0\n"
      "A1 pw4\n",
      "f");
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].id, "A1");
  EXPECT_EQ(users[0].password, "pw4");
  EXPECT_EQ(users[0].admin, 0);
  EXPECT_EQ(users[1].id, "ADM");
  EXPECT_EQ(users[1].admin, 1);
  EXPECT_EQ(users[2].admin, 0);
}

// The cases are too few fields, too many fields and a flag that is not a number. The last puts a
// good line first, to show that lines are counted from 1.
TEST(GatewayUsers, BadLinesNameTheLineButNeverThePassword) {
  const struct {
    const char* text;
    const char* where;
  } cases[] = {{"A1\n", "line 1"}, {"A1 hunter2 1 extra\n", "line 1"}, {"ok pw\nA1 hunter2 yes\n", "line 2"}};
  for (const auto& tc : cases) {
    try {
      ParseUsers(tc.text, "users.txt");
      // Reached only when the bad text was accepted without a throw.
      ADD_FAILURE() << tc.text;
    } catch (const UsersFileError& e) {
      EXPECT_NE(std::string(e.what()).find(tc.where), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
    }
  }
}

// Covers a prefix in both directions, so a comparison that stops at the shorter text would fail
// here.
TEST(GatewayUsers, PasswordComparisonNeedsEveryCharacterAndTheLength) {
  EXPECT_TRUE(gateway::PasswordMatches("abc", "abc"));
  EXPECT_FALSE(gateway::PasswordMatches("abc", "abd"));
  EXPECT_FALSE(gateway::PasswordMatches("abc", "ab"));
  EXPECT_FALSE(gateway::PasswordMatches("abc", "abcd"));
  EXPECT_FALSE(gateway::PasswordMatches("abc", ""));
  EXPECT_TRUE(gateway::PasswordMatches("", ""));
}

// Gives each test a fresh directory and removes it with its contents.
class UsersFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/gwusers.XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, mode_t mode) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // mode changes.
    std::ofstream(path) << "A1 pw 0\n";
    // An explicit chmod gives the exact mode whatever the umask. It comes last because 0400 would
    // stop the file being opened for writing.
    chmod(path.c_str(), mode);
    return path;
  }
  std::string dir_;
};

TEST_F(UsersFileTest, OnlyAnOwnerOnlyRegularFileIsRead) {
  EXPECT_EQ(LoadUsersFile(Write("ok", 0600)).size(), 1u);
  EXPECT_EQ(LoadUsersFile(Write("ro", 0400)).size(), 1u);
  // Each mode grants group or others at least one bit. Even execute alone, 0610, is refused.
  for (mode_t mode : {0644, 0640, 0604, 0660, 0602, 0610}) {
    const std::string path = Write("open" + std::to_string(mode), mode);
    EXPECT_THROW(LoadUsersFile(path), UsersFileError) << std::oct << mode;
  }
  const std::string link = dir_ + "/link";
  // The target would be accepted by itself, so the refusal can only be due to the link.
  ASSERT_EQ(symlink(Write("target", 0600).c_str(), link.c_str()), 0);
  const std::string fifo = dir_ + "/fifo";  // no writer: opening it plainly would block
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* error;
  } refused[] = {{link, "is a symbolic link"},      {fifo, "is not a regular file"},
                 {"/dev/null", "is not a regular file"}, {dir_, "is not a regular file"},
                 {dir_ + "/missing", "No such file"}};
  for (const auto& tc : refused) {
    try {
      LoadUsersFile(tc.path);
      ADD_FAILURE() << tc.path;
    } catch (const UsersFileError& e) {
      EXPECT_NE(std::string(e.what()).find(tc.error), std::string::npos) << e.what();
    }
  }
}

}  // namespace
