// The protected file against the real card library and the simulated card:
// the size query, the padded certificate and the DER length stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "cardmods/Vexfold/Vexfold.h"
#include "testing/tolcard/TolcardSim.h"
#include "tool/ProtectedFile.h"
#include "tool/tests/MessageRecorder.h"

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

// Builds a SEQUENCE tag with a two-byte big-endian length, then the content, so the DER is content
// + 4 bytes long. The padding follows outside that length: content 996 gives 30 82 03 E4, 1000
// bytes of DER, and 24 zeros make 1024.
Bytes Der(size_t content, unsigned char fill, size_t padding) {
  Bytes der = {0x30, 0x82, static_cast<unsigned char>(content >> 8), static_cast<unsigned char>(content & 0xff)};
  der.insert(der.end(), content, fill);
  der.insert(der.end(), padding, 0x00);
  return der;
}

Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class ProtectedFileCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv-card-XXXXXX";
    // mkdtemp overwrites the X's in place, so the pattern must be a writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // This global outlives a single test, so a size left by an earlier one is cleared here.
    CachedCertificateSize = 0;
    RecordedMessages().clear();
    InsertCard(0x11);
  }
  void TearDown() override {
    GPKICardClose();
    fs::remove_all(dir_);
  }

  // Closes the open card before the simulator is reset beneath it. Only the fill differs between
  // cards, so their certificates have equal lengths.
  void InsertCard(unsigned char fill) {
    GPKICardClose();
    TolcardSim::ResetToOneCard(Der(996, fill, 24));
  }

  fs::path dir_;
};

TEST_F(ProtectedFileCardTest, StoresTheDerLengthAndRestoresWithTheSameCard) {
  const Bytes data(200000, 0x42);
  // The temporary stream closes at the end of this statement, so the data is on disk before
  // EncodeFile reads it.
  std::ofstream(dir_ / "in", std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());

  ASSERT_TRUE(EncodeFile((dir_ / "in").c_str(), (dir_ / "in.qv").c_str()))
      << (RecordedMessages().empty() ? "" : RecordedMessages().back().second);
  const Bytes file = ReadAll(dir_ / "in.qv");
  ASSERT_GT(file.size(), 36u + 1000);
  // The length is read low byte first: 1000 is E8 03, where the padded size would be 00 04.
  EXPECT_EQ(file[32] | (file[33] << 8), 1000) << "the DER length, not the padded value";
  EXPECT_EQ(file[36], 0x30);

  ASSERT_TRUE(DecodeFile((dir_ / "in.qv").c_str(), (dir_ / "out").c_str()));
  EXPECT_EQ(ReadAll(dir_ / "out"), data);

  // Same length, different content, so the refusal must come from the certificate's bytes.
  InsertCard(0x22);
  EXPECT_FALSE(DecodeFile((dir_ / "in.qv").c_str(), (dir_ / "other").c_str()));
  EXPECT_EQ(RecordedMessages().back().second, "解密失敗!加密時使用的自然人憑證與解密時使用的不同");
  EXPECT_FALSE(fs::exists(dir_ / "other"));
}

TEST_F(ProtectedFileCardTest, NoTokenShowsTheCardMessage) {
  GPKICardClose();
  TolcardSim::Reset();
  TolcardSim::AddSlot("Tolcard Reader 0", false);
  std::ofstream(dir_ / "in") << "x";
  EXPECT_FALSE(EncodeFile((dir_ / "in").c_str(), (dir_ / "in.qv").c_str()));
  ASSERT_FALSE(RecordedMessages().empty());
  // rfind from position 0 matches only a prefix, leaving the error digits unchecked.
  EXPECT_EQ(RecordedMessages().back().second.rfind("請插入自然人憑證!錯誤碼(0x", 0), 0u);
  EXPECT_FALSE(fs::exists(dir_ / "in.qv"));
}

}  // namespace
