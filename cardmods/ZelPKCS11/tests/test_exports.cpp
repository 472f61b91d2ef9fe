// libZelPKCS11.so exports exactly the PKCS#11 token functions under their
// plain names, the vendor pair, and setModule/setCryptoki under the g++
// mangled names of their signatures; callers bind to these names.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cardmods/common/tests/ExportedSymbols.h"

namespace {

// Written out by hand and not expanded from ZEL_CRYPTOKI_FUNCTIONS, so a name lost or misspelt in
// that macro list shows up here as a difference.
const std::set<std::string> kTokenFunctions = {
    "C_Initialize",        "C_Finalize",          "C_GetInfo",
    "C_GetFunctionList",   "C_GetSlotList",       "C_GetSlotInfo",
    "C_GetTokenInfo",      "C_GetMechanismList",  "C_GetMechanismInfo",
    "C_InitToken",         "C_InitPIN",           "C_SetPIN",
    "C_OpenSession",       "C_CloseSession",      "C_CloseAllSessions",
    "C_GetSessionInfo",    "C_GetOperationState", "C_SetOperationState",
    "C_Login",             "C_Logout",            "C_CreateObject",
    "C_CopyObject",        "C_DestroyObject",     "C_GetObjectSize",
    "C_GetAttributeValue", "C_SetAttributeValue", "C_FindObjectsInit",
    "C_FindObjects",       "C_FindObjectsFinal",  "C_EncryptInit",
    "C_Encrypt",           "C_EncryptUpdate",     "C_EncryptFinal",
    "C_DecryptInit",       "C_Decrypt",           "C_DecryptUpdate",
    "C_DecryptFinal",      "C_DigestInit",        "C_Digest",
    "C_DigestUpdate",      "C_DigestKey",         "C_DigestFinal",
    "C_SignInit",          "C_Sign",              "C_SignUpdate",
    "C_SignFinal",         "C_SignRecoverInit",   "C_SignRecover",
    "C_VerifyInit",        "C_Verify",            "C_VerifyUpdate",
    "C_VerifyFinal",       "C_VerifyRecoverInit", "C_VerifyRecover",
    "C_DigestEncryptUpdate", "C_DecryptDigestUpdate", "C_SignEncryptUpdate",
    "C_DecryptVerifyUpdate", "C_GenerateKey",     "C_GenerateKeyPair",
    "C_WrapKey",           "C_UnwrapKey",         "C_DeriveKey",
    "C_SeedRandom",        "C_GenerateRandom",    "C_GetFunctionStatus",
    "C_CancelFunction",    "C_WaitForSlotEvent",  "C_ZelGetKeyObject",
    "C_ZelReleaseKeyObject"};

// Set equality works both ways: a missing export fails the test, and so does an additional one.
TEST(ZelPkcs11Exports, AreTheTokenFunctionsAndTheTwoMangledSetters) {
  // A set drops duplicates, so a name typed twice in place of another would give 69. The 70 are 68
  // standard functions and the vendor pair.
  ASSERT_EQ(70u, kTokenFunctions.size());
  std::set<std::string> expected = kTokenFunctions;
  // 9 is the length of setModule and Pc a pointer to char. The return type is not part of the
  // name, so this check would not notice a change to it.
  expected.insert("_Z9setModulePc");               // setModule(char*)
  // P9CCryptoki is a pointer to a class of the global namespace; moving CCryptoki into a namespace
  // would change the exported name.
  expected.insert("_Z11setCryptokiP9CCryptoki");  // setCryptoki(CCryptoki*)
  EXPECT_EQ(expected, zeltest::ExportedSymbols(ZEL_PKCS11_LIBRARY));
}

// Ties the two literals above to readable signatures through the demangler, so a mistake in the
// mangled text cannot hide.
TEST(ZelPkcs11Exports, MangledNamesSpellTheSetterSignatures) {
  // Needs c++filt on the machine that runs the test.
  const std::string demangled =
      zeltest::CommandOutput("echo _Z9setModulePc _Z11setCryptokiP9CCryptoki | c++filt");
  // echo puts both names on one line and adds the final newline.
  EXPECT_EQ("setModule(char*) setCryptoki(CCryptoki*)\n", demangled);
}

}  // namespace
