// Vexfold's card road through the real PC/SC stack: pcsclite's SCardTransmit,
// the pcscd that scripts/pcscd-for-tests starts, vpcd's virtual reader and our
// virtual card program. The simulated vendor library runs in PC/SC mode: its
// slot is the reader, its card handle a real one. The tests share that one
// reader, so CTest runs them one at a time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cardmods/Vexfold/Vexfold.h"
#include "cardmods/Vexfold/tests/CardFixtures.h"
#include "testing/tolcard-virtual/VirtualCard.h"
#include "testing/tolcard/TolcardSim.h"

using namespace cardtest;

namespace {

std::string HexLine(const Bytes& command) {
  std::string line;
  char hex[3];
  for (unsigned char b : command) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
  }
  return line;
}

// The card's log lines of reading a card file of `size` bytes.
std::vector<std::string> FileReadLines(uint16_t fileId, size_t size, bool withReads = true) {
  std::vector<std::string> lines = {HexLine(kSelectPkcs15), HexLine(SelectFile(fileId))};
  if (withReads) {
    for (const Bytes& read : ReadCommandsFor(size)) lines.push_back(HexLine(read));
  }
  return lines;
}

const Bytes& CertificateOf(const TolcardCard::Content& content, const std::string& id) {
  for (const auto& [certId, value] : content.certificates) {
    if (certId == id) return value;
  }
  throw std::logic_error("no certificate " + id);
}

class VexfoldPcscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* port = std::getenv("QX_VPCD_PORT");
    const char* reader = std::getenv("QX_VPCD_READER");
    if (port == nullptr || reader == nullptr) {
      const char* why = std::getenv("QX_PCSC_UNAVAILABLE");
      GTEST_SKIP() << "no pcscd with vpcd's reader for this run ("
                   << (why != nullptr ? why : "run the tests through scripts/test or scripts/pcscd-for-tests")
                   << ")";
    }
    m_reader = reader;
    char folder[] = "/tmp/vexfold-pcsc.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    m_folder = folder;
    m_card = std::make_unique<VirtualCard>(TOLCARD_VIRTUAL_CARD_PROGRAM, std::atoi(port), m_reader);
    // A card left by an earlier test that died would answer for ours.
    ASSERT_TRUE(m_card->Remove()) << m_card->Error();
    GPKICardClose();
    TolcardSim::Reset();
  }

  void TearDown() override {
    GPKICardClose();
    TolcardSim::Reset();
    m_card.reset();
    if (!m_folder.empty()) {
      unlink(Log().c_str());
      rmdir(m_folder.c_str());
    }
  }

  std::string Log() const { return m_folder + "/card.log"; }

  // The card goes into the reader and the vendor library's slot stands for
  // that reader, with the same content.
  void Insert(const std::string& model, VirtualCard::Options options = {}) {
    options.model = model;
    options.log = Log();
    ASSERT_TRUE(m_card->Insert(options)) << m_card->Error();
    if (m_slot) return;
    m_content = TolcardCard::CitizenCard(options.holder, model);
    m_slot = TolcardSim::AddCard(m_reader, m_content);
    TolcardSim::BindSlotToReader(*m_slot, m_reader);
  }

  void Remove() { ASSERT_TRUE(m_card->Remove()) << m_card->Error(); }

  uint32_t Read(int certType, Bytes* out, int capacity = 2000) {
    out->assign(capacity, 0xEE);
    int len = capacity;
    const uint32_t rc = GetCertificateFromGPKICard(certType, out->data(), &len, nullptr);
    out->resize(rc == 0 ? len : 0);
    return rc;
  }

  std::string m_reader;
  std::string m_folder;
  std::unique_ptr<VirtualCard> m_card;
  std::optional<size_t> m_slot;
  TolcardCard::Content m_content;
};

TEST_F(VexfoldPcscTest, GModelReadsItsCaCertificatesFromTheCardInTheReader) {
  Insert("GCA01");
  struct Case {
    int certType;
    uint16_t fileId;
    const char* objectId;
  };
  std::vector<std::string> expected;
  for (const Case& c : {Case{10, TolcardCard::kRootCaFile, "ROOTCACert"},
                        Case{11, TolcardCard::kCaFile, "CACert"}}) {
    SCOPED_TRACE(c.certType);
    const Bytes& certificate = CertificateOf(m_content, c.objectId);
    int len = 0;
    EXPECT_CODE(GPKI_CERT_SIZE_RETURNED, GetCertificateFromGPKICard(c.certType, nullptr, &len, nullptr));
    EXPECT_EQ(static_cast<int>(certificate.size()), len);
    Bytes cert;
    EXPECT_CODE(0, Read(c.certType, &cert));
    EXPECT_EQ(certificate, cert);
    for (const std::string& line : FileReadLines(c.fileId, certificate.size(), false)) expected.push_back(line);
    for (const std::string& line : FileReadLines(c.fileId, certificate.size())) expected.push_back(line);
  }
  // The holder's own certificate is a PKCS#11 object: no card command.
  Bytes cert;
  EXPECT_CODE(0, Read(2, &cert));
  EXPECT_EQ(CertificateOf(m_content, "SIGN"), cert);
  EXPECT_EQ(expected, m_card->Commands());
  EXPECT_EQ(SCARD_S_SUCCESS, TolcardSim::LastPcscError());
}

TEST_F(VexfoldPcscTest, OtherModelsReadEveryCertificateAsAnObjectWithTheCardInTheReader) {
  Insert("TCA01");
  for (const auto& [certType, id] : {std::pair<int, const char*>{10, "ROOTCACert"}, {11, "CACert"}, {2, "SIGN"}}) {
    SCOPED_TRACE(certType);
    Bytes cert;
    EXPECT_CODE(0, Read(certType, &cert));
    EXPECT_EQ(CertificateOf(m_content, id), cert);
  }
  EXPECT_TRUE(m_card->Commands().empty());
}

TEST_F(VexfoldPcscTest, MissingCardFileAnswersTheCardsStatusWord) {
  VirtualCard::Options options;
  options.withoutFile = TolcardCard::kCaFile;
  Insert("GCA01", options);
  Bytes cert;
  EXPECT_CODE(0x6A82, Read(11, &cert));
  EXPECT_EQ(FileReadLines(TolcardCard::kCaFile, 0, false), m_card->Commands());
  // The other file is still there.
  EXPECT_CODE(0, Read(10, &cert));
  EXPECT_EQ(CertificateOf(m_content, "ROOTCACert"), cert);
}

TEST_F(VexfoldPcscTest, PinIsVerifiedByTheCardWithItsTriesLeft) {
  Insert("GCA01");
  ASSERT_EQ(0u, GPKICardInitialize(nullptr));
  struct Case {
    const char* pin;
    uint32_t expected;
  };
  // Three tries; a right PIN gives them all back, the third wrong one locks.
  const Case cases[] = {{"123456", 0},      {"000000", 0x63C2}, {"111111", 0x63C1},
                        {"123456", 0},      {"000000", 0x63C2}, {"000000", 0x63C1},
                        {"000000", 0x6983}, {"123456", 0x6983}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin);
    EXPECT_CODE(c.expected, GPKICardVerifyUserPIN(c.pin));
  }
  // Each try was one VERIFY on the card, and the card's log never holds a PIN.
  const std::vector<std::string> commands = m_card->Commands();
  EXPECT_EQ(std::size(cases), commands.size());
  for (const std::string& line : commands) {
    EXPECT_EQ("0020008106 <PIN withheld>", line);
  }
}

TEST_F(VexfoldPcscTest, CardRemovedBetweenCallsAnswersClearlyAndReadsAgainOnceBack) {
  Insert("GCA01");
  Bytes cert;
  ASSERT_EQ(0u, Read(10, &cert));
  ASSERT_EQ(0u, GPKICardInitialize(nullptr));
  Remove();
  // The held session's card handle is stale: the reader says the card went.
  EXPECT_CODE(CKR_DEVICE_REMOVED, GPKICardVerifyUserPIN("123456"));
  EXPECT_EQ(SCARD_W_REMOVED_CARD, TolcardSim::LastPcscError());
  // Without a card the token is gone, as the file tool's card test sees it.
  int len = 0;
  EXPECT_CODE(GPKI_ERR_OPEN_SESSION, GetCertificateFromGPKICard(2, nullptr, &len, nullptr));
  EXPECT_CODE(GPKI_ERR_OPEN_SESSION, Read(10, &cert));

  Insert("GCA01");
  EXPECT_CODE(0, Read(10, &cert));
  EXPECT_EQ(CertificateOf(m_content, "ROOTCACert"), cert);
  EXPECT_EQ(FileReadLines(TolcardCard::kRootCaFile, cert.size()), m_card->Commands());
}

TEST_F(VexfoldPcscTest, CardPulledMidwayThroughAReadFailsTheRead) {
  // Pulled on the second chunk of the root CA certificate.
  VirtualCard::Options options;
  options.pullAt = 3;
  Insert("GCA01", options);
  // vpcd hands on a card that left while answering as an empty answer,
  // which the card library refuses as too short.
  Bytes cert;
  EXPECT_CODE(GPKI_ERR_SHORT_RESPONSE, Read(10, &cert));
  EXPECT_EQ(4u, m_card->Commands().size());
  ASSERT_TRUE(m_card->WaitForReader(false, std::chrono::seconds(20))) << m_card->Error();
  EXPECT_CODE(GPKI_ERR_OPEN_SESSION, Read(10, &cert));
}

}  // namespace
