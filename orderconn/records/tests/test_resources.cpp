/*
 * Checks the ini resources built into the program and the extractor that hands them out. The
 * extractor writes a resource to a "Temp" folder under its base folder, loads it from there and
 * deletes the file; if that folder cannot or must not be used, it loads the built-in bytes
 * instead. The first tests compare names, bytes and shapes with fixed tables and the source files.
 * The later ones prepare "Temp" in different states and check both the loaded result and what is
 * left on disk.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "foundation/io/Exception.h"
#include "orderconn/records/OrderconnResources.h"
#include "orderconn/records/ResourceExtractor.h"
#include "orderconn/records/TParseData.h"
#include "orderconn/records/TRenderData.h"
#include "orderconn/records/TResource.h"
#include "orderconn/records/tests/TempFolder.h"

namespace {

using UFC::AnsiString;

std::string Str(const AnsiString& s) { return s.c_str() != nullptr ? std::string(s.c_str(), s.Length()) : ""; }

// A file that cannot be opened gives an empty vector, not an error, so the byte comparison below
// first asserts that something was read. Binary mode keeps the line ends as they are.
std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Walks each block of ids from its first number to the first unknown one. A gap would hide every
// id after it, which is why the total is checked against 46 in the file name test.
std::vector<int> AllIds() {
  std::vector<int> ids;
  for (int first : {21001, 22001, 23001, 24001, 25001}) {
    AnsiString name;
    for (int id = first; UFC::ResourceFileName(id, name); ++id) ids.push_back(id);
  }
  return ids;
}

// What a layout must have after loading: the length of its line and the number of its fields.
struct LayoutShape {
  int id;
  int lineLength;
  int fields;
};

// Expected shapes of the 42 layouts; the four resources from 25001 on are tables and are not
// listed. Fields may overlap, so neither number can be worked out from the other, and a change to
// a layout's ini file has to be repeated here.
const LayoutShape kLayouts[] = {
    {21001, 74, 18},
    {21002, 90, 15},
    {21003, 78, 12},
    {21004, 74, 13},
    {22001, 75, 17},
    {22002, 99, 17},
    {22003, 78, 13},
    {22004, 127, 24},
    {22005, 73, 13},
    {22006, 41, 7},
    {22007, 57, 5},
    {22008, 86, 17},
    {22009, 110, 15},
    {22010, 73, 13},
    {23001, 51, 16},
    {23002, 58, 15},
    {23003, 51, 16},
    {23004, 69, 20},
    {23005, 86, 19},
    {23006, 69, 20},
    {23007, 62, 13},
    {23008, 56, 12},
    {23009, 104, 18},
    {23010, 52, 13},
    {23011, 76, 21},
    {23012, 58, 13},
    {23013, 106, 23},
    {23014, 58, 13},
    {23015, 110, 19},
    {24001, 51, 16},
    {24002, 58, 15},
    {24003, 51, 16},
    {24004, 69, 20},
    {24005, 86, 19},
    {24006, 69, 20},
    {24007, 62, 13},
    {24008, 52, 13},
    {24009, 76, 21},
    {24010, 58, 13},
    {24011, 106, 23},
    {24012, 58, 13},
    {24013, 110, 19},
};

TEST(LayoutResources, FileNames) {
  struct Case {
    int id;
    bool known;
    const char* name;
  };
  const Case cases[] = {
      {21001, true, "FUT_R010.ini"},   {21004, true, "FUT_C030CR.ini"},   {21005, false, nullptr},
      {22010, true, "OPT_C030QCR.ini"}, {22011, false, nullptr},          {23014, true, "TSE_Ex010.ini"},
      {23016, false, nullptr},          {24013, true, "OTC_Ex020.ini"},   {24014, false, nullptr},
      {25001, true, "DunmarErrorEN.ini"}, {25002, true, "DunmarErrorCH.ini"}, {25004, true, "OPTSymbol.ini"},
      {25005, false, nullptr},          {21000, false, nullptr},          {0, false, nullptr},
  };
  for (const Case& c : cases) {
    // For an unknown id the name keeps its old content, so only the return value tells whether it
    // may be used.
    AnsiString name("unchanged");
    EXPECT_EQ(UFC::ResourceFileName(c.id, name), c.known) << c.id;
    EXPECT_EQ(Str(name), c.known ? c.name : "unchanged") << c.id;
  }
  EXPECT_EQ(AllIds().size(), 46u);
}

TEST(LayoutResources, EveryResourceIsBuiltInByteForByte) {
  const platform::ModuleHandle module = OrderconnResourceModule();
  for (int id : AllIds()) {
    AnsiString file;
    ASSERT_TRUE(UFC::ResourceFileName(id, file));
    // Resources are looked up by number, written as "#" and the id, together with the type "INI".
    UFC::TResource resource(module, ("#" + std::to_string(id)).c_str(), "INI");
    const std::vector<unsigned char> bytes = ReadFile(std::string(ORDERCONN_RESOURCE_DIR) + "/" + Str(file));
    ASSERT_FALSE(bytes.empty()) << Str(file);
    EXPECT_EQ(std::vector<unsigned char>(resource.Data(), resource.Data() + resource.Size()), bytes) << id;
  }
  EXPECT_THROW(UFC::TResource(module, "#25005", "INI"), UFC::Exception);
  // This id exists, but not under the type "BMP": both parts of the key have to match.
  EXPECT_THROW(UFC::TResource(module, "#21001", "BMP"), UFC::Exception);
  // Declared outside the try block, so that a constructor that does not throw leaves it empty and
  // fails the comparison below.
  std::string message;
  try {
    UFC::TResource resource(module, "#1", "INI");
  } catch (const UFC::Exception& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "null resource");
}

// Each test gets a new folder and a new extractor, so whatever one test plants in "Temp" is
// unknown to the next.
class Extraction : public ::testing::Test {
 protected:
  TempFolder folder_;  // before the extractor, which is made in it
  UFC::ResourceExtractor extractor_{OrderconnResourceModule(), folder_.Path().c_str()};
};

TEST_F(Extraction, EveryLayoutLoadsWithItsShape) {
  ASSERT_EQ(std::size(kLayouts), 42u);
  for (const LayoutShape& shape : kLayouts) {
    UFC::TFixedFormat layout;
    ASSERT_TRUE(extractor_.LoadLayout(shape.id, "INI", layout)) << shape.id;
    EXPECT_EQ(layout.LineLength(), shape.lineLength) << shape.id;
    EXPECT_EQ(layout.FieldCount(), shape.fields) << shape.id;
    UFC::TRenderData render;
    ASSERT_TRUE(render.SetFormat(&layout));
    // Even with nothing set, the line must have its full length, because blanks and defaults fill
    // the columns that got no value.
    EXPECT_EQ(render.Render().Length(), shape.lineLength) << shape.id;
  }
  // is_empty throws if the folder does not exist, so this also shows that the extractor made it
  // and did not load everything from the built-in bytes.
  EXPECT_TRUE(std::filesystem::is_empty(folder_.Path() + "/Temp")) << "every extracted file is deleted";
}

TEST_F(Extraction, FuturesOrderRecordWithNothingSet) {
  UFC::TFixedFormat layout;
  ASSERT_TRUE(extractor_.LoadLayout(21001, "INI", layout));
  UFC::TRenderData render;
  ASSERT_TRUE(render.SetFormat(&layout));
  // The pieces follow the record from left to right. Numeric fields show zeros and text fields
  // blanks; the other characters, such as the leading "30", are defaults from the layout.
  const std::string expected = std::string("30") + "00" + "00" + "000000" + "00" + "F006000" + "00000" + "0000000" +
                               " " + "       " + "000000" + "00000000" + "  " + "00000000" + "0000" + "0" + "    ";
  ASSERT_EQ(expected.size(), 74u);
  EXPECT_EQ(Str(render.Render()), expected);

  render.SetValue("Symbol", "TXFC1");
  render.SetIntValue("Price", 1234500);
  render.SetValue("Side", "B");
  render.SetIntValue("Qty", 3);
  render.SetValue("ClearMemberID", "F999");
  const std::string line = Str(render.Render());
  // The pieces before Symbol add up to 34 columns. The symbol has five characters in a field of
  // seven, so two blanks follow; the price below has seven digits in eight columns and gets one
  // leading zero.
  EXPECT_EQ(line.substr(34, 7), "TXFC1  ");
  EXPECT_EQ(line.substr(55, 1), "B");
  EXPECT_EQ(line.substr(57, 8), "01234500");
  EXPECT_EQ(line.substr(65, 4), "0003");
  EXPECT_EQ(line.substr(70, 4), "F999");
}

TEST_F(Extraction, StockConfirmReadsBrokerIdAsWholeAndParts) {
  UFC::TFixedFormat layout;
  ASSERT_TRUE(extractor_.LoadLayout(23011, "INI", layout));
  UFC::TParseData parse;
  ASSERT_TRUE(parse.SetFormat(&layout));
  // The line starts as 76 blanks and only the columns under test are filled, so a field read from
  // the wrong place would show blanks.
  std::string line(76, ' ');
  line.replace(0, 14, "31000101020300");
  line.replace(14, 4, "7001");
  line.replace(20, 5, "A1234");
  auto record = parse.Parse(line.c_str(), static_cast<int>(line.size()));
  ASSERT_NE(record, nullptr);
  // Fields overlap on purpose: BrokerID covers "7001" as a whole, while BROKER-NO takes its first
  // three characters and BRANCH-NO the last. OrderID is divided in the same way into TERM-ID and
  // SEQ-NO. Parsing must not assume that a column belongs to one field.
  const std::pair<const char*, const char*> expected[] = {
      {"BrokerID", "7001"}, {"BROKER-NO", "700"}, {"BRANCH-NO", "1"},
      {"OrderID", "A1234"}, {"TERM-ID", "A"},     {"SEQ-NO", "1234"},
  };
  for (const auto& [name, value] : expected) {
    AnsiString got;
    EXPECT_EQ(record->GetValue(name, got), 1) << name;
    EXPECT_EQ(Str(got), value) << name;
  }
}

TEST_F(Extraction, ErrorTablesHoldTheSameKeysInBothLanguages) {
  std::unique_ptr<UFC::UiniFile> english = extractor_.LoadIni(25001, "INI");
  std::unique_ptr<UFC::UiniFile> chinese = extractor_.LoadIni(25002, "INI");
  ASSERT_NE(english, nullptr);
  ASSERT_NE(chinese, nullptr);
  AnsiString text;
  ASSERT_EQ(english->GetValue("Dunmar", "00", text), 1);
  EXPECT_EQ(Str(text), "Succeed");
  ASSERT_EQ(chinese->GetValue("Dunmar", "00", text), 1);
  // The second byte of the last character is 0x5C, the code of a backslash. An ini reader that
  // treated it as an escape would damage the text.
  EXPECT_EQ(Str(text), "\xB0\x54\xAE\xA7\xB1\xB5\xA6\xAC\xA6\xA8\xA5\x5C") << "code page 950, trail byte 0x5C kept";
  ASSERT_EQ(chinese->GetValue("Dunmar", "14", text), 1);
  EXPECT_EQ(Str(text), "\xA5\x5C\xAF\xE0\xA7\x4F\xBF\xF9\xBB\x7E");
  ASSERT_EQ(english->GetValue("Dunmar", "97", text), 1);
  EXPECT_EQ(Str(text), "Reject by risk manager(VantrelGateway)");
  // Row 05 is the refusal of a cancel or replace of an unknown order number.
  ASSERT_EQ(english->GetValue("Dunmar", "05", text), 1);
  EXPECT_EQ(Str(text), "No such order no.");
  ASSERT_EQ(chinese->GetValue("Dunmar", "05", text), 1);
  EXPECT_EQ(Str(text), "\xB5\x4C\xA6\xB9\xA9\x65\xB0\x55\xAE\xD1\xB8\xB9");

  std::set<std::string> keys;
  // Every key from "00" to "99" is asked for in both tables, so a row that is missing from one
  // language is found whichever it is.
  for (int k = 0; k < 100; ++k) {
    char key[3];
    std::snprintf(key, sizeof key, "%02d", k);
    AnsiString en;
    AnsiString ch;
    const int inEnglish = english->GetValue("Dunmar", key, en);
    EXPECT_EQ(inEnglish, chinese->GetValue("Dunmar", key, ch)) << key;
    if (inEnglish) keys.insert(key);
  }
  // Fixes the exact set of keys, gaps such as 16 and 19 included. Comparing the languages with
  // each other would not notice a row lost from both.
  std::set<std::string> expected;
  for (int k : {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 17, 18, 20, 21, 22, 23, 24,
                25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 41, 42, 43, 51, 52, 53, 55, 61, 62,
                77, 78, 79, 80, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99}) {
    char key[3];
    std::snprintf(key, sizeof key, "%02d", k);
    expected.insert(key);
  }
  EXPECT_EQ(keys.size(), 68u);
  EXPECT_EQ(keys, expected);
}

// The futures table answers to both forms of a product name, "FITX" and "TXF", and has to give the
// same number for each.
TEST_F(Extraction, PriceDecimalTablesHaveTheGatewayForm) {
  std::unique_ptr<UFC::UiniFile> futures = extractor_.LoadIni(25003, "INI");
  std::unique_ptr<UFC::UiniFile> options = extractor_.LoadIni(25004, "INI");
  ASSERT_NE(futures, nullptr);
  ASSERT_NE(options, nullptr);
  AnsiString value;
  EXPECT_EQ(futures->GetValue("FuturesProducts", "FITX", value), 1);
  EXPECT_EQ(Str(value), "2");
  EXPECT_EQ(futures->GetValue("FuturesProducts", "TXF", value), 1);
  EXPECT_EQ(Str(value), "2");
  EXPECT_EQ(options->GetValue("OptionProducts", "TXO", value), 1);
  EXPECT_EQ(Str(value), "3");
}

// Unlike the load methods, ExtractResource leaves the file in place and returns its path. An
// unknown id, or a known id under another type, gives an empty path and writes nothing.
TEST_F(Extraction, ExtractWritesTheFileAndUnknownIdsGiveNothing) {
  std::filesystem::create_directory(folder_.Path() + "/Temp");
  const std::string path = Str(extractor_.ExtractResource(21004, "INI"));
  EXPECT_EQ(path, folder_.Path() + "/Temp/FUT_C030CR.ini");
  EXPECT_EQ(ReadFile(path), ReadFile(std::string(ORDERCONN_RESOURCE_DIR) + "/FUT_C030CR.ini"));
  EXPECT_EQ(Str(extractor_.ExtractResource(22011, "INI")), "");
  EXPECT_EQ(Str(extractor_.ExtractResource(21001, "BMP")), "");
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path() + "/Temp")) {
    EXPECT_EQ(entry.path().filename(), "FUT_C030CR.ini") << "no temporary file left behind";
  }
}

TEST_F(Extraction, LongerFileLeftBehindIsReplacedWhole) {
  std::filesystem::create_directory(folder_.Path() + "/Temp");
  const std::string stale = folder_.Path() + "/Temp/FUT_R010.ini";
  // The old file is made longer than the layout and ends in a valid section. Writing over it
  // without cutting it off would leave that end in place and add Junk as a further field.
  std::ofstream(stale, std::ios::binary) << std::string(20000, 'x') << "\r\n[Junk]\r\nStartAt=0\r\nSize=1\r\n";
  UFC::TFixedFormat layout;
  ASSERT_TRUE(extractor_.LoadLayout(21001, "INI", layout));
  EXPECT_EQ(layout.FieldCount(), 18);
  EXPECT_EQ(layout.Schema().IndexOf("Junk"), -1);
}

// What a killed run leaves in "Temp" is reused or removed, never piled up;
// a file still being written (its writer holds it locked) and the user's own
// files stay.
TEST_F(Extraction, FilesLeftByAKilledRunDoNotPileUp) {
  namespace fs = std::filesystem;
  const std::string temp = folder_.Path() + "/Temp";
  fs::create_directory(temp);
  // The two names with six random characters at the end are leftovers to remove. "Live01" has the
  // same form but will be locked, and the ".bak" and "notes.txt" files do not match the form. The
  // plain name is overwritten by the load and then deleted.
  for (const char* name : {"FUT_R010.ini", "FUT_R010.ini.a1B2c3", "FUT_R010.ini.Zz9yX8", "FUT_R010.ini.bak",
                           "notes.txt", "FUT_R010.ini.Live01"}) {
    std::ofstream(temp + "/" + name, std::ios::binary) << "[Junk]\r\nStartAt=0\r\nSize=1\r\n";
  }
  const int live = open((temp + "/FUT_R010.ini.Live01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  // A flock lock belongs to this one opening of the file, so it holds against the extractor's own
  // opening even within the same process. The descriptor must stay open until the folder has been
  // listed, since closing it drops the lock.
  ASSERT_EQ(flock(live, LOCK_EX | LOCK_NB), 0);

  UFC::TFixedFormat layout;
  ASSERT_TRUE(extractor_.LoadLayout(21001, "INI", layout));
  EXPECT_EQ(layout.FieldCount(), 18);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(temp)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"FUT_R010.ini.bak", "FUT_R010.ini.Live01", "notes.txt"}));
  close(live);
}

TEST_F(Extraction, UnwritableFolderFallsBackToTheBuiltInBytes) {
  // A file where the folder should be: nothing can be written beneath it.
  std::ofstream(folder_.Path() + "/Temp") << "not a folder";
  // The load must still give the complete layout, with the same 90 columns and 15 fields as in the
  // table of shapes.
  UFC::TFixedFormat layout;
  ASSERT_TRUE(extractor_.LoadLayout(21002, "INI", layout));
  EXPECT_EQ(layout.LineLength(), 90);
  EXPECT_EQ(layout.FieldCount(), 15);
  std::unique_ptr<UFC::UiniFile> table = extractor_.LoadIni(25001, "INI");
  ASSERT_NE(table, nullptr);
  AnsiString text;
  EXPECT_EQ(table->GetValue("Dunmar", "99", text), 1);
  EXPECT_EQ(Str(text), "Major error, call Dunmar");

  // The fallback does not turn an unknown id into a success, and the layout passed in stays
  // without fields.
  UFC::TFixedFormat unknown;
  EXPECT_FALSE(extractor_.LoadLayout(22011, "INI", unknown));
  EXPECT_EQ(unknown.FieldCount(), 0);
}

// A "Temp" folder that another user planted, may write, or that is a link,
// would let them swap a layout between its writing and its reading (and
// with it the bytes of every order): nothing is written there, and the
// layouts and tables come from the built-in bytes.
TEST_F(Extraction, ATempFolderOthersCouldSwapFilesInIsNotUsed) {
  namespace fs = std::filesystem;
  const std::string temp = folder_.Path() + "/Temp";
  const std::string elsewhere = folder_.Path() + "/elsewhere";
  // The folder is prepared by a function because the cases share one path, so each can be set up
  // only when its turn comes and the one before has been removed.
  struct Case {
    const char* label;
    std::function<void()> plant;
    std::string watched;  // where an extracted file would land
  };
  const Case cases[] = {
      {"writable by all", [&] {
         fs::create_directory(temp);
         // Permissions are set in a second step because those given at creation are reduced by the
         // process's umask.
         fs::permissions(temp, fs::perms::all);
       }, temp},
      {"writable by the group",
       [&] {
         fs::create_directory(temp);
         fs::permissions(temp, fs::perms::owner_all | fs::perms::group_all);
       },
       temp},
      {"a link to a folder",
       [&] {
         // The target is an ordinary folder of the same user, so the link itself is the only
         // reason to refuse it. A file written through the link would land in the target, which is
         // why that folder is watched.
         fs::create_directory(elsewhere);
         fs::create_directory_symlink(elsewhere, temp);
       }, elsewhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.plant();
    // ExtractResource has to return a path and has no other source to offer, so it gives empty
    // text, while the loads below fall back to the built-in bytes.
    EXPECT_EQ(Str(extractor_.ExtractResource(21004, "INI")), "");
    UFC::TFixedFormat layout;
    ASSERT_TRUE(extractor_.LoadLayout(21002, "INI", layout));
    EXPECT_EQ(layout.FieldCount(), 15);
    std::unique_ptr<UFC::UiniFile> table = extractor_.LoadIni(25001, "INI");
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(fs::is_empty(c.watched)) << "a file was written where others may swap it";
    // Removing a link leaves its target, so the target is removed separately; for the cases that
    // never made it, remove_all finds nothing and reports no error.
    fs::remove_all(temp);
    fs::remove_all(elsewhere);
  }
}

TEST_F(Extraction, AnotherUsersTempFolderIsNotUsed) {
  const std::string temp = folder_.Path() + "/Temp";
  std::filesystem::create_directory(temp);
  // Giving a folder away needs a privilege that ordinary test runs lack, and these skip the test.
  if (chown(temp.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give a folder to another user here";
  EXPECT_EQ(Str(extractor_.ExtractResource(21004, "INI")), "");
  UFC::TFixedFormat layout;
  ASSERT_TRUE(extractor_.LoadLayout(21002, "INI", layout));
  // A process that may change owners can usually write here as well, so the empty folder points to
  // a refusal because of the owner, not to a failed write.
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

}  // namespace
