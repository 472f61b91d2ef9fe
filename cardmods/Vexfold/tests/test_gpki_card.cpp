// The card library's steps against the simulated vendor library and card,
// each test on a fresh card state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cardmods/Vexfold/GpkiCard.h"
#include "cardmods/Vexfold/Vexfold.h"
#include "cardmods/Vexfold/tests/CardFixtures.h"
#include "testing/tolcard/TolcardSim.h"

using namespace cardtest;
using TolcardSim::Call;

namespace {

// Drives one GpkiCard against the simulator and checks three things: the code returned, the length
// left behind, and what reached the simulated library. The card object belongs to the test, but
// slots, injected failures and call logs live in TolcardSim, so a test sets up slots first and
// then calls the card. Tests that loop over cases reset the simulator themselves and mostly take a
// new GpkiCard per case, because the fixture's own card would still hold a session or slot from
// the case before.
class GpkiCardTest : public ::testing::Test {
 protected:
  // The simulator's state outlives a single test, so without this reset the slots, failures and
  // logs of an earlier test would leak into the next one.
  void SetUp() override { TolcardSim::Reset(); }

  // One reader with a token holding the usual key pairs and certificates.
  size_t AddCitizenCard(const std::string& reader = "Tolcard Reader 0") {
    const size_t slot = TolcardSim::AddSlot(reader, true);
    // The order of the keys matters: certificate types 1 to 6 pick a key by position, so AUTH is
    // type 1, ENC type 2 and SIGN type 3. Type 4 has no key here, which the tests of a missing key
    // rely on.
    TolcardSim::AddPublicKey(slot, "AUTH");
    TolcardSim::AddPublicKey(slot, "ENC");
    TolcardSim::AddPublicKey(slot, "SIGN");
    TolcardSim::AddCertificate(slot, "AUTH", authCert);
    TolcardSim::AddCertificate(slot, "ENC", encCert);
    // The third key has the ID SIGN but its certificate is stored under SIGN02, because type 3
    // looks for that ID when the key is called SIGN. Storing it as SIGN would make type 3 answer
    // that no certificate was found.
    TolcardSim::AddCertificate(slot, "SIGN02", signCert);
    TolcardSim::AddCertificate(slot, "ROOTCACert", rootCert);
    TolcardSim::AddCertificate(slot, "CACert", caCert);
    return slot;
  }

  // Reads with a buffer of the given capacity and leaves the length the call answered in the
  // member. A capacity of 0 would turn this into a size query; a negative one gets an empty buffer
  // but is still passed on unchanged, so the capacity check itself can be tested.
  uint32_t Read(int certType, Bytes* out, int capacity, const char* reader = nullptr) {
    out->assign(capacity > 0 ? capacity : 0, 0xEE);
    length = capacity;
    const uint32_t rc = card.GetCertificate(certType, out->data(), &length, reader);
    // Only a successful read shrinks the buffer to the certificate, so tests can compare it whole.
    // After a failure it keeps its capacity and its fill bytes.
    if (rc == 0) out->resize(length);
    return rc;
  }

  // A length of 0 asks for the size only, which is why the null buffer is accepted. Unlike Read,
  // this leaves the card session open afterwards.
  uint32_t SizeOf(int certType, const char* reader = nullptr) {
    length = 0;
    return card.GetCertificate(certType, nullptr, &length, reader);
  }

  // Tells which slot the held session belongs to, since tests give each slot its own serial
  // number. Without a session the text is the hexadecimal code instead, so one comparison covers
  // both outcomes.
  std::string Serial() {
    char serial[17] = {};
    const uint32_t rc = card.ReadCardId(serial);
    // ReadCardId passes the internal success code 0x9000 through, while the other calls answer 0,
    // so comparing with 0 here would treat each success as an error.
    return rc == GPKI_STATUS_OK ? std::string(serial) : Hex(rc);
  }

  GpkiCard card;
  int length = 0;
  // The five certificates differ in DER length, so a mix-up shows in the length alone. Padding
  // makes the stored length differ from the DER length: this one is stored as 300 + 12 = 312
  // bytes.
  Bytes authCert = DerOfTotal(300, 12);
  Bytes encCert = DerOfTotal(90);
  Bytes signCert = DerOfTotal(1200, 4);
  Bytes rootCert = DerOfTotal(600);
  Bytes caCert = DerOfTotal(700, 1);
};

// ---- loading the vendor library ----

TEST_F(GpkiCardTest, LoadFailuresAnswerTheirCodesOnBothSearches) {
  // A usable card is present from the start, so the codes below come from loading the library and
  // not from an empty slot list.
  AddCitizenCard();
  {
    GpkiCard missing("libTolcardNoSuchLibrary.so");
    EXPECT_CODE(GPKI_ERR_LOAD_LIBRARY, missing.Initialize(nullptr));
    EXPECT_CODE(GPKI_ERR_LOAD_LIBRARY, missing.Initialize("Tolcard"));
  }
  {
    // This library does open, so the answer is the initialise code and not the load code of the
    // case above.
    GpkiCard noEntry(TOLCARD_NO_ENTRY_PATH);
    EXPECT_CODE(GPKI_ERR_INITIALIZE, noEntry.Initialize(nullptr));
    EXPECT_CODE(GPKI_ERR_INITIALIZE, noEntry.Initialize("Tolcard"));
  }
  // The fixture's card is used from here on, because the last step needs the same object to
  // recover: a failed load must not leave it marked as loaded.
  TolcardSim::SetGetFunctionListResult(CKR_GENERAL_ERROR);
  EXPECT_CODE(GPKI_ERR_INITIALIZE, card.Initialize(nullptr));
  EXPECT_CODE(GPKI_ERR_INITIALIZE, card.Initialize("Tolcard"));
  int len = 0;
  // Reading a certificate goes through the same loading step, so even a size query answers the
  // loading code.
  EXPECT_CODE(GPKI_ERR_INITIALIZE, card.GetCertificate(2, nullptr, &len, nullptr));
  // Once the library answers, loading succeeds on the next call.
  TolcardSim::SetGetFunctionListResult(CKR_OK);
  EXPECT_CODE(0, card.Initialize(nullptr));
}

TEST_F(GpkiCardTest, LibraryIsInitialisedWithOsLockingAndNoMutexes) {
  AddCitizenCard();
  EXPECT_CODE(0, card.Initialize(nullptr));
  EXPECT_EQ(CKF_OS_LOCKING_OK, TolcardSim::LastInitializeFlags());
  EXPECT_FALSE(TolcardSim::InitializeArgsHadMutexes());
  // PKCS#11 demands the serial flag on each session and refuses to open one without it; the second
  // flag asks for a read/write session.
  EXPECT_EQ(CKF_SERIAL_SESSION | CKF_RW_SESSION, TolcardSim::LastSessionFlags());
}

// ---- slot searches ----

TEST_F(GpkiCardTest, ReaderNameSearchChecksTheLibraryVersion) {
  struct Case {
    CK_BYTE major, minor;
    uint32_t expected;
  };
  // Major and minor are checked separately, at least 3 and at least 1, and not as one number. So
  // 4.0 is refused although it is newer than 3.1, because its minor is 0, and 2.40 is refused for
  // its major.
  const Case cases[] = {{3, 1, 0}, {3, 9, 0}, {4, 1, 0}, {4, 0, GPKI_ERR_LIBRARY_VERSION},
                        {3, 0, GPKI_ERR_LIBRARY_VERSION}, {2, 9, GPKI_ERR_LIBRARY_VERSION},
                        {2, 40, GPKI_ERR_LIBRARY_VERSION}};
  AddCitizenCard();
  for (const Case& c : cases) {
    // CK_BYTE is an unsigned char; to_string promotes it to int, so the trace shows digits and not
    // a raw character.
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    TolcardSim::SetLibraryVersion(c.major, c.minor);
    EXPECT_CODE(c.expected, card.Initialize("Tolcard Reader"));
    // The default search does not look at the version.
    EXPECT_CODE(0, card.Initialize(nullptr));
  }
}

// Each failure needs its own code in the search by name, and none may leave a session behind. The
// skip value picks the call that fails: the slot list is asked for twice, first for the count and
// then for the entries, so skip 1 hits the second request.
TEST_F(GpkiCardTest, ReaderNameSearchFailures) {
  struct Case {
    const char* name;
    Call call;
    unsigned skip;
    uint32_t expected;
  };
  const Case cases[] = {
      {"initialize", Call::Initialize, 0, GPKI_ERR_INITIALIZE},
      {"info", Call::GetInfo, 0, GPKI_ERR_INITIALIZE},
      {"slot count", Call::GetSlotList, 0, GPKI_ERR_SLOT_LIST},
      {"slot list", Call::GetSlotList, 1, GPKI_ERR_SLOT_LIST},
      {"first slot info", Call::GetSlotInfo, 0, GPKI_ERR_SLOT_INFO},
      {"second slot info", Call::GetSlotInfo, 1, GPKI_ERR_SLOT_INFO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TolcardSim::Reset();
    // The wanted reader is the second one, so the search has to read the information of both
    // slots. That is what lets skip 1 fail on the matching slot itself.
    AddCitizenCard("Reader A");
    AddCitizenCard("Reader B");
    TolcardSim::FailCall(c.call, CKR_DEVICE_ERROR, c.skip);
    GpkiCard fresh;
    EXPECT_CODE(c.expected, fresh.Initialize("Reader B"));
    EXPECT_FALSE(fresh.HoldsSession());
  }
}

TEST_F(GpkiCardTest, ReaderNameSelectsTheFirstSlotWhoseDescriptionBeginsWithIt) {
  // The slot without a token comes first on purpose. The empty name matches any description, yet
  // the expected slot is Alpha, which shows that slots without a token are passed over.
  const size_t empty = TolcardSim::AddSlot("Empty Reader", false);
  const size_t a = AddCitizenCard("Alpha Reader 1");
  const size_t b = AddCitizenCard("Beta Reader 2");
  const size_t c = AddCitizenCard("Beta Reader 3");
  (void)empty;
  TolcardSim::SetTokenSerial(a, "AAAAAAAAAAAAAAAA");
  TolcardSim::SetTokenSerial(b, "BBBBBBBBBBBBBBBB");
  TolcardSim::SetTokenSerial(c, "CCCCCCCCCCCCCCCC");
  struct Case {
    const char* reader;
    std::string expected;
  };
  // The comparison is a case-sensitive prefix match in slot order: Beta fits two readers and takes
  // the first, while beta fits none. Trailing blanks still match, because PKCS#11 pads a slot
  // description with blanks to 64 characters.
  const Case cases[] = {{"", "AAAAAAAAAAAAAAAA"},
                        {"Beta", "BBBBBBBBBBBBBBBB"},
                        {"Beta Reader 3", "CCCCCCCCCCCCCCCC"},
                        {"Alpha Reader 1   ", "AAAAAAAAAAAAAAAA"},  // the description's padding
                        {"Empty", Hex(GPKI_ERR_READER_NOT_FOUND)},
                        {"beta", Hex(GPKI_ERR_READER_NOT_FOUND)},
                        {"Gamma", Hex(GPKI_ERR_READER_NOT_FOUND)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.reader);
    // The answer is left unchecked because there is nothing to close on the first pass or after a
    // name that matched no reader.
    card.Close();
    const uint32_t rc = card.Initialize(k.reader);
    EXPECT_EQ(k.expected, rc == 0 ? Serial() : Hex(rc));
  }
  // A name longer than a slot description matches nothing.
  const std::string longName(70, 'A');
  EXPECT_CODE(GPKI_ERR_READER_NOT_FOUND, card.Initialize(longName.c_str()));
}

TEST_F(GpkiCardTest, RepeatedReaderNameSearchAcceptsAnAlreadyInitialisedLibrary) {
  AddCitizenCard();
  EXPECT_CODE(0, card.Initialize("Tolcard"));
  // PKCS#11 answers CKR_CRYPTOKI_ALREADY_INITIALIZED when a library is initialised again without
  // being finalised. That has to count as success, or each Initialize after the first would fail.
  // Both kinds of search are mixed here to cover the change from one to the other.
  EXPECT_CODE(0, card.Initialize("Tolcard"));
  EXPECT_CODE(0, card.Initialize(nullptr));
  EXPECT_CODE(0, card.Initialize("Tolcard"));
}

TEST_F(GpkiCardTest, DefaultSearchTakesTheLastSlotThatHoldsAToken) {
  const size_t first = AddCitizenCard("Reader 1");
  const size_t second = AddCitizenCard("Reader 2");
  // The last reader is empty, so taking simply the last slot would give the wrong answer.
  TolcardSim::AddSlot("Reader 3", false);
  TolcardSim::SetTokenSerial(first, "1111111111111111");
  TolcardSim::SetTokenSerial(second, "2222222222222222");
  EXPECT_CODE(0, card.Initialize(nullptr));
  // The position is 1-based, with 0 kept for no slot, so 2 means the second reader.
  EXPECT_EQ(2u, card.SelectedSlot());
  EXPECT_EQ("2222222222222222", Serial());
}

TEST_F(GpkiCardTest, WithoutAnyTokenBothSessionOpenersAnswerOpenSession) {
  TolcardSim::AddSlot("Reader 1", false);
  TolcardSim::AddSlot("Reader 2", false);
  // Finding no token is not reported by the default search itself. The selected slot stays 0 and
  // the step that opens the session answers the error.
  EXPECT_CODE(GPKI_ERR_OPEN_SESSION, card.Initialize(nullptr));
  EXPECT_CODE(GPKI_ERR_OPEN_SESSION, SizeOf(2));
  Bytes cert;
  EXPECT_CODE(GPKI_ERR_OPEN_SESSION, Read(2, &cert, 100));
  EXPECT_FALSE(card.HoldsSession());
}

// The search by name answers GPKI_ERR_SLOT_LIST for these same failures. The default search treats
// them as having found nothing, so the caller sees the session error instead.
TEST_F(GpkiCardTest, DefaultSearchTurnsSlotListFailuresIntoNoSlot) {
  for (unsigned skip : {0u, 1u}) {
    SCOPED_TRACE(skip);
    TolcardSim::Reset();
    AddCitizenCard();
    TolcardSim::FailCall(Call::GetSlotList, CKR_DEVICE_ERROR, skip);
    EXPECT_CODE(GPKI_ERR_OPEN_SESSION, card.Initialize(nullptr));
    EXPECT_EQ(0u, card.SelectedSlot());
    EXPECT_FALSE(card.HoldsSession());
  }
}

TEST_F(GpkiCardTest, MoreSlotsThanTheTableHoldsFailCleanly) {
  // Forty slots fill the table of kMaxSlots exactly. The default search takes the last token, so
  // the entry at index 39 must be both stored and reachable.
  for (int i = 0; i < 40; ++i) TolcardSim::AddSlot("Reader " + std::to_string(i), true);
  TolcardSim::SetTokenSerial(39, "FORTIETH-SLOT-39");
  EXPECT_CODE(0, card.Initialize(nullptr));
  EXPECT_EQ("FORTIETH-SLOT-39", Serial());
  EXPECT_CODE(0, card.Initialize("Reader 39"));

  // One slot more than the table holds makes the whole list fail. If it were cut to the first 40
  // entries, the default search would still open a session on one of them.
  TolcardSim::AddSlot("Reader 40", true);
  EXPECT_CODE(GPKI_ERR_OPEN_SESSION, card.Initialize(nullptr));
  EXPECT_CODE(GPKI_ERR_SLOT_LIST, card.Initialize("Reader 40"));
}

// ---- sessions ----

TEST_F(GpkiCardTest, CloseTwiceAnswersNoSessionTheSecondTime) {
  AddCitizenCard();
  EXPECT_CODE(GPKI_ERR_NO_SESSION, card.Close());
  EXPECT_CODE(0, card.Initialize(nullptr));
  EXPECT_CODE(0, card.Close());
  EXPECT_CODE(GPKI_ERR_NO_SESSION, card.Close());
  EXPECT_EQ(0u, TolcardSim::OpenSessionCount());
}

TEST_F(GpkiCardTest, ASecondSessionReplacesTheHeldOneWhichTheCloseEnds) {
  AddCitizenCard();
  EXPECT_CODE(0, card.Initialize(nullptr));
  EXPECT_CODE(0, card.Initialize(nullptr));
  // The replaced session is dropped, not closed...
  EXPECT_EQ(2u, TolcardSim::OpenSessionCount());
  // ...until the close ends every session of its slot.
  EXPECT_CODE(0, card.Close());
  // One close is enough however often Initialize ran. Ending only the held session would leave a
  // count of 1 here.
  EXPECT_EQ(0u, TolcardSim::OpenSessionCount());
}

TEST_F(GpkiCardTest, AFailedSessionOpeningKeepsTheHeldSession) {
  const size_t slot = AddCitizenCard();
  TolcardSim::SetTokenSerial(slot, "HELD-SESSION-001");
  EXPECT_CODE(0, card.Initialize(nullptr));
  TolcardSim::FailCall(Call::OpenSession, CKR_DEVICE_ERROR, 1);
  EXPECT_CODE(GPKI_ERR_OPEN_SESSION, card.Initialize(nullptr));
  // The held session may be replaced only once the new one is open. If it were dropped first, this
  // would give the no-session code and not the serial number.
  EXPECT_EQ("HELD-SESSION-001", Serial());
  EXPECT_CODE(0, card.VerifyUserPin("1234"));
}

TEST_F(GpkiCardTest, ReadingACertificateEndsTheSessionButASizeQueryKeepsIt) {
  AddCitizenCard();
  EXPECT_CODE(GPKI_CERT_SIZE_RETURNED, SizeOf(2));
  EXPECT_TRUE(card.HoldsSession());
  // Sixteen zeros are what the simulator reports for a token whose serial number was not set.
  EXPECT_EQ("0000000000000000", Serial());

  Bytes cert;
  EXPECT_CODE(0, Read(2, &cert, 200));
  EXPECT_FALSE(card.HoldsSession());
  // The read opened a session of its own beside the one left by the size query. Both are gone,
  // because closing covers the whole slot.
  EXPECT_EQ(0u, TolcardSim::OpenSessionCount());
  EXPECT_EQ(Hex(GPKI_ERR_NO_SESSION), Serial());
  EXPECT_CODE(GPKI_ERR_NO_SESSION, card.VerifyUserPin("1234"));
  EXPECT_CODE(GPKI_ERR_NO_SESSION, card.Close());
}

TEST_F(GpkiCardTest, FailedReadsEndTheirSessionButAFailedSizeQueryKeepsIt) {
  AddCitizenCard();
  Bytes cert;
  EXPECT_CODE(GPKI_ERR_CERT_TYPE, Read(7, &cert, 100));
  EXPECT_FALSE(card.HoldsSession());
  EXPECT_EQ(0u, TolcardSim::OpenSessionCount());
  // Both codes come up after the session is open, which is why a session remains to be checked.
  // Two queries run, so two sessions are open at the end of the loop.
  for (const int certType : {7, 4}) {  // a type without a certificate, a missing key
    SCOPED_TRACE(certType);
    EXPECT_CODE(certType == 7 ? GPKI_ERR_CERT_TYPE : GPKI_ERR_NO_PUBLIC_KEY, SizeOf(certType));
    EXPECT_TRUE(card.HoldsSession());
    EXPECT_EQ("0000000000000000", Serial());
  }
  // Each size query dropped the session before it without closing it.
  EXPECT_EQ(2u, TolcardSim::OpenSessionCount());
  EXPECT_CODE(0, card.Close());
  EXPECT_EQ(0u, TolcardSim::OpenSessionCount());
}

// ---- certificates through PKCS#11 ----

TEST_F(GpkiCardTest, SizeQueryGivesTheStoredLengthAndTheReadTheDerLength) {
  AddCitizenCard();
  EXPECT_CODE(GPKI_CERT_SIZE_RETURNED, SizeOf(1));
  EXPECT_EQ(312, length);  // 300 DER bytes and 12 of padding
  Bytes cert;
  // The size query's 312 is the capacity a caller must offer, and the read then lowers the length
  // to the 300 bytes that the DER header covers. The capacity is passed by value, so Read can
  // reset the member without disturbing it.
  EXPECT_CODE(0, Read(1, &cert, length));
  EXPECT_EQ(300, length);
  EXPECT_EQ(Bytes(authCert.begin(), authCert.begin() + 300), cert);
}

TEST_F(GpkiCardTest, CertificateTypesPickTheirObjects) {
  AddCitizenCard();
  struct Case {
    int certType;
    const Bytes* expected;
  };
  const Case cases[] = {{1, &authCert}, {2, &encCert}, {3, &signCert}, {10, &rootCert}, {11, &caCert}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.certType);
    Bytes cert;
    EXPECT_CODE(0, Read(c.certType, &cert, 2000));
    const size_t derLength = cert.size();
    // The certificate returned ends at its DER length, so only that part of the stored value is
    // compared. The check after it limits the difference to the largest padding in the fixture, 12
    // bytes, so a result cut short would not pass.
    EXPECT_EQ(Bytes(c.expected->begin(), c.expected->begin() + derLength), cert);
    EXPECT_LE(c.expected->size() - derLength, 12u);
  }
}

TEST_F(GpkiCardTest, CertificateErrorsTable) {
  // The skip values follow the order of the calls in one read. For a key certificate the attribute
  // reads are the ID length, the ID, the value length and the value, skips 0 to 3, and the
  // searches end once for keys and once for the certificate. A root CA has no key step, so its
  // value length is already skip 0.
  struct Case {
    const char* name;
    int certType;
    Call call;
    unsigned skip;
    uint32_t expected;
  };
  // Call::Initialize with a skip never reached stands for "no failure".
  const Case cases[] = {
      {"type 0", 0, Call::Initialize, 99, GPKI_ERR_CERT_TYPE},
      {"type 7", 7, Call::Initialize, 99, GPKI_ERR_CERT_TYPE},
      {"type 9", 9, Call::Initialize, 99, GPKI_ERR_CERT_TYPE},
      {"type 12", 12, Call::Initialize, 99, GPKI_ERR_CERT_TYPE},
      {"type -1", -1, Call::Initialize, 99, GPKI_ERR_CERT_TYPE},
      {"fourth key missing", 4, Call::Initialize, 99, GPKI_ERR_NO_PUBLIC_KEY},
      {"key search final fails", 1, Call::FindObjectsFinal, 0, GPKI_ERR_NO_PUBLIC_KEY},
      {"key search stops early", 2, Call::FindObjects, 1, GPKI_ERR_NO_PUBLIC_KEY},
      {"slot info", 1, Call::GetSlotInfo, 0, GPKI_ERR_SLOT_INFO},
      {"token info", 1, Call::GetTokenInfo, 0, GPKI_ERR_TOKEN_INFO},
      {"id length", 1, Call::GetAttributeValue, 0, GPKI_ERR_ATTRIBUTE},
      {"id value", 1, Call::GetAttributeValue, 1, GPKI_ERR_ATTRIBUTE},
      {"value length", 1, Call::GetAttributeValue, 2, GPKI_ERR_ATTRIBUTE},
      {"value", 1, Call::GetAttributeValue, 3, GPKI_ERR_ATTRIBUTE},
      {"certificate search final fails", 1, Call::FindObjectsFinal, 1, GPKI_ERR_CERT_NOT_FOUND},
      {"root CA value length", 10, Call::GetAttributeValue, 0, GPKI_ERR_ATTRIBUTE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TolcardSim::Reset();
    AddCitizenCard();
    TolcardSim::FailCall(c.call, CKR_DEVICE_ERROR, c.skip);
    GpkiCard fresh;
    Bytes cert(2000);
    int len = static_cast<int>(cert.size());
    EXPECT_CODE(c.expected, fresh.GetCertificate(c.certType, cert.data(), &len, nullptr));
    // Each of these errors must still close the session that the read opened, wherever the read
    // stopped.
    EXPECT_EQ(0u, TolcardSim::OpenSessionCount());
  }
}

TEST_F(GpkiCardTest, MissingCertificateObjectAnswersNotFound) {
  const size_t slot = TolcardSim::AddSlot("Reader", true);
  // The key exists but no certificate carries its ID, so type 1 gets past the key search and fails
  // at the certificate search. Types 10 and 11 do not go through a key and answer the same code.
  TolcardSim::AddPublicKey(slot, "ORPHAN");
  Bytes cert;
  EXPECT_CODE(GPKI_ERR_CERT_NOT_FOUND, Read(1, &cert, 100));
  EXPECT_CODE(GPKI_ERR_CERT_NOT_FOUND, Read(10, &cert, 100));
  EXPECT_CODE(GPKI_ERR_CERT_NOT_FOUND, SizeOf(11));
}

TEST_F(GpkiCardTest, TypeThreeLooksForSign02OnlyWhenTheKeyIdIsExactlySign) {
  const size_t slot = TolcardSim::AddSlot("Reader", true);
  // Position decides the type: SIGN is the third key and SIGNX the fourth. The two keys before
  // them only fill places 1 and 2.
  for (const char* id : {"K1", "K2", "SIGN", "SIGNX"}) TolcardSim::AddPublicKey(slot, id);
  const Bytes sign = DerOfTotal(40), sign02 = DerOfTotal(50), signx = DerOfTotal(60);
  // A certificate under plain SIGN exists as well, so type 3 returning SIGN02 shows the ID really
  // was swapped and was not a fallback for a certificate that could not be found.
  TolcardSim::AddCertificate(slot, "SIGN", sign);
  TolcardSim::AddCertificate(slot, "SIGN02", sign02);
  TolcardSim::AddCertificate(slot, "SIGNX", signx);
  Bytes cert;
  EXPECT_CODE(0, Read(3, &cert, 100));
  EXPECT_EQ(sign02, cert);
  // Type 4 names the fourth key, whose ID is used unchanged.
  EXPECT_CODE(0, Read(4, &cert, 100));
  EXPECT_EQ(signx, cert);
}

TEST_F(GpkiCardTest, CapacityShortOfTheStoredValueAnswersBufferTooSmall) {
  AddCitizenCard();
  Bytes cert;
  // The capacity is compared with the stored 312 bytes, not the 300 of DER, and the length then
  // tells the caller how much room to offer.
  EXPECT_CODE(GPKI_ERR_BUFFER_TOO_SMALL, Read(1, &cert, 311));
  EXPECT_EQ(312, length);
  // Even when the DER part alone would fit.
  EXPECT_CODE(GPKI_ERR_BUFFER_TOO_SMALL, Read(1, &cert, 300));
  EXPECT_EQ(312, length);
  // A negative capacity has to count as too small. Converted to an unsigned size it would look
  // enormous and pass the check.
  EXPECT_CODE(GPKI_ERR_BUFFER_TOO_SMALL, Read(1, &cert, -5));
  EXPECT_EQ(312, length);
  EXPECT_FALSE(card.HoldsSession());
}

TEST_F(GpkiCardTest, DerHeaderTable) {
  struct Case {
    const char* name;
    Bytes value;
    uint32_t expected;
    int length;  // after the call
  };
  // The total is the header plus the content length. For 30 82 01 00 that is 4 + 256 = 260, more
  // than the 7 bytes stored, so only the length is answered. A refused header leaves the stored
  // size in the length. The indefinite form 80 is not allowed in DER, and FF FF FF F0 plus its
  // header does not fit an int.
  const Case cases[] = {
      {"short form exact", {0x30, 0x03, 1, 2, 3}, 0, 5},
      {"short form with padding", {0x30, 0x01, 9, 0, 0, 0}, 0, 3},
      {"empty content", {0x30, 0x00}, 0, 2},
      {"long form one byte", DerOfTotal(200, 3), 0, 200},
      {"long form two bytes", DerOfTotal(1500, 8), 0, 1500},
      {"short form claims more", {0x30, 0x10, 1, 2}, GPKI_CERT_SIZE_RETURNED, 18},
      {"long form claims more", {0x30, 0x82, 0x01, 0x00, 1, 2, 3}, GPKI_CERT_SIZE_RETURNED, 260},
      {"four length bytes", {0x30, 0x84, 0x00, 0x00, 0x00, 0x02, 7, 7}, 0, 8},
      {"five length bytes", {0x30, 0x85, 0, 0, 0, 0, 2, 7, 7}, GPKI_ERR_BAD_CERTIFICATE, 9},
      {"indefinite length", {0x30, 0x80, 1, 2, 0, 0}, GPKI_ERR_BAD_CERTIFICATE, 6},
      {"length bytes past the data", {0x30, 0x82, 0x01}, GPKI_ERR_BAD_CERTIFICATE, 3},
      {"beyond int range", {0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xF0}, GPKI_ERR_BAD_CERTIFICATE, 6},
      {"one byte", {0x30}, GPKI_ERR_BAD_CERTIFICATE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TolcardSim::Reset();
    const size_t slot = TolcardSim::AddSlot("Reader", true);
    TolcardSim::AddPublicKey(slot, "K");
    TolcardSim::AddCertificate(slot, "K", c.value);
    GpkiCard fresh;
    Bytes cert(4000, 0xEE);
    int len = static_cast<int>(cert.size());
    EXPECT_CODE(c.expected, fresh.GetCertificate(1, cert.data(), &len, nullptr));
    EXPECT_EQ(c.length, len);
    if (c.expected == 0) {
      EXPECT_TRUE(std::equal(c.value.begin(), c.value.begin() + len, cert.begin()));
      // The buffer was filled with 0xEE, so the first byte after the certificate shows whether
      // padding was copied too.
      EXPECT_EQ(0xEE, cert[len]) << "bytes past the DER length are not copied";
    }
    EXPECT_FALSE(fresh.HoldsSession());
  }
}

TEST_F(GpkiCardTest, ManyKeysAreSearchedWithoutOverflowingTheHandleTable) {
  const size_t slot = TolcardSim::AddSlot("Reader", true);
  // Forty-five keys are more than the 32 handles the table takes, so the search has to stop at its
  // limit and still deliver the early keys. Type 6 is the sixth key, and as the IDs count from 0
  // that is K5.
  for (int i = 0; i < 45; ++i) TolcardSim::AddPublicKey(slot, "K" + std::to_string(i));
  const Bytes sixth = DerOfTotal(64);
  TolcardSim::AddCertificate(slot, "K5", sixth);
  Bytes cert;
  EXPECT_CODE(0, Read(6, &cert, 100));
  EXPECT_EQ(sixth, cert);
}

TEST_F(GpkiCardTest, NullArgumentsAreRefused) {
  AddCitizenCard();
  EXPECT_CODE(GPKI_ERR_ARGUMENTS, card.GetCertificate(2, nullptr, nullptr, nullptr));
  int len = 10;
  // A null buffer is allowed only together with a length of 0. With a capacity of 10 the caller
  // expects a copy, so the call is refused.
  EXPECT_CODE(GPKI_ERR_ARGUMENTS, card.GetCertificate(2, nullptr, &len, nullptr));
  // A session is needed first, because the check for a held session comes before the check of the
  // pointer and would answer its own code.
  EXPECT_CODE(0, card.Initialize(nullptr));
  EXPECT_CODE(GPKI_ERR_ARGUMENTS, card.VerifyUserPin(nullptr));
  EXPECT_CODE(GPKI_ERR_ARGUMENTS, card.ReadCardId(nullptr));
  EXPECT_TRUE(TolcardSim::Logins().empty());
}

// ---- certificates through card commands ----

class GpkiCardFileTest : public GpkiCardTest {
 protected:
  // The fixture's PKCS#11 objects are still on this card. A CA read that took the wrong route
  // would therefore succeed with other bytes, which the comparisons notice.
  size_t AddGCard(const std::string& model = "GCA01") {
    const size_t slot = AddCitizenCard("Tolcard Reader G");
    TolcardSim::SetTokenModel(slot, model);
    return slot;
  }
};

TEST_F(GpkiCardFileTest, CardFilesAreReadWithTheExactCommands) {
  // The sizes sit on the edges of the read loop: up to 252 bytes take one command, and from 253 on
  // the file is read in pieces of 252. So 504 needs two reads and 505 a third for a single byte.
  // Files of 0 and 1 bytes are too short for a DER header.
  for (size_t size : {0u, 1u, 2u, 252u, 253u, 504u, 505u, 756u, 757u, 1500u}) {
    SCOPED_TRACE(size);
    TolcardSim::Reset();
    const size_t slot = AddGCard();
    const Bytes file = DerOfTotal(size);
    TolcardSim::SetCardFile(slot, 0x4602, file);
    GpkiCard fresh;

    int len = 0;
    EXPECT_CODE(GPKI_CERT_SIZE_RETURNED, fresh.GetCertificate(10, nullptr, &len, nullptr));
    EXPECT_EQ(static_cast<int>(size), len);
    // The answer to the file selection already carries the file size, so a size query sends no
    // READ BINARY.
    std::vector<Bytes> expected = {kSelectPkcs15, SelectFile(0x4602)};
    EXPECT_EQ(expected, TolcardSim::CardCommands());

    // The extra 10 bytes keep the capacity above 0 for the empty file; otherwise this read would
    // turn into a second size query.
    Bytes cert(size + 10, 0xEE);
    len = static_cast<int>(cert.size());
    const uint32_t rc = fresh.GetCertificate(10, cert.data(), &len, nullptr);
    if (size < 2) {
      EXPECT_CODE(GPKI_ERR_BAD_CERTIFICATE, rc);
    } else {
      EXPECT_CODE(0, rc);
      EXPECT_EQ(static_cast<int>(size), len);
      EXPECT_EQ(file, Bytes(cert.begin(), cert.begin() + size));
    }
    // The read starts again with both selections and reuses nothing from the size query.
    expected.push_back(kSelectPkcs15);
    expected.push_back(SelectFile(0x4602));
    for (const Bytes& read : ReadCommandsFor(size)) expected.push_back(read);
    EXPECT_EQ(expected, TolcardSim::CardCommands());
    EXPECT_EQ(0u, TolcardSim::OpenSessionCount());
  }
}

TEST_F(GpkiCardFileTest, ReadBinaryCommandsPerFileSize) {
  struct Case {
    size_t size;
    std::vector<Bytes> reads;
  };
  // The commands are written out by hand, so a mistake in the ReadCommandsFor helper cannot hide
  // the same mistake in the card code. For 1500 bytes, five reads of 252 reach offset 1260, which
  // is 04 EC, and the last asks for the remaining 240, which is F0.
  const Case cases[] = {
      {0, {{0x00, 0xB0, 0x00, 0x00, 0x00}}},
      {1, {{0x00, 0xB0, 0x00, 0x00, 0x00}}},
      {252, {{0x00, 0xB0, 0x00, 0x00, 0x00}}},
      {253, {{0x00, 0xB0, 0x00, 0x00, 0xFC}, {0x00, 0xB0, 0x00, 0xFC, 0x01}}},
      {504, {{0x00, 0xB0, 0x00, 0x00, 0xFC}, {0x00, 0xB0, 0x00, 0xFC, 0xFC}}},
      {505,
       {{0x00, 0xB0, 0x00, 0x00, 0xFC}, {0x00, 0xB0, 0x00, 0xFC, 0xFC},
        {0x00, 0xB0, 0x01, 0xF8, 0x01}}},
      {1500,
       {{0x00, 0xB0, 0x00, 0x00, 0xFC}, {0x00, 0xB0, 0x00, 0xFC, 0xFC},
        {0x00, 0xB0, 0x01, 0xF8, 0xFC}, {0x00, 0xB0, 0x02, 0xF4, 0xFC},
        {0x00, 0xB0, 0x03, 0xF0, 0xFC}, {0x00, 0xB0, 0x04, 0xEC, 0xF0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TolcardSim::Reset();
    const size_t slot = AddGCard();
    TolcardSim::SetCardFile(slot, 0x4603, DerOfTotal(c.size));
    GpkiCard fresh;
    Bytes cert(2000);
    int len = static_cast<int>(cert.size());
    // The result is ignored because the smallest files end in an error; only the commands sent
    // matter here.
    fresh.GetCertificate(11, cert.data(), &len, nullptr);
    std::vector<Bytes> expected = {kSelectPkcs15, {0x00, 0xA4, 0x00, 0x00, 0x02, 0x46, 0x03}};
    expected.insert(expected.end(), c.reads.begin(), c.reads.end());
    EXPECT_EQ(expected, TolcardSim::CardCommands());
  }
}

TEST_F(GpkiCardFileTest, OnlyTheCaTypesOfGModelsUseCardCommands) {
  const size_t slot = AddGCard();
  const Bytes rootFile = DerOfTotal(80), caFile = DerOfTotal(81);
  TolcardSim::SetCardFile(slot, 0x4602, rootFile);
  TolcardSim::SetCardFile(slot, 0x4603, caFile);
  Bytes cert;
  EXPECT_CODE(0, Read(11, &cert, 500));
  EXPECT_EQ(caFile, cert);
  EXPECT_EQ(SelectFile(0x4603), TolcardSim::CardCommands().at(1));
  EXPECT_CODE(0, Read(10, &cert, 500));
  EXPECT_EQ(rootFile, cert);
  // Key certificates of a G model come from the PKCS#11 objects.
  const size_t commands = TolcardSim::CardCommands().size();
  EXPECT_CODE(0, Read(2, &cert, 500));
  EXPECT_EQ(encCert, cert);
  EXPECT_EQ(commands, TolcardSim::CardCommands().size());
  EXPECT_CODE(GPKI_ERR_CERT_TYPE, Read(7, &cert, 500));

  // Other models read their CA certificates as objects.
  TolcardSim::SetTokenModel(slot, "HCA01");
  EXPECT_CODE(0, Read(10, &cert, 800));
  EXPECT_EQ(rootCert, cert);
  EXPECT_EQ(commands, TolcardSim::CardCommands().size());
}

TEST_F(GpkiCardFileTest, TheCardHandleComesFromTheSeededRandomConvention) {
  const size_t slot = AddGCard();
  TolcardSim::SetCardFile(slot, 0x4602, DerOfTotal(20));
  Bytes cert;
  EXPECT_CODE(0, Read(10, &cert, 100));
  const Bytes seed = TolcardSim::LastSeed();
  // The slot information from its description up to the first zero byte.
  ASSERT_GE(seed.size(), 96u);
  EXPECT_LE(seed.size(), sizeof(CK_SLOT_INFO));
  std::string description(64, ' ');
  description.replace(0, 16, "Tolcard Reader G");
  EXPECT_EQ(description, std::string(seed.begin(), seed.begin() + 64));
  EXPECT_EQ(seed.end(), std::find(seed.begin(), seed.end(), 0));
  const auto log = TolcardSim::CallLog();
  const auto seedAt = std::find(log.begin(), log.end(), "C_SeedRandom");
  ASSERT_NE(log.end(), seedAt);
  // The random call has to follow the seed directly, since its output is where the card handle is
  // taken from.
  EXPECT_EQ("C_GenerateRandom", *(seedAt + 1));
}

TEST_F(GpkiCardFileTest, CardAnswersTable) {
  struct Case {
    const char* name;
    size_t fileSize;
    size_t commandIndex;  // in the read call: 0 SELECT application, 1 SELECT FILE, 2.. reads
    Bytes answer;         // raw answer, or empty for a PC/SC error
    LONG pcscError;
    uint32_t expected;
    // Counts the failing command as well and shows that nothing follows it. A 600-byte file takes
    // two selections and reads of 252, 252 and 96 bytes, so a refusal at index 4 means five
    // commands.
    size_t commandsSent;
  };
  const Case cases[] = {
      {"application missing", 600, 0, {0x6A, 0x82}, 0, 0x6A82, 1},
      {"application answers 61xx", 100, 0, {0x61, 0x10}, 0, 0, 3},
      {"file missing", 600, 1, {0x6A, 0x82}, 0, 0x6A82, 2},
      {"select without size", 600, 1, {0x62, 0x00, 0x90, 0x00}, 0, GPKI_ERR_SHORT_RESPONSE, 2},
      {"select answers one byte", 600, 1, {0x90}, 0, GPKI_ERR_SHORT_RESPONSE, 2},
      {"select answers nothing", 600, 1, {}, 0, GPKI_ERR_SHORT_RESPONSE, 2},
      {"single read refused", 100, 2, {0x69, 0x82}, 0, 0x6982, 3},
      {"single read short", 100, 2, {0x30, 0x62, 0x90, 0x00}, 0, GPKI_ERR_SHORT_RESPONSE, 3},
      {"first chunk refused", 600, 2, {0x69, 0x82}, 0, 0x6982, 3},
      {"middle chunk short", 600, 3, {0x01, 0x02, 0x90, 0x00}, 0, GPKI_ERR_SHORT_RESPONSE, 4},
      {"last chunk refused", 600, 4, {0x6B, 0x00}, 0, 0x6B00, 5},
      {"reader removed card", 600, 3, {}, SCARD_W_REMOVED_CARD,
       static_cast<uint32_t>(SCARD_W_REMOVED_CARD), 4},
      {"select transmit fails", 600, 0, {}, SCARD_E_NOT_TRANSACTED,
       static_cast<uint32_t>(SCARD_E_NOT_TRANSACTED), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TolcardSim::Reset();
    const size_t slot = AddGCard();
    TolcardSim::SetCardFile(slot, 0x4602, DerOfTotal(c.fileSize));
    // The error code decides which kind of failure is injected. An empty answer cannot, because a
    // card that answers nothing is a case of its own in the table.
    if (c.pcscError != 0) {
      TolcardSim::InjectPcscError(c.commandIndex, c.pcscError);
    } else {
      TolcardSim::InjectCardAnswer(c.commandIndex, c.answer);
    }
    GpkiCard fresh;
    Bytes cert(2000, 0xEE);
    int len = static_cast<int>(cert.size());
    EXPECT_CODE(c.expected, fresh.GetCertificate(10, cert.data(), &len, nullptr));
    EXPECT_EQ(c.commandsSent, TolcardSim::CardCommands().size());
    EXPECT_EQ(0u, TolcardSim::OpenSessionCount());
  }
}

TEST_F(GpkiCardFileTest, CapacityAndHeaderChecksOnCardFiles) {
  const size_t slot = AddGCard();
  TolcardSim::SetCardFile(slot, 0x4602, DerOfTotal(505));
  Bytes cert;
  EXPECT_CODE(GPKI_ERR_BUFFER_TOO_SMALL, Read(10, &cert, 504));
  EXPECT_EQ(505, length);
  // The size is known after the selections, so a buffer one byte short is refused before any
  // content is read.
  EXPECT_EQ(2u, TolcardSim::CardCommands().size());

  // A header claiming more than the file holds is not a certificate we have,
  // whatever room the caller gave.
  TolcardSim::SetCardFile(slot, 0x4603, {0x30, 0x82, 0x01, 0x00, 1, 2, 3, 4});
  EXPECT_CODE(GPKI_CERT_SIZE_RETURNED, Read(11, &cert, 1000));
  // The header claims 4 + 256 = 260 bytes while the file holds 8.
  EXPECT_EQ(260, length);
}

TEST_F(GpkiCardFileTest, MissingCardHandleReachesNoCard) {
  // A seed that does not name the slot gives no valid handle: the reader
  // layer refuses the command.
  const size_t slot = AddGCard();
  TolcardSim::SetCardFile(slot, 0x4602, DerOfTotal(30));
  TolcardSim::FailCall(Call::SeedRandom, CKR_FUNCTION_NOT_SUPPORTED);
  Bytes cert;
  // The failed seed is not reported as such. The read carries on, and the code comes from the
  // first card command sent with the unusable handle.
  EXPECT_CODE(static_cast<uint32_t>(SCARD_E_INVALID_HANDLE), Read(10, &cert, 100));
}

// ---- PIN ----

TEST_F(GpkiCardTest, PinAnswersTable) {
  struct Case {
    const char* name;
    std::vector<CK_RV> script;  // empty: the simulated token checks "1234"
    const char* pin;
    CK_ULONG deviceError;
    uint32_t expected;
  };
  // The device error replaces the PIN code only where both bits of 0x6000 are set, as in 0x63C2
  // and 0x6983; 0x2000 and 0x4000 have one bit each and are ignored. A first answer other than a
  // wrong or locked PIN passes through unchanged, but after a second login even CKR_DEVICE_ERROR
  // gives way to the card status.
  const Case cases[] = {
      {"right PIN", {}, "1234", 0x63C2, 0},
      {"wrong PIN with card status", {}, "9999", 0x63C2, 0x63C2},
      {"wrong PIN without device error", {}, "9999", 0, CKR_PIN_INCORRECT},
      {"wrong PIN with other device error", {}, "9999", 0x2000, CKR_PIN_INCORRECT},
      {"wrong PIN with half the mask", {}, "9999", 0x4000, CKR_PIN_INCORRECT},
      {"locked with card status", {CKR_PIN_LOCKED}, "1234", 0x6983, 0x6983},
      {"locked without device error", {CKR_PIN_LOCKED}, "1234", 0, CKR_PIN_LOCKED},
      {"already logged in, then OK", {CKR_USER_ALREADY_LOGGED_IN, CKR_OK}, "1234", 0x63C2, 0},
      {"already logged in, then wrong", {CKR_USER_ALREADY_LOGGED_IN, CKR_PIN_INCORRECT}, "9",
       0x63C1, 0x63C1},
      {"already logged in, then other", {CKR_USER_ALREADY_LOGGED_IN, CKR_DEVICE_ERROR}, "9",
       0x63C1, 0x63C1},
      {"already logged in, then other, no status",
       {CKR_USER_ALREADY_LOGGED_IN, CKR_DEVICE_ERROR}, "9", 0, CKR_DEVICE_ERROR},
      {"other answer passes through", {CKR_DEVICE_REMOVED}, "1234", 0x63C2, CKR_DEVICE_REMOVED},
      {"PIN length refused", {CKR_PIN_LEN_RANGE}, "", 0x63C2, CKR_PIN_LEN_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TolcardSim::Reset();
    AddCitizenCard();
    GpkiCard fresh;
    ASSERT_EQ(0u, fresh.Initialize(nullptr));
    TolcardSim::ScriptLoginAnswers(c.script);
    TolcardSim::SetDeviceError(c.deviceError);
    EXPECT_CODE(c.expected, fresh.VerifyUserPin(c.pin));
    const auto logins = TolcardSim::Logins();
    // Stops the case when no login happened, because the loop below would then check nothing and
    // pass.
    ASSERT_FALSE(logins.empty());
    for (const auto& login : logins) {
      EXPECT_EQ(CKU_USER, login.userType);
      EXPECT_EQ(std::strlen(c.pin), login.pinLength);
    }
    const auto log = TolcardSim::CallLog();
    const bool retried = !c.script.empty() && c.script[0] == CKR_USER_ALREADY_LOGGED_IN;
    // Only the answer that the user is already logged in leads to a logout and a second login, and
    // there is just one such retry. More attempts with a wrong PIN could use up the tries a card
    // allows.
    EXPECT_EQ(retried ? 2u : 1u, logins.size());
    EXPECT_EQ(retried, std::find(log.begin(), log.end(), "C_Logout") != log.end());
  }
}

TEST_F(GpkiCardTest, PinOfAnAlreadyLoggedInTokenLogsOutAndInAgain) {
  AddCitizenCard();
  EXPECT_CODE(0, card.Initialize(nullptr));
  EXPECT_CODE(0, card.VerifyUserPin("1234"));
  EXPECT_CODE(0, card.VerifyUserPin("1234"));
  TolcardSim::SetDeviceError(0x63C1);
  // The token is still logged in from the call before. Taking that state as success would accept
  // this wrong PIN.
  EXPECT_CODE(0x63C1, card.VerifyUserPin("4321"));
}

TEST_F(GpkiCardTest, PinErrorWhenSessionInfoFailsIsThePkcs11Code) {
  AddCitizenCard();
  EXPECT_CODE(0, card.Initialize(nullptr));
  TolcardSim::SetDeviceError(0x63C2);
  TolcardSim::FailCall(Call::GetSessionInfo, CKR_DEVICE_ERROR);
  // The card status is read from the session information. When that call fails there is no status
  // to use, so the plain PKCS#11 code is answered although 0x63C2 was set.
  EXPECT_CODE(CKR_PIN_INCORRECT, card.VerifyUserPin("0000"));
}

// ---- serial number ----

TEST_F(GpkiCardTest, SerialNumberIsCopiedWithItsPadding) {
  const size_t slot = AddCitizenCard();
  TolcardSim::SetTokenSerial(slot, "TW12345678      ");
  // Without a session the null pointer is not even looked at; the no-session code comes first.
  EXPECT_CODE(GPKI_ERR_NO_SESSION, card.ReadCardId(nullptr));
  EXPECT_CODE(0, card.Initialize(nullptr));
  char serial[20];
  std::memset(serial, 'x', sizeof serial);
  EXPECT_CODE(GPKI_STATUS_OK, card.ReadCardId(serial));
  // Comparing 17 bytes includes the terminator after the 16 characters, and the x that follows
  // shows that nothing is written beyond it.
  EXPECT_EQ(0, std::memcmp(serial, "TW12345678      ", 17));
  EXPECT_EQ('x', serial[17]);

  TolcardSim::FailCall(Call::GetTokenInfo, CKR_DEVICE_ERROR);
  EXPECT_CODE(GPKI_ERR_TOKEN_INFO, card.ReadCardId(serial));
}

}  // namespace
