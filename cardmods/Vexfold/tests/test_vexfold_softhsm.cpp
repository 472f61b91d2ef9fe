// The card library's PKCS#11 path once against a real token: SoftHSM2 behind
// the test-only forwarding libTolcardPKCS11.so, which the program links so
// that the card library's load by name finds it already loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cardmods/Vexfold/Vexfold.h"
#include "cardmods/Vexfold/tests/CardFixtures.h"
#include "testing/tolcard-softhsm/TolcardForward.h"

using namespace cardtest;

namespace {

// Fails the surrounding setup with the call's text when a PKCS#11 call fails.
#define P11_OK(call) ASSERT_EQ(CKR_OK, (call)) << #call

// The token is prepared once for the suite and shared by its tests; SetUp and TearDown both close
// the card, so no test inherits a held session.
class VexfoldSoftHsmTest : public ::testing::Test {
 protected:
  // A failed ASSERT only returns from Prepare, so the prepared flag is what tells SetUp that a
  // step was missed.
  static void SetUpTestSuite() { Prepare(); }
  static void TearDownTestSuite() {
    // folder is filled only after mkdtemp succeeded, so a failure there leaves nothing to delete.
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, though TearDown still runs.
    if (!prepared) GTEST_FAIL() << "the SoftHSM2 token could not be prepared";
    GPKICardClose();
  }
  void TearDown() override { GPKICardClose(); }

  // A fresh token store with one initialised token: user PIN "1234", one
  // public key "SIGN" with its certificate, and a root CA certificate.
  static void Prepare() {
    // mkdtemp replaces the six X in place, so this must be a writable array and not a literal.
    char pattern[] = "/tmp/vexfold-softhsm-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    folder = pattern;
    std::filesystem::create_directory(folder + "/tokens");
    const std::string config = folder + "/softhsm2.conf";
    // The temporary stream is destroyed at the end of this statement, which writes the file out
    // before SoftHSM2 reads it.
    std::ofstream(config) << "directories.tokendir = " << folder << "/tokens\n"
                          << "objectstore.backend = file\nlog.level = ERROR\n";
    // Must be set before C_Initialize, and it stays set so that the card library's own
    // initialisation later finds the same token store.
    setenv("SOFTHSM2_CONF", config.c_str(), 1);

    void* module = dlopen(TolcardForwardTarget(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module) << dlerror();
    auto getFunctionList =
        reinterpret_cast<CK_C_GetFunctionList>(dlsym(module, "C_GetFunctionList"));
    ASSERT_NE(nullptr, getFunctionList);
    CK_FUNCTION_LIST* p11 = nullptr;
    P11_OK(getFunctionList(&p11));
    P11_OK(p11->C_Initialize(nullptr));

    // count goes in as the capacity of slots and comes back as the number of slots filled in.
    CK_SLOT_ID slots[8];
    CK_ULONG count = 8;
    P11_OK(p11->C_GetSlotList(CK_TRUE, slots, &count));
    ASSERT_EQ(1u, count);
    unsigned char label[32];
    // PKCS#11 labels are 32 bytes padded with blanks and without a terminating zero: here 12
    // characters and 20 blanks.
    std::memset(label, ' ', sizeof label);
    std::memcpy(label, "VEXFOLD TEST", 12);
    // The PINs are passed with length 4, which leaves out the literal's terminating zero.
    unsigned char soPin[] = "5678", userPin[] = "1234";
    P11_OK(p11->C_InitToken(slots[0], soPin, 4, label));

    // SoftHSM2 renumbers an initialised token and adds a new spare one.
    count = 8;
    // The capacity had to be put back to 8: the first call left 1 in count, too small once the
    // spare slot is listed as well.
    P11_OK(p11->C_GetSlotList(CK_TRUE, slots, &count));
    CK_SLOT_ID token = 0;
    bool found = false;
    for (CK_ULONG i = 0; i < count; ++i) {
      CK_TOKEN_INFO info{};
      P11_OK(p11->C_GetTokenInfo(slots[i], &info));
      if ((info.flags & CKF_TOKEN_INITIALIZED) != 0) {
        token = slots[i];
        found = true;
        // serialNumber is a 16-byte field without a terminating zero, so the length is given
        // explicitly.
        serial.assign(reinterpret_cast<const char*>(info.serialNumber), 16);
      }
    }
    ASSERT_TRUE(found);

    CK_SESSION_HANDLE session = 0;
    P11_OK(p11->C_OpenSession(token, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
                              &session));
    // The user PIN can only be set by the security officer, in a read/write session. One user is
    // logged in at a time, hence the logout before the user login that the object creation runs
    // under.
    P11_OK(p11->C_Login(session, CKU_SO, soPin, 4));
    P11_OK(p11->C_InitPIN(session, userPin, 4));
    P11_OK(p11->C_Logout(session));
    P11_OK(p11->C_Login(session, CKU_USER, userPin, 4));

    CK_BBOOL yes = CK_TRUE;
    CK_OBJECT_CLASS keyClass = CKO_PUBLIC_KEY, certClass = CKO_CERTIFICATE;
    CK_KEY_TYPE keyType = CKK_RSA;
    CK_CERTIFICATE_TYPE certType = CKC_X_509;
    unsigned char signId[] = "SIGN", rootId[] = "ROOTCACert";
    unsigned char exponent[] = {0x01, 0x00, 0x01};
    Bytes modulus(128, 0xC3);
    modulus[0] = 0xE1;
    // An empty DER SEQUENCE, that is a name without parts; PKCS#11 requires a subject on X.509
    // certificate objects.
    unsigned char subject[] = {0x30, 0x00};
    CK_ATTRIBUTE key[] = {{CKA_CLASS, &keyClass, sizeof keyClass},
                          {CKA_KEY_TYPE, &keyType, sizeof keyType},
                          {CKA_TOKEN, &yes, sizeof yes},
                          {CKA_ID, signId, 4},
                          {CKA_MODULUS, modulus.data(), modulus.size()},
                          {CKA_PUBLIC_EXPONENT, exponent, sizeof exponent}};
    CK_OBJECT_HANDLE object = 0;
    P11_OK(p11->C_CreateObject(session, key, 6, &object));
    // Returns the result code instead of asserting, because ASSERT macros need a function
    // returning void; P11_OK checks it at the call.
    auto addCertificate = [&](unsigned char* id, CK_ULONG idLength, Bytes& value) {
      CK_ATTRIBUTE cert[] = {{CKA_CLASS, &certClass, sizeof certClass},
                             {CKA_CERTIFICATE_TYPE, &certType, sizeof certType},
                             {CKA_TOKEN, &yes, sizeof yes},
                             {CKA_ID, id, idLength},
                             {CKA_SUBJECT, subject, sizeof subject},
                             {CKA_VALUE, value.data(), value.size()}};
      return p11->C_CreateObject(session, cert, 6, &object);
    };
    P11_OK(addCertificate(signId, 4, signCert));
    P11_OK(addCertificate(rootId, 10, rootCert));
    P11_OK(p11->C_Logout(session));
    // Session objects would vanish here; the key and both certificates stay because they were
    // created with CKA_TOKEN true.
    P11_OK(p11->C_CloseAllSessions(token));
    // The card library initialises the module itself.
    P11_OK(p11->C_Finalize(nullptr));
    // Reached only when every check above passed.
    prepared = true;
  }

  static inline std::string folder;
  static inline std::string serial;
  static inline bool prepared = false;
  // Both arguments show up in the tests: the size query expects 700 + 9 = 709, while the read
  // expects 700.
  static inline Bytes signCert = DerOfTotal(700, 9);
  static inline Bytes rootCert = DerOfTotal(420);
};

TEST_F(VexfoldSoftHsmTest, CertificateBySizeQueryAndRead) {
  int len = 0;
  EXPECT_CODE(GPKI_CERT_SIZE_RETURNED, GetCertificateFromGPKICard(1, nullptr, &len, nullptr));
  EXPECT_EQ(709, len);
  // The buffer takes the 709 bytes announced, but the read sets len to 700, so the last 9 bytes
  // are not compared.
  Bytes cert(len);
  EXPECT_CODE(0, GetCertificateFromGPKICard(1, cert.data(), &len, nullptr));
  ASSERT_EQ(700, len);
  EXPECT_TRUE(std::equal(cert.begin(), cert.begin() + len, signCert.begin()));

  cert.assign(2000, 0);
  len = 2000;
  EXPECT_CODE(0, GetCertificateFromGPKICard(10, cert.data(), &len, nullptr));
  ASSERT_EQ(420, len);
  EXPECT_TRUE(std::equal(rootCert.begin(), rootCert.end(), cert.begin()));

  // len is both input and output; the previous read left 420 in it, so the capacity is restored.
  len = 2000;
  // Selector 2 fails for want of a public key and 11 for want of a certificate: setup stored only
  // the SIGN key and two certificates.
  EXPECT_CODE(GPKI_ERR_NO_PUBLIC_KEY, GetCertificateFromGPKICard(2, cert.data(), &len, nullptr));
  EXPECT_CODE(GPKI_ERR_CERT_NOT_FOUND, GetCertificateFromGPKICard(11, cert.data(), &len, nullptr));
}

TEST_F(VexfoldSoftHsmTest, PinAndSerialOnTheHeldSession) {
  EXPECT_CODE(0, GPKICardInitialize(nullptr));
  // Sixteen serial characters and the terminating zero.
  char id[17];
  EXPECT_CODE(GPKI_STATUS_OK, GPKICardReadCardID(id));
  EXPECT_EQ(16u, std::strlen(id));
  EXPECT_EQ(serial, id);
  EXPECT_CODE(CKR_PIN_INCORRECT, GPKICardVerifyUserPIN("0000"));
  EXPECT_CODE(0, GPKICardVerifyUserPIN("1234"));
  EXPECT_CODE(0, GPKICardVerifyUserPIN("1234"));  // already logged in: out and in again
  EXPECT_CODE(0, GPKICardClose());
}

TEST_F(VexfoldSoftHsmTest, ReaderNameSearchOnTheRealModule) {
  // Searched twice: the second C_Initialize answers "already initialised".
  EXPECT_CODE(0, GPKICardInitialize("SoftHSM"));
  EXPECT_CODE(0, GPKICardInitialize(""));
  EXPECT_CODE(GPKI_ERR_READER_NOT_FOUND, GPKICardInitialize("Nowhere"));
  int len = 0;
  // The failed search just before must not keep a later search by a matching name from working.
  EXPECT_CODE(GPKI_CERT_SIZE_RETURNED, GetCertificateFromGPKICard(1, nullptr, &len, "SoftHSM"));
  EXPECT_EQ(709, len);
}

}  // namespace
