/*
 * Checks the INI reader against real files: each test writes its text into a fresh temporary
 * folder, loads it and compares lookups. The cases cover trimming and ignored lines, repeated
 * sections, the cutting of long lines, files that cannot be opened, and bytes outside ASCII.
 */
#include "foundation/config/UiniFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/io/FileException.h"

using namespace UFC;

namespace {

class UiniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qx_ini_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  std::string Write(const std::string& content) {
    const std::string path = dir_ + "/t.ini";
    // Binary mode writes the bytes as given, so the tests decide where a CR stands.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return path;
  }

  static std::string Get(const UiniFile& ini, const char* section, const char* key) {
    AnsiString out("<none>");
    ini.GetValue(section, key, out);
    return SafeStr(out);
  }

  std::string dir_;
};

}  // namespace

TEST_F(UiniFileTest, KeyLinesTable) {
  // "top" stands before any header, and the first "orphan" follows a blank header, so neither
  // belongs to a section. The last line has no line end on purpose.
  const std::string path = Write(
      "top=ignored\r\n"
      "[Main]\r\n"
      " \t key \t = \t value \t \r\n"
      "empty=\r\n"
      "=novalue\r\n"
      "no equals here\r\n"
      "two=a=b\r\n"
      "  # comment=1\r\n"
      "hash=x#y\r\n"
      "dup=1\r\n"
      "dup=2\r\n"
      "Case=upper\r\n"
      "[  ]\r\n"
      "orphan=1\r\n"
      "[ Other ]\r\n"
      "orphan=2\r\n"
      "last=no line end");
  UiniFile ini(path.c_str());
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"Main", "key", "value"},      {"Main", "empty", "<none>"}, {"Main", "two", "a=b"},
      {"Main", "# comment", "<none>"}, {"Main", "hash", "x#y"},   {"Main", "dup", "2"},
      {"Main", "case", "<none>"},    {"Main", "Case", "upper"},   {"Main", "orphan", "<none>"},
      {"Other", "orphan", "2"},      {"Other", "last", "no line end"}, {"Main", "top", "<none>"},
      {"", "key", "<none>"},         {"Main", "", "<none>"},      {"Missing", "key", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(ini, c.section, c.key), c.value) << c.section << "/" << c.key;
  // Main and Other; the blank header adds no section.
  EXPECT_EQ(ini.Sections().Count(), 2);
  AnsiString out("kept");
  EXPECT_EQ(ini.GetValue("Main", "nope", out), 0);
  EXPECT_EQ(out, "kept");
}

TEST_F(UiniFileTest, DuplicateSectionsAreKeptButNotFound) {
  const std::string path = Write("[S]\na=1\n[S]\nb=2\n");
  UiniFile ini(path.c_str());
  ASSERT_EQ(ini.Sections().Count(), 2);
  // Lookup by name stops at the first S, which holds only a. The key b is reachable only through
  // the list.
  EXPECT_EQ(Get(ini, "S", "b"), "<none>");
  AnsiString out;
  EXPECT_EQ(ini.Sections().Items(1)->GetValue("b", out), 1);
  EXPECT_EQ(out, "2");
  EXPECT_EQ(ini.FindSection("S"), ini.Sections().Items(0));
  // The destructor calls Clear again, which then finds an empty list.
  ini.Clear();
  EXPECT_EQ(ini.Sections().Count(), 0);
  EXPECT_EQ(ini.FindSection("S"), nullptr);
}

TEST_F(UiniFileTest, LongLineIsReadInPieces) {
  // 10000 characters: the first 8191 form one line, the rest another.
  std::string line(8191, 'a');
  // 8191 + 2 + 1807 = 10000. The first piece is all "a" with no "=", so it is dropped, and the
  // second starts exactly at "k=".
  line += "k=" + std::string(1807, 'v');
  ASSERT_EQ(line.size(), 10000u);
  const std::string path = Write("[L]\r\n" + line + "\r\nafter=1\r\n");
  UiniFile ini(path.c_str());
  EXPECT_EQ(Get(ini, "L", "k"), std::string(1807, 'v'));
  EXPECT_EQ(Get(ini, "L", "after"), "1");
}

TEST_F(UiniFileTest, CrLfCountsAsOneCharacterInThePieceLimit) {
  // 8190 characters and CR LF fit one piece as on Windows (CR LF reads as LF).
  const std::string key = "k=" + std::string(8188, 'v');
  // 2 + 8188 = 8190 characters, and the folded LF makes 8191, a full piece. Were CR and LF counted
  // separately, the LF would be left over for a piece of its own.
  const std::string path = Write("[L]\r\n" + key + "\r\nnext=2\r\n");
  UiniFile ini(path.c_str());
  EXPECT_EQ(Get(ini, "L", "k").size(), 8188u);
  EXPECT_EQ(Get(ini, "L", "next"), "2");
}

// A folder cannot be opened as a file, as on Windows.
TEST_F(UiniFileTest, MissingFileOrFolder) {
  // The second path is the test's own folder, which exists but is not a regular file.
  for (const std::string& path : {dir_ + "/missing.ini", dir_}) {
    try {
      UiniFile ini(path.c_str());
      // Reached only when the constructor did not throw.
      ADD_FAILURE() << path;
    } catch (const FileException& e) {
      EXPECT_EQ(std::string(e.what()), "Can not open ini file " + path + " ");
    }
    UiniFile quiet(path.c_str(), 1);
    EXPECT_EQ(quiet.Sections().Count(), 0);
  }
  // A null path is never passed to fopen; with quiet set it gives an empty object.
  UiniFile none(nullptr, 1);
  EXPECT_EQ(none.Sections().Count(), 0);
}

TEST_F(UiniFileTest, Big5BytesPassThrough) {
  // The value ends in a backslash just before the line end. It must come back as an ordinary byte,
  // neither escaping anything nor joining lines.
  const std::string path = Write("[Dunmar]\r\n00=\xa6\xa8\xa5\\\r\n");
  UiniFile ini(path.c_str());
  EXPECT_EQ(Get(ini, "Dunmar", "00"), "\xa6\xa8\xa5\\");
}
