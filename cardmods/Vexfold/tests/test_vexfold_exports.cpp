// The five exports of libVexfold.so, the library the program links, against
// the simulated vendor library and card. The card state is process-wide, so
// every test starts by dropping a held session.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cardmods/Vexfold/Vexfold.h"
#include "cardmods/Vexfold/tests/CardFixtures.h"
#include "testing/tolcard/TolcardSim.h"

using namespace cardtest;

namespace {

// One simulated card serves every test here. It has public keys for AUTH and SIGN but a
// certificate only for SIGN, and a single card file, 0x4602. The gaps matter: the result-code
// table expects certificate types 1 and 4 to fail on exactly this content.
class VexfoldExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the reset so that no session outlives the slot it was opened on. With nothing
    // held it answers GPKI_ERR_NO_SESSION, so the result is ignored.
    GPKICardClose();
    TolcardSim::Reset();
    slot = TolcardSim::AddSlot("Tolcard Reader 0", true);
    TolcardSim::SetTokenModel(slot, "GCA01");
    TolcardSim::SetTokenSerial(slot, "0123456789ABCDEF");
    TolcardSim::AddPublicKey(slot, "AUTH");
    TolcardSim::AddPublicKey(slot, "SIGN");
    TolcardSim::AddCertificate(slot, "SIGN", signCert);
    TolcardSim::SetCardFile(slot, 0x4602, rootFile);
  }
  void TearDown() override { GPKICardClose(); }

  size_t slot = 0;
  // 1000 bytes in all, deliberately not the 1024 that the size query answers, so a test can tell
  // the two lengths apart.
  Bytes signCert = DerOfTotal(1000, 24);
  Bytes rootFile = DerOfTotal(757);
};

TEST_F(VexfoldExportsTest, OnlyTheFiveCallsAreExported) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process, and null otherwise.
  // The handle still counts as a reference, which the dlclose at the end gives back.
  void* library = dlopen(VEXFOLD_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(nullptr, library) << "the program links libVexfold.so";
  for (const char* name : {"GetCertificateFromGPKICard", "GPKICardInitialize", "GPKICardClose",
                           "GPKICardVerifyUserPIN", "GPKICardReadCardID"}) {
    EXPECT_NE(nullptr, dlsym(library, name)) << name;
  }
  for (const char* name : {"_ZN8GpkiCard14GetCertificateEiPhPiPKc", "_ZN8GpkiCard11LoadLibraryEv",
                           "C_GetFunctionList", "SCardTransmit"}) {
    // dlsym on a handle also searches the library's dependencies, so a name may be found without
    // being exported here. dladdr tells which object holds the address, and only one in libVexfold
    // fails the test.
    void* found = dlsym(library, name);
    Dl_info info{};
    const bool fromVexfold = found != nullptr && dladdr(found, &info) != 0 &&
                             std::strstr(info.dli_fname, "libVexfold") != nullptr;
    EXPECT_FALSE(fromVexfold) << name;
  }
  dlclose(library);
}

TEST_F(VexfoldExportsTest, CertificateSizeQueryAndReadAsTheFileToolUsesThem) {
  int len = 0;
  EXPECT_CODE(GPKI_CERT_SIZE_RETURNED, GetCertificateFromGPKICard(2, nullptr, &len, nullptr));
  EXPECT_EQ(1024, len);
  // The size query's session is held.
  char serial[17];
  EXPECT_CODE(GPKI_STATUS_OK, GPKICardReadCardID(serial));
  EXPECT_STREQ("0123456789ABCDEF", serial);

  Bytes cert(len);
  // len goes in as the buffer's capacity, 1024, and comes back as the certificate's real length,
  // 1000.
  EXPECT_CODE(0, GetCertificateFromGPKICard(2, cert.data(), &len, nullptr));
  EXPECT_EQ(1000, len);
  EXPECT_TRUE(std::equal(cert.begin(), cert.begin() + len, signCert.begin()));
  // The successful read ended the session that the size query had left open, so all three calls
  // find none.
  EXPECT_CODE(GPKI_ERR_NO_SESSION, GPKICardReadCardID(serial));
  EXPECT_CODE(GPKI_ERR_NO_SESSION, GPKICardVerifyUserPIN("1234"));
  EXPECT_CODE(GPKI_ERR_NO_SESSION, GPKICardClose());
}

TEST_F(VexfoldExportsTest, CardCommandsReachTheSimulatedCardThroughPcsc) {
  Bytes cert(800);
  int len = static_cast<int>(cert.size());
  // "Tolcard" is only part of the slot's name, "Tolcard Reader 0", and is enough to choose it.
  EXPECT_CODE(0, GetCertificateFromGPKICard(10, cert.data(), &len, "Tolcard"));
  EXPECT_EQ(757, len);
  EXPECT_TRUE(std::equal(rootFile.begin(), rootFile.end(), cert.begin()));
  std::vector<Bytes> expected = {kSelectPkcs15, SelectFile(0x4602)};
  for (const Bytes& read : ReadCommandsFor(757)) expected.push_back(read);
  // Compares the whole log, so an extra, missing or reordered command fails too.
  EXPECT_EQ(expected, TolcardSim::CardCommands());
}

TEST_F(VexfoldExportsTest, ResultCodesPerExport) {
  struct Case {
    const char* name;
    uint32_t (*call)();
    uint32_t expected;
  };
  // Static, because a lambda that captures nothing can use it and still convert to the plain
  // function pointer in Case.
  static int len;
  static char serial[17];
  // The order of the rows is part of the test: each call meets the session that the rows before it
  // left open or closed.
  const Case cases[] = {
      {"close without session", [] { return GPKICardClose(); }, GPKI_ERR_NO_SESSION},
      {"PIN without session", [] { return GPKICardVerifyUserPIN("1234"); }, GPKI_ERR_NO_SESSION},
      {"serial without session", [] { return GPKICardReadCardID(serial); }, GPKI_ERR_NO_SESSION},
      {"initialize default", [] { return GPKICardInitialize(nullptr); }, 0},
      {"right PIN", [] { return GPKICardVerifyUserPIN("1234"); }, 0},
      {"serial", [] { return GPKICardReadCardID(serial); }, GPKI_STATUS_OK},
      {"close", [] { return GPKICardClose(); }, 0},
      {"close again", [] { return GPKICardClose(); }, GPKI_ERR_NO_SESSION},
      {"initialize unknown reader", [] { return GPKICardInitialize("Nowhere"); },
       GPKI_ERR_READER_NOT_FOUND},
      {"initialize empty reader name", [] { return GPKICardInitialize(""); }, 0},
      {"size of type 7", [] { len = 0; return GetCertificateFromGPKICard(7, nullptr, &len, nullptr); },
       GPKI_ERR_CERT_TYPE},
      {"size of type 4", [] { len = 0; return GetCertificateFromGPKICard(4, nullptr, &len, nullptr); },
       GPKI_ERR_NO_PUBLIC_KEY},
      {"size of type 1", [] { len = 0; return GetCertificateFromGPKICard(1, nullptr, &len, nullptr); },
       GPKI_ERR_CERT_NOT_FOUND},
      {"serial on the failed size query's session", [] { return GPKICardReadCardID(serial); },
       GPKI_STATUS_OK},
      {"null length", [] { return GetCertificateFromGPKICard(2, nullptr, nullptr, nullptr); },
       GPKI_ERR_ARGUMENTS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_CODE(c.expected, c.call());
  }
}

TEST_F(VexfoldExportsTest, WrongPinAnswersTheCardStatusOrThePkcs11Code) {
  ASSERT_EQ(0u, GPKICardInitialize(nullptr));
  // 0x63C2 comes back unchanged, while 0 and 0x2000 both end in CKR_PIN_INCORRECT. All three tries
  // share one session, so a wrong PIN must not close it.
  for (const auto& [deviceError, expected] :
       {std::pair<CK_ULONG, uint32_t>{0x63C2, 0x63C2}, {0, CKR_PIN_INCORRECT},
        {0x2000, CKR_PIN_INCORRECT}}) {
    TolcardSim::SetDeviceError(deviceError);
    EXPECT_CODE(expected, GPKICardVerifyUserPIN("0000"));
  }
}

}  // namespace
