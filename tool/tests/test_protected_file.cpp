/*
 * Drives EncodeFile and DecodeFile on real files in a temporary folder, with a scripted card and
 * recorded messages in place of the real ones. A protected file is 32 hex digits of MD5, a 4-byte
 * little-endian certificate length, the certificate, and then one compressed block per chunk of up
 * to 65535 bytes; the digest covers the last chunk alone. The tests read this layout with their
 * own code, damage it, and stop stores and restores halfway. The fixture resets the card script,
 * the cached certificate size and the message list, because these are shared by the whole process.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/tree/CompressedData.h"
#include "tool/MD5Hex.h"
#include "tool/ProtectedFile.h"
#include "tool/tests/FakeCard.h"
#include "tool/tests/MessageRecorder.h"

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

// These texts are compared in full, so any change to the tool's wording has to be made here as
// well.
const char* const kDamaged = "損壞的加密檔,解開後的資料是不正確的";
const char* const kInflateFailed = "解壓縮錯誤";
const char* const kOtherCard = "解密失敗!加密時使用的自然人憑證與解密時使用的不同";

// A file that cannot be opened gives an empty result, the same as an empty file, so tests that
// care about the difference also check that the file exists.
Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAllBytes(const fs::path& p, const Bytes& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

uint32_t Le32(const Bytes& b, size_t at) {
  // The top byte is widened before the shift, because a value of 0x80 or more shifted by 24 does
  // not fit an int. The caller makes sure that four bytes are there.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

std::set<std::string> NamesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Bytes that zlib cannot shrink, as in a picture or an archive.
Bytes RandomData(size_t n, unsigned seed) {
  Bytes data(n);
  // The added 1 gives seed 0 a non-zero start; this generator would stay at zero for ever. The
  // same seed gives the same bytes, so tests can build the data again to compare.
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    data[i] = static_cast<unsigned char>(x >> 32);
  }
  return data;
}

// Runs fn under a file size limit, as a full disk would stop the writes.
template <class Fn>
bool WithFileSizeLimit(rlim_t bytes, Fn fn) {
  struct rlimit old {};
  if (getrlimit(RLIMIT_FSIZE, &old) != 0) return false;
  // Without this the signal sent at the limit would end the test process. Ignored, it turns the
  // oversized write into an ordinary failure with an error code.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered; the hard one stays, so the old value can be put back without
  // special rights.
  small.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) return false;
  const bool result = fn();
  setrlimit(RLIMIT_FSIZE, &old);
  return result;
}

// Bytes 0 to 4095 are letters, the next 4096 are noise, and so on. The result depends on size and
// seed alone.
Bytes MixedData(size_t n, unsigned seed) {
  Bytes data(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // Runs of text between stretches of noise, so blocks really compress.
    data[i] = (i / 4096) % 2 ? static_cast<unsigned char>(x >> 24) : static_cast<unsigned char>('a' + (i % 26));
  }
  return data;
}

// 0x30 is the tag that opens a DER sequence; the rest is filler, so this is not a certificate that
// could be parsed. n must be at least 1.
Bytes Certificate(size_t n, unsigned char fill) {
  Bytes der(n, fill);
  der[0] = 0x30;
  return der;
}

// The blocks of a protected file: the chunk length at each block's head and
// the bytes each inflates to, by plain zlib.
struct Block {
  uint32_t declared;
  Bytes data;
};

std::vector<Block> SplitBlocks(const Bytes& file, size_t certificateLength) {
  std::vector<Block> blocks;
  // With the usual certificate of 1187 bytes the first block starts at 1223.
  size_t at = 32 + 4 + certificateLength;
  while (at + 4 <= file.size()) {
    const uint32_t length = Le32(file, at);
    at += 4;
    Block b;
    // The chunk length is big-endian, while the block length before it is little-endian.
    b.declared = (file[at] << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
    // Room for exactly one full chunk: a block that inflates to more makes uncompress fail, and
    // the check below reports it.
    b.data.resize(65535);
    uLongf produced = b.data.size();
    // The block length counts the 4 bytes of chunk length too, so the zlib stream is 4 shorter:
    // for "abc", 15 - 4 = 11 bytes.
    EXPECT_EQ(uncompress(b.data.data(), &produced, &file[at + 4], length - 4), Z_OK);
    b.data.resize(produced);
    blocks.push_back(std::move(b));
    at += length;
  }
  return blocks;
}

// Puts a well-formed block of data in place of the block at offset at.
void ReplaceBlock(Bytes& file, size_t at, const Bytes& data) {
  std::unique_ptr<UFC::CompressedData> block(UFC::CompressedData::Compress(data.data(), static_cast<int>(data.size())));
  ASSERT_NE(block, nullptr);
  Bytes replacement(4);
  for (int i = 0; i < 4; ++i) replacement[i] = static_cast<unsigned char>(block->Size() >> (8 * i));
  replacement.insert(replacement.end(), block->Data(), block->Data() + block->Size());
  const auto begin = file.begin() + static_cast<long>(at);
  // The old length is read from the file before erase runs, so it still describes the block being
  // removed.
  file.erase(begin, begin + 4 + Le32(file, at));
  // Takes begin() anew, because the erase made the earlier iterator invalid.
  file.insert(file.begin() + static_cast<long>(at), replacement.begin(), replacement.end());
}

class ProtectedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into this array, so it must be a writable copy and not a
    // pointer to the literal.
    char pattern[] = "/tmp/qv-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Zero makes the next store or restore ask the card for its size. A value left by an earlier
    // test would carry over otherwise.
    CachedCertificateSize = 0;
    fakecard::Reset(Certificate(1187, 0x5a));
    RecordedMessages().clear();
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Path(const char* name) const { return dir_ / name; }

  // Stores data as "in" into "in.qv"; answers the protected file's bytes.
  Bytes Store(const Bytes& data) {
    WriteAllBytes(Path("in"), data);
    EXPECT_TRUE(EncodeFile(Path("in").c_str(), Path("in.qv").c_str()));
    return ReadAll(Path("in.qv"));
  }

  // Gives an empty text when nothing was recorded, so a missing message shows as a failed
  // comparison and not as a read from an empty list.
  std::string LastText() const { return RecordedMessages().empty() ? "" : RecordedMessages().back().second; }
  std::string LastTitle() const { return RecordedMessages().empty() ? "" : RecordedMessages().back().first; }

  fs::path dir_;
};

// The block count is size / 65535 + 1, so an exact multiple ends with an empty block: 65535 gives
// 2 and 131070 gives 3. The largest case, 3145745 bytes, is 48 full chunks and 65 bytes more.
TEST_F(ProtectedFileTest, RoundTripsAtChunkBoundaries) {
  struct Case {
    size_t size;
    size_t blocks;
  };
  const Case cases[] = {{0, 1},      {1, 1},      {65534, 1},  {65535, 2},  {65536, 2},
                        {131069, 2}, {131070, 3}, {131071, 3}, {3 * 1024 * 1024 + 17, 49}};
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    const Bytes data = MixedData(c.size, static_cast<unsigned>(c.size));
    const Bytes file = Store(data);
    const std::vector<Block> blocks = SplitBlocks(file, 1187);
    // Stops here on a wrong count, since back() below needs at least one block.
    ASSERT_EQ(blocks.size(), c.blocks);
    for (size_t i = 0; i + 1 < blocks.size(); ++i) EXPECT_EQ(blocks[i].declared, 65535u);
    EXPECT_EQ(blocks.back().declared, c.size % 65535);
    EXPECT_EQ(blocks.back().data.size(), c.size % 65535);
    // The digest covers this tail alone. For 65536 bytes it is the MD5 of one byte, and for 65535
    // that of no bytes.
    const Bytes last(data.end() - static_cast<long>(c.size % 65535), data.end());
    const UFC::AnsiString hex = MD5HexString(MD5Digest(last.data(), last.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), 32), std::string(hex.c_str(), 32));

    ASSERT_TRUE(DecodeFile(Path("in.qv").c_str(), Path("out").c_str())) << LastText();
    EXPECT_EQ(ReadAll(Path("out")), data);
  }
  EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(ProtectedFileTest, GoldenBytesOfASmallFile) {
  // A certificate of five bytes keeps the whole expected file short enough to write out.
  fakecard::Reset({0x30, 0x03, 0x02, 0x01, 0x05});
  const Bytes file = Store({'a', 'b', 'c'});
  // MD5("abc"), certificate length 5 LE, the DER bytes, then one block:
  // length 15 LE, chunk length 3 BE, zlib stream of "abc" at the default level.
  const std::string header = "900150983cd24fb0d6963f7d28e17f72";
  Bytes expected(header.begin(), header.end());
  // The bytes 78 9c open a zlib stream of the default level, so a changed level shows here even
  // though the file would still inflate.
  const Bytes rest = {0x05, 0x00, 0x00, 0x00, 0x30, 0x03, 0x02, 0x01, 0x05, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00,
                      0x00, 0x03, 0x78, 0x9c, 0x4b, 0x4c, 0x4a, 0x06, 0x00, 0x02, 0x4d, 0x01, 0x27};
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(file, expected);
}

TEST_F(ProtectedFileTest, EmptyFileHasTheEmptyDigestAndOneEmptyBlock) {
  const Bytes file = Store({});
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), 32), "d41d8cd98f00b204e9800998ecf8427e");
  // After the certificate come the block length, a chunk length of 0 and the 8 bytes zlib needs
  // for empty data.
  ASSERT_EQ(file.size(), 32u + 4 + 1187 + 4 + 4 + 8);
  ASSERT_TRUE(DecodeFile(Path("in.qv").c_str(), Path("out").c_str()));
  EXPECT_TRUE(fs::exists(Path("out")));
  EXPECT_EQ(fs::file_size(Path("out")), 0u);
}

// Damage done to a stored 65536-byte file (a full block and a 1-byte block).
TEST_F(ProtectedFileTest, CorruptionsFailTheRestoreAndRemoveTheTarget) {
  const Bytes good = Store(MixedData(65536, 7));
  // Offsets in the undamaged file: the first block starts at 1223, and the second one follows the
  // first block's length field and content.
  const size_t firstBlock = 32 + 4 + 1187;
  const uint32_t firstLength = Le32(good, firstBlock);
  const size_t secondBlock = firstBlock + 4 + firstLength;
  struct Case {
    const char* name;
    // Changes a copy of the good file in place. The lambdas hold references to the offsets above,
    // so they can be used only within this test.
    std::function<void(Bytes&)> damage;
    const char* text;
  };
  // Some damages in numbers. The oversized block length is the bytes 01 00 02 00, which is 131073.
  // Setting the fourth length byte to 0x80 sets the sign bit. The certificate length goes from
  // 1187 to 1188. With the last block gone, the file ends in a full chunk that does not match the
  // digest of the 1-byte chunk. With the last block doubled, the digest still matches, so the
  // restore has to notice that data follows a short block.
  const Case cases[] = {
      {"zlib stream byte", [&](Bytes& f) { f[firstBlock + 4 + 4 + 40] ^= 0x01; }, kInflateFailed},
      {"header character", [&](Bytes& f) { f[5] = f[5] == 'a' ? 'b' : 'a'; }, kDamaged},
      {"truncated block", [&](Bytes& f) { f.resize(secondBlock + 4 + 3); }, kInflateFailed},
      {"missing last block", [&](Bytes& f) { f.resize(secondBlock); }, kDamaged},
      {"no data block at all", [&](Bytes& f) { f.resize(firstBlock); }, kDamaged},
      {"block length below 4", [&](Bytes& f) { f[firstBlock] = 3, f[firstBlock + 1] = 0, f[firstBlock + 2] = 0, f[firstBlock + 3] = 0; }, kInflateFailed},
      {"block length above the buffer", [&](Bytes& f) { f[firstBlock] = 1, f[firstBlock + 1] = 0, f[firstBlock + 2] = 2, f[firstBlock + 3] = 0; }, kInflateFailed},
      {"negative block length", [&](Bytes& f) { f[firstBlock + 3] = 0x80; }, kInflateFailed},
      {"certificate length off by one", [&](Bytes& f) { f[32] += 1; }, kOtherCard},
      {"certificate byte", [&](Bytes& f) { f[36 + 100] ^= 0xff; }, kOtherCard},
      {"header cut short", [&](Bytes& f) { f.resize(20); }, kDamaged},
      // The header covers the last chunk only, so only the bounds tell these.
      {"block inflating to a byte more than a chunk", [&](Bytes& f) { ReplaceBlock(f, firstBlock, MixedData(65536, 7)); }, kDamaged},
      {"block inflating to twice a chunk", [&](Bytes& f) { ReplaceBlock(f, firstBlock, MixedData(131070, 7)); }, kDamaged},
      {"a byte after the last block", [&](Bytes& f) { f.push_back(0xee); }, kDamaged},
      {"three bytes after the last block", [&](Bytes& f) { f.insert(f.end(), 3, 0xee); }, kDamaged},
      {"the last block twice", [&](Bytes& f) { f.insert(f.end(), good.begin() + secondBlock, good.end()); }, kDamaged},
  };
  const Bytes earlier = {'k', 'e', 'e', 'p'};
  for (const Case& c : cases) {
    for (const bool targetExists : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (targetExists ? ", over an existing file" : ""));
      Bytes file = good;
      c.damage(file);
      WriteAllBytes(Path("bad.qv"), file);
      // Clears what an earlier round left, so that the case without a target really starts without
      // one.
      fs::remove(Path("out"));
      if (targetExists) WriteAllBytes(Path("out"), earlier);
      RecordedMessages().clear();
      EXPECT_FALSE(DecodeFile(Path("bad.qv").c_str(), Path("out").c_str()));
      EXPECT_EQ(LastTitle(), "解密錯誤");
      EXPECT_EQ(LastText(), c.text);
      if (targetExists) {
        EXPECT_EQ(ReadAll(Path("out")), earlier) << "a failed restore leaves the existing file as it was";
      } else {
        EXPECT_FALSE(fs::exists(Path("out")));
      }
      EXPECT_EQ(ReadAll(Path("bad.qv")), file) << "the protected file is never changed";
      // The listing also shows that no temporary file stays behind. Without a target the second
      // "in" merges with the first in the set, leaving three names.
      EXPECT_EQ(NamesIn(dir_), (std::set<std::string>{"bad.qv", "in", "in.qv", targetExists ? "out" : "in"}));
    }
  }
}

TEST_F(ProtectedFileTest, AnotherCardLeavesAnExistingTargetAlone) {
  Store(MixedData(1000, 1));
  WriteAllBytes(Path("out"), {'k', 'e', 'e', 'p'});
  // Forces a new size query, as a newly started program would make. Both certificates have 1187
  // bytes, so the difference is in their content alone.
  CachedCertificateSize = 0;
  fakecard::Reset(Certificate(1187, 0x33));
  EXPECT_FALSE(DecodeFile(Path("in.qv").c_str(), Path("out").c_str()));
  EXPECT_EQ(LastText(), kOtherCard);
  EXPECT_EQ(ReadAll(Path("out")), (Bytes{'k', 'e', 'e', 'p'}));
}

TEST_F(ProtectedFileTest, NoCardFailsTheStoreWithTheLibrarysCode) {
  fakecard::Card().present = false;
  WriteAllBytes(Path("in"), {1, 2, 3});
  EXPECT_FALSE(EncodeFile(Path("in").c_str(), Path("in.qv").c_str()));
  EXPECT_EQ(LastTitle(), "加密錯誤");
  EXPECT_EQ(LastText(), "請插入自然人憑證!錯誤碼(0x8301)\n");
  EXPECT_FALSE(fs::exists(Path("in.qv")));
  // A failed query leaves the cache at 0, so the next attempt asks the card again.
  EXPECT_EQ(CachedCertificateSize, 0);
}

TEST_F(ProtectedFileTest, TheCachedSizeIsNeverEnlarged) {
  Store({1});
  EXPECT_EQ(CachedCertificateSize, 1187);
  // Reset changes the card but not the tool's cached size. The next store offers 1187 bytes for a
  // certificate of 1500, and the card call refuses the buffer.
  fakecard::Reset(Certificate(1500, 0x11));
  WriteAllBytes(Path("in"), {1});
  EXPECT_FALSE(EncodeFile(Path("in").c_str(), Path("in.qv").c_str()));
  EXPECT_EQ(LastText(), "請插入自然人憑證!錯誤碼(0x8307)\n");
  EXPECT_EQ(CachedCertificateSize, 1187);
}

TEST_F(ProtectedFileTest, StoredCertificateIsTheDerLengthNotTheQueriedSize) {
  fakecard::Card().sizeLength = 2048;  // the size query answers the buffer the card needs
  const Bytes file = Store({9, 9});
  EXPECT_EQ(CachedCertificateSize, 2048);
  // The header takes the length that the second call reports, 1187, not the 2048 of the size
  // query. Otherwise filler bytes would be stored as part of the certificate.
  EXPECT_EQ(Le32(file, 32), 1187u);
  EXPECT_TRUE(DecodeFile(Path("in.qv").c_str(), Path("out").c_str())) << LastText();
}

TEST_F(ProtectedFileTest, RefusesAFolderAsSource) {
  fs::create_directory(Path("folder"));
  EXPECT_FALSE(EncodeFile(Path("folder").c_str(), Path("folder.qv").c_str()));
  EXPECT_EQ(LastTitle(), "加密錯誤");
  EXPECT_EQ(LastText(), "只能加密一般檔案,不能加密資料夾或其他種類的檔案.");
  EXPECT_FALSE(fs::exists(Path("folder.qv")));
}

TEST_F(ProtectedFileTest, RefusesToWriteOverTheFileItReads) {
  const Bytes file = Store(MixedData(5000, 5));
  // A hard link is a second name for the same file, so comparing paths would not reveal that
  // source and target are one.
  fs::create_hard_link(Path("in.qv"), Path("alias"));
  EXPECT_FALSE(DecodeFile(Path("in.qv").c_str(), Path("alias").c_str()));
  EXPECT_EQ(ReadAll(Path("in.qv")), file);

  const Bytes source = ReadAll(Path("in"));
  fs::create_hard_link(Path("in"), Path("in-alias.qv"));
  EXPECT_FALSE(EncodeFile(Path("in").c_str(), Path("in-alias.qv").c_str()));
  EXPECT_EQ(ReadAll(Path("in")), source);
}

TEST_F(ProtectedFileTest, MissingSourceOrProtectedFileShowsTheOpenError) {
  EXPECT_FALSE(EncodeFile(Path("absent").c_str(), Path("absent.qv").c_str()));
  EXPECT_NE(LastText().find("absent"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("absent.qv")));
  EXPECT_FALSE(DecodeFile(Path("absent.qv").c_str(), Path("out").c_str()));
  EXPECT_EQ(LastTitle(), "解密錯誤");
  EXPECT_FALSE(fs::exists(Path("out")));
}

// A full disk shows as a failed write; the store must not answer success
// (the flow would then delete the source).
TEST_F(ProtectedFileTest, AWriteFailureFailsTheStoreAndRemovesThePartialFile) {
  // Half of this is noise, so the compressed form is still far above the limit of 4096 bytes.
  WriteAllBytes(Path("in"), MixedData(300000, 2));
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool stored = EncodeFile(Path("in").c_str(), Path("in.qv").c_str());
  // Put back before the checks, so that neither the test's own output nor later tests run under
  // the limit.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(stored);
  EXPECT_EQ(LastTitle(), "加密錯誤");
  EXPECT_FALSE(fs::exists(Path("in.qv")));
  EXPECT_EQ(fs::file_size(Path("in")), 300000u);
}

}  // namespace

namespace {

// Starts fn in a child process and kills it as soon as a file in dir, other
// than those named in ignore, has grown to a mebibyte: the moment a store or
// restore is half done. False when the child finished first.
bool KillMidway(const fs::path& dir, const std::set<std::string>& ignore, const std::function<void()>& fn) {
  // The child has its own copy of the memory, so its messages and cached size do not reach the
  // parent; the files on disk are all they share.
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    fn();
    // Leaves without running exit handlers or the rest of the tests a second time in the child.
    _exit(0);
  }
  bool killed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!killed && std::chrono::steady_clock::now() < deadline) {
    // WNOHANG makes this a quick look instead of a wait. When the child has ended it is also
    // reaped here, so returning at once leaves no zombie process.
    if (waitpid(child, nullptr, WNOHANG) == child) return false;
    std::error_code ec;
    // Files can vanish between being listed and being measured while the child works, so errors go
    // into codes instead of being thrown.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code sizeError;
      const auto size = fs::file_size(it->path(), sizeError);
      if (!ignore.count(it->path().filename().string()) && !sizeError && size >= (1u << 20)) {
        kill(child, SIGKILL);
        killed = true;
        break;
      }
    }
    if (!killed) usleep(500);
  }
  // Reached with killed false only when the two minutes ran out; the child is still stopped, so
  // that the wait below ends.
  if (!killed) kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return killed;
}

// Tests the end of the name only. A temporary name such as ".in.qv.partial-Live01" contains ".qv"
// but does not end in it, so it is not counted.
std::set<std::string> ProtectedNamesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const std::string& name : NamesIn(dir)) {
    if (name.size() >= 3 && name.compare(name.size() - 3, 3, ".qv") == 0) names.insert(name);
  }
  return names;
}

TEST_F(ProtectedFileTest, AFailedStoreLeavesTheEarlierProtectedFileAsItWas) {
  // Made before the limit applies, so there is a complete earlier file to lose.
  const Bytes earlier = Store(MixedData(2000, 8));
  WriteAllBytes(Path("in"), MixedData(300000, 2));
  EXPECT_FALSE(WithFileSizeLimit(4096, [&] { return EncodeFile(Path("in").c_str(), Path("in.qv").c_str()); }));
  EXPECT_EQ(LastTitle(), "加密錯誤");
  EXPECT_EQ(ReadAll(Path("in.qv")), earlier);
  EXPECT_EQ(NamesIn(dir_), (std::set<std::string>{"in", "in.qv"})) << "nothing half written is left";
}

TEST_F(ProtectedFileTest, AFailedRestoreLeavesTheExistingFileAsItWas) {
  Store(MixedData(300000, 9));
  const Bytes earlier = {'k', 'e', 'e', 'p'};
  // The restore must write 300000 bytes under a limit of 4096, so it fails partway with this file
  // in place.
  WriteAllBytes(Path("out"), earlier);
  EXPECT_FALSE(WithFileSizeLimit(4096, [&] { return DecodeFile(Path("in.qv").c_str(), Path("out").c_str()); }));
  EXPECT_EQ(LastTitle(), "解密錯誤");
  EXPECT_EQ(ReadAll(Path("out")), earlier);
  EXPECT_EQ(NamesIn(dir_), (std::set<std::string>{"in", "in.qv", "out"}));
}

TEST_F(ProtectedFileTest, AStoreOrRestoreKilledMidwayLeavesTheFilesAsTheyWere) {
  const Bytes earlier = Store(MixedData(2000, 10));
  // 24 MiB that do not shrink give the store enough to write that the parent can catch it after
  // the first mebibyte.
  WriteAllBytes(Path("in"), RandomData(24u << 20, 11));
  // The source is ignored because it is larger than a mebibyte from the start and would trigger
  // the kill at once.
  ASSERT_TRUE(KillMidway(dir_, {"in"}, [&] { EncodeFile(Path("in").c_str(), Path("in.qv").c_str()); }))
      << "the store ended before it could be killed";
  EXPECT_EQ(ReadAll(Path("in.qv")), earlier);
  EXPECT_EQ(ProtectedNamesIn(dir_), std::set<std::string>{"in.qv"}) << "no half-written protected file";

  // What the killed store left goes with the next store of that name; a
  // file that another store is still writing stays.
  WriteAllBytes(Path(".in.qv.partial-Live01"), {1});
  const int live = open(Path(".in.qv.partial-Live01").c_str(), O_RDONLY | O_CLOEXEC);
  // The lock plays the part of another store at work. It belongs to this open descriptor, so the
  // store run below in the same process meets it as a foreign lock. It has to be held until that
  // store has finished.
  ASSERT_EQ(flock(live, LOCK_EX | LOCK_NB), 0);
  ASSERT_TRUE(EncodeFile(Path("in").c_str(), Path("in.qv").c_str())) << LastText();
  close(live);
  // The test deletes its own file, which throws no error if it is gone; the listing then shows
  // whether the killed store's leftover was cleared away.
  fs::remove(Path(".in.qv.partial-Live01"));
  EXPECT_EQ(NamesIn(dir_), (std::set<std::string>{"in", "in.qv"}));

  const Bytes kept = {'k', 'e', 'e', 'p'};
  WriteAllBytes(Path("out"), kept);
  // By now the protected file is over a mebibyte as well, so it is ignored along with the source.
  ASSERT_TRUE(KillMidway(dir_, {"in", "in.qv"}, [&] { DecodeFile(Path("in.qv").c_str(), Path("out").c_str()); }))
      << "the restore ended before it could be killed";
  EXPECT_EQ(ReadAll(Path("out")), kept);
  ASSERT_TRUE(DecodeFile(Path("in.qv").c_str(), Path("out").c_str())) << LastText();
  EXPECT_EQ(NamesIn(dir_), (std::set<std::string>{"in", "in.qv", "out"}));
}

TEST_F(ProtectedFileTest, StoredAndRestoredFilesKeepThePermissionsOfTheirSource) {
  using fs::perms;
  WriteAllBytes(Path("in"), MixedData(1000, 4));
  fs::permissions(Path("in"), perms::owner_read | perms::owner_write);
  WriteAllBytes(Path("in.qv"), {'o', 'l', 'd'});
  // The old target is open to everyone, so a store that kept the target's permissions would be
  // caught.
  fs::permissions(Path("in.qv"), perms::all);
  ASSERT_TRUE(EncodeFile(Path("in").c_str(), Path("in.qv").c_str())) << LastText();
  EXPECT_EQ(fs::status(Path("in.qv")).permissions(), perms::owner_read | perms::owner_write);

  const perms shared = perms::owner_read | perms::owner_write | perms::group_read;
  // Set apart from the permissions of "in", to show that the restore takes them from the protected
  // file.
  fs::permissions(Path("in.qv"), shared);
  WriteAllBytes(Path("out"), {'o', 'l', 'd'});
  fs::permissions(Path("out"), perms::all);
  ASSERT_TRUE(DecodeFile(Path("in.qv").c_str(), Path("out").c_str())) << LastText();
  EXPECT_EQ(fs::status(Path("out")).permissions(), shared);
  EXPECT_EQ(ReadAll(Path("out")), MixedData(1000, 4));
}

// Runs fn, which answers 0 when everything it checked held (else the number
// of the check that failed), in a child process as a user without the
// superuser's right to write any file: as root, the folder is handed to
// "nobody" first.
int AsOrdinaryUser(const fs::path& dir, const std::function<int()>& fn) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // lchown changes a symbolic link itself and not the file it points to.
        if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) _exit(100);
      }
      // The group has to change before the user, because after setuid the process may no longer
      // change its group.
      if (chown(dir.c_str(), kNobody, kNobody) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(101);
    }
    _exit(fn());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A target that could not be written in place is not replaced either: a
// folder, or a file its owner made read-only, stays, with the open error
// shown, as before anything is compressed.
TEST_F(ProtectedFileTest, AFolderOrAReadOnlyFileAtTheTargetIsNotReplaced) {
  WriteAllBytes(Path("in"), MixedData(5000, 13));
  fs::create_directory(Path("in.qv"));
  EXPECT_FALSE(EncodeFile(Path("in").c_str(), Path("in.qv").c_str()));
  EXPECT_EQ(LastTitle(), "加密錯誤");
  EXPECT_EQ(LastText(), "File Exception: Open file " + Path("in.qv").string() + " failed.");
  EXPECT_TRUE(fs::is_directory(Path("in.qv")));
  // fs::remove deletes an empty folder too, so the name is free again for the store below.
  fs::remove(Path("in.qv"));
  Store(MixedData(5000, 13));
  fs::create_directory(Path("out"));
  EXPECT_FALSE(DecodeFile(Path("in.qv").c_str(), Path("out").c_str()));
  EXPECT_EQ(LastTitle(), "解密錯誤");
  EXPECT_EQ(LastText(), "File Exception: Open file " + Path("out").string() + " failed.");
  EXPECT_TRUE(fs::is_directory(Path("out")));
  fs::remove(Path("out"));
  EXPECT_EQ(NamesIn(dir_), (std::set<std::string>{"in", "in.qv"}));

  const Bytes kept = {'k', 'e', 'e', 'p'};
  WriteAllBytes(Path("old.qv"), kept);
  WriteAllBytes(Path("out"), kept);
  fs::permissions(Path("old.qv"), fs::perms::owner_read);
  fs::permissions(Path("out"), fs::perms::owner_read);
  // Root may write a read-only file, so the permission would not be tested if this ran as root.
  const int failed = AsOrdinaryUser(dir_, [&] {
    if (EncodeFile(Path("in").c_str(), Path("old.qv").c_str())) return 1;
    if (DecodeFile(Path("in.qv").c_str(), Path("out").c_str())) return 2;
    if (ReadAll(Path("old.qv")) != kept || ReadAll(Path("out")) != kept) return 3;
    // The listing shows that the refused calls left no temporary file.
    if (NamesIn(dir_) != std::set<std::string>{"in", "in.qv", "old.qv", "out"}) return 4;
    return 0;
  });
  EXPECT_EQ(failed, 0);
}

// A read-only source gives a protected file that its owner can still
// restore and delete (both open it for writing), readable by no one more.
TEST_F(ProtectedFileTest, AStoredReadOnlyFileCanBeRestoredAndDeleted) {
  using fs::perms;
  WriteAllBytes(Path("in"), MixedData(3000, 14));
  fs::permissions(Path("in"), perms::owner_read | perms::group_read);
  const int failed = AsOrdinaryUser(dir_, [&] {
    if (!EncodeFile(Path("in").c_str(), Path("in.qv").c_str())) return 1;
    if (!DecodeFile(Path("in.qv").c_str(), Path("out").c_str())) return 2;
    if (ReadAll(Path("out")) != MixedData(3000, 14)) return 3;
    // Opening for reading and writing proves the owner's write right, which the source did not
    // have.
    const int fd = open(Path("in.qv").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return 4;
    close(fd);
    return 0;
  });
  EXPECT_EQ(failed, 0);
  // The source had read rights for owner and group; the stored file gains the owner's write right
  // and nothing else.
  EXPECT_EQ(fs::status(Path("in.qv")).permissions(), perms::owner_read | perms::owner_write | perms::group_read);
}

// A Chinese name of nearly the longest length a folder takes (three bytes a
// character) is stored and restored under its own name.
TEST_F(ProtectedFileTest, ALongChineseNameIsStoredAndRestored) {
  std::string name;
  // With 255 bytes the name is at the usual limit, so a temporary name made by adding to the full
  // name would not fit.
  for (int i = 0; i < 84; ++i) name += "檔";  // 252 bytes; with ".qv", 255
  const Bytes data = MixedData(70000, 15);
  WriteAllBytes(dir_ / name, data);
  const fs::path stored = dir_ / (name + ".qv");
  ASSERT_TRUE(EncodeFile((dir_ / name).c_str(), stored.c_str())) << LastText();
  // Removes the source so that the restore has to create the long name anew.
  fs::remove(dir_ / name);
  ASSERT_TRUE(DecodeFile(stored.c_str(), (dir_ / name).c_str())) << LastText();
  EXPECT_EQ(ReadAll(dir_ / name), data);
  EXPECT_EQ(NamesIn(dir_), (std::set<std::string>{name, name + ".qv"}));
}

// Already-compressed content (a picture, an archive) grows a little in zlib:
// every block must still be built and read back.
TEST_F(ProtectedFileTest, IncompressibleDataRoundTrips) {
  // Three full chunks and one of 1000 bytes, which gives the four blocks checked below.
  const Bytes data = RandomData(3 * 65535 + 1000, 12);
  const Bytes file = Store(data);
  EXPECT_GT(file.size(), data.size()) << "random bytes do not shrink";
  EXPECT_EQ(SplitBlocks(file, 1187).size(), 4u);
  ASSERT_TRUE(DecodeFile(Path("in.qv").c_str(), Path("out").c_str())) << LastText();
  EXPECT_EQ(ReadAll(Path("out")), data);
}

}  // namespace
