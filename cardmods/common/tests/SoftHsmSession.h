/*
 * Takes a PKCS#11 module from C_Initialize to C_Finalize and checks its answers with gtest.
 * WalkSoftHsmToken sets the order: find the slot, open a session and log in, then digest, sign,
 * verify and draw random bytes, then close. The helpers return void, as the ASSERT macros require,
 * so slot, session and digest travel from one helper to the next through reference parameters. The
 * labelled token must exist before the walk starts.
 */
#pragma once
// The walk through a real token that both dispatch modules' tests take, over
// an Api object whose members have the PKCS#11 names and signatures (the
// plain exports of ZelPKCS11, or ZelMPKCS11's routed calls for one module).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "cardmods/common/CryptokiFunctions.h"
#include "cardmods/common/tests/SoftHsmToken.h"

namespace zeltest {

inline std::string Trimmed(const unsigned char* field, size_t size) {
  std::string text(reinterpret_cast<const char*>(field), size);
  // For a field of blanks only, find_last_not_of gives npos, npos + 1 wraps to 0, and the whole
  // text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// PKCS#11 declares its input text without const, hence the cast. Use it only for parameters the
// module reads, since a string literal must not be written to.
inline CK_UTF8CHAR_PTR Utf8(const char* text) {
  return reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(text));
}

// The slot that holds the test token, after C_Initialize.
template <class Api>
void FindTokenSlot(Api& api, CK_SLOT_ID& slot) {
  CK_ULONG count = 0;
  // The first call, with a null list, asks only for the number of slots; the second fills a vector
  // of that size. CK_TRUE limits both to slots with a token present.
  ASSERT_EQ(CKR_OK, api.C_GetSlotList(CK_TRUE, nullptr, &count));
  ASSERT_GE(count, 1u);
  std::vector<CK_SLOT_ID> slots(count);
  ASSERT_EQ(CKR_OK, api.C_GetSlotList(CK_TRUE, slots.data(), &count));
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_TOKEN_INFO info{};
    ASSERT_EQ(CKR_OK, api.C_GetTokenInfo(slots[i], &info));
    // PKCS#11 pads the label with blanks and does not terminate it, so it has to be trimmed before
    // it can equal kLabel.
    if (Trimmed(info.label, sizeof info.label) == SoftHsmToken::kLabel) {
      EXPECT_TRUE(info.flags & CKF_TOKEN_INITIALIZED);
      EXPECT_TRUE(info.flags & CKF_USER_PIN_INITIALIZED);
      slot = slots[i];
      return;
    }
  }
  FAIL() << "no token labelled " << SoftHsmToken::kLabel;
}

// Opens a read/write session and logs the user in, after a wrong PIN was
// refused with the module's own answer.
template <class Api>
void OpenUserSession(Api& api, CK_SLOT_ID slot, CK_SESSION_HANDLE& session) {
  ASSERT_EQ(CKR_OK, api.C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
                                      &session));
  CK_SESSION_INFO info{};
  ASSERT_EQ(CKR_OK, api.C_GetSessionInfo(session, &info));
  EXPECT_EQ(slot, info.slotID);
  EXPECT_EQ(CKS_RW_PUBLIC_SESSION, info.state);

  // The PIN length is passed apart from the text, so the 4 here and in the next call must change
  // together with the PINs. The refused login leaves the session public, and the right PIN is then
  // accepted in the same session.
  EXPECT_EQ(CKR_PIN_INCORRECT, api.C_Login(session, CKU_USER, Utf8("9999"), 4));
  ASSERT_EQ(CKR_OK, api.C_Login(session, CKU_USER, Utf8(SoftHsmToken::kUserPin), 4));
  ASSERT_EQ(CKR_OK, api.C_GetSessionInfo(session, &info));
  EXPECT_EQ(CKS_RW_USER_FUNCTIONS, info.state);
}

// Checks the digest of "abc" against the published SHA-256 result. The digest stays with the
// caller, who has it signed in the next step.
template <class Api>
void ExpectSha256Abc(Api& api, CK_SESSION_HANDLE session, std::array<CK_BYTE, 32>& digest) {
  CK_MECHANISM sha256{CKM_SHA256, nullptr, 0};
  ASSERT_EQ(CKR_OK, api.C_DigestInit(session, &sha256));
  CK_BYTE abc[] = {'a', 'b', 'c'};
  // Goes in as the room in the buffer and comes back as the number of bytes written.
  CK_ULONG size = digest.size();
  ASSERT_EQ(CKR_OK, api.C_Digest(session, abc, sizeof abc, digest.data(), &size));
  ASSERT_EQ(32u, size);
  const std::array<CK_BYTE, 32> expected = {
      0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
      0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  EXPECT_EQ(expected, digest);
}

// An EC P-256 key pair made on the token signs the digest; the signature
// verifies, and a changed one is refused with the module's answer.
template <class Api>
void ExpectSignatureVerifies(Api& api, CK_SESSION_HANDLE session,
                             std::array<CK_BYTE, 32>& digest) {
  CK_MECHANISM generate{CKM_EC_KEY_PAIR_GEN, nullptr, 0};
  CK_BYTE prime256v1[] = {0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
  CK_BBOOL yes = CK_TRUE;
  CK_BBOOL no = CK_FALSE;
  // With CKA_TOKEN false both keys are session objects: they vanish when the session closes, and
  // the token keeps nothing from the test.
  CK_ATTRIBUTE publicTemplate[] = {{CKA_EC_PARAMS, prime256v1, sizeof prime256v1},
                                   {CKA_VERIFY, &yes, sizeof yes},
                                   {CKA_TOKEN, &no, sizeof no}};
  CK_ATTRIBUTE privateTemplate[] = {{CKA_SIGN, &yes, sizeof yes},
                                    {CKA_PRIVATE, &yes, sizeof yes},
                                    {CKA_TOKEN, &no, sizeof no}};
  CK_OBJECT_HANDLE publicKey = 0;
  CK_OBJECT_HANDLE privateKey = 0;
  ASSERT_EQ(CKR_OK, api.C_GenerateKeyPair(session, &generate, publicTemplate, 3, privateTemplate,
                                          3, &publicKey, &privateKey));

  CK_MECHANISM ecdsa{CKM_ECDSA, nullptr, 0};
  ASSERT_EQ(CKR_OK, api.C_SignInit(session, &ecdsa, privateKey));
  // CKM_ECDSA signs the digest as given, without hashing it again. The signature is r followed by
  // s, 32 bytes each on P-256, which makes 64.
  std::array<CK_BYTE, 64> signature{};
  CK_ULONG size = signature.size();
  ASSERT_EQ(CKR_OK, api.C_Sign(session, digest.data(), digest.size(), signature.data(), &size));
  ASSERT_EQ(64u, size);

  ASSERT_EQ(CKR_OK, api.C_VerifyInit(session, &ecdsa, publicKey));
  EXPECT_EQ(CKR_OK, api.C_Verify(session, digest.data(), digest.size(), signature.data(), size));
  signature[10] ^= 0x01;
  // C_Verify ends the verify operation whatever its result, so the changed signature needs its own
  // C_VerifyInit. Without it the answer would be about a missing operation and not about the
  // signature.
  ASSERT_EQ(CKR_OK, api.C_VerifyInit(session, &ecdsa, publicKey));
  EXPECT_EQ(CKR_SIGNATURE_INVALID,
            api.C_Verify(session, digest.data(), digest.size(), signature.data(), size));
}

template <class Api>
void ExpectRandomBytes(Api& api, CK_SESSION_HANDLE session) {
  std::array<CK_BYTE, 32> first{};
  std::array<CK_BYTE, 32> second{};
  ASSERT_EQ(CKR_OK, api.C_GenerateRandom(session, first.data(), first.size()));
  ASSERT_EQ(CKR_OK, api.C_GenerateRandom(session, second.data(), second.size()));
  // Two equal draws of 32 random bytes are too unlikely to happen by chance, so equality would
  // mean a generator that repeats itself or leaves the buffers at zero.
  EXPECT_NE(first, second);
}

// The whole walk, from C_Initialize to C_Finalize.
template <class Api>
void WalkSoftHsmToken(Api& api) {
  ASSERT_EQ(CKR_OK, api.C_Initialize(nullptr));
  EXPECT_EQ(CKR_CRYPTOKI_ALREADY_INITIALIZED, api.C_Initialize(nullptr));
  CK_INFO info{};
  ASSERT_EQ(CKR_OK, api.C_GetInfo(&info));
  EXPECT_EQ("SoftHSM", Trimmed(info.manufacturerID, sizeof info.manufacturerID));
  EXPECT_EQ(2, info.cryptokiVersion.major);

  CK_SLOT_ID slot = 0;
  // An ASSERT that fails inside a helper returns from that helper only. ASSERT_NO_FATAL_FAILURE
  // stops the walk as well, so later steps never run with a slot or session that was not set.
  ASSERT_NO_FATAL_FAILURE(FindTokenSlot(api, slot));
  CK_SESSION_HANDLE session = 0;
  ASSERT_NO_FATAL_FAILURE(OpenUserSession(api, slot, session));
  std::array<CK_BYTE, 32> digest{};
  ASSERT_NO_FATAL_FAILURE(ExpectSha256Abc(api, session, digest));
  ASSERT_NO_FATAL_FAILURE(ExpectSignatureVerifies(api, session, digest));
  ASSERT_NO_FATAL_FAILURE(ExpectRandomBytes(api, session));

  EXPECT_EQ(CKR_OK, api.C_Logout(session));
  EXPECT_EQ(CKR_OK, api.C_CloseSession(session));
  // Closing twice shows that the handle died with the first call.
  EXPECT_EQ(CKR_SESSION_HANDLE_INVALID, api.C_CloseSession(session));
  ASSERT_EQ(CKR_OK, api.C_Finalize(nullptr));
  // After C_Finalize even C_GetInfo, which needs no session, must be refused.
  EXPECT_EQ(CKR_CRYPTOKI_NOT_INITIALIZED, api.C_GetInfo(&info));
}

}  // namespace zeltest
