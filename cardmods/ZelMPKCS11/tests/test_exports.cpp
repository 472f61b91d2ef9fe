// libZelMPKCS11.so exports exactly its 72 functions under the g++ mangled
// names of their signatures, and needs libZelPKCS11.so beside it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "cardmods/common/tests/ExportedSymbols.h"

namespace {

// How to read an entry: in _Z11M_setModulePcPm, 11 is the length of the name, Pc is char* and Pm
// is unsigned long*. S_ and S2_ repeat a type spelled earlier, so _Z15M_C_GetSlotListmhPmS_ takes
// unsigned long, unsigned char and twice unsigned long*. Return types are not part of these names,
// so a changed return type would not show up here.
const std::set<std::string> kExports = {
    "_Z11M_setModulePcPm",
    "_Z13M_UnsetModulem",
    "_Z14M_C_InitializemPv",
    "_Z12M_C_FinalizemPv",
    "_Z11M_C_GetInfomP8_CK_INFO",
    "_Z19M_C_GetFunctionListmPP17_CK_FUNCTION_LIST",
    "_Z15M_C_GetSlotListmhPmS_",
    "_Z15M_C_GetSlotInfommP13_CK_SLOT_INFO",
    "_Z16M_C_GetTokenInfommP14_CK_TOKEN_INFO",
    "_Z20M_C_WaitForSlotEventmmPmPv",
    "_Z20M_C_GetMechanismListmmPmS_",
    "_Z20M_C_GetMechanismInfommmP18_CK_MECHANISM_INFO",
    "_Z13M_C_InitTokenmmPhmS_",
    "_Z11M_C_InitPINmmPhm",
    "_Z10M_C_SetPINmmPhmS_m",
    "_Z15M_C_OpenSessionmmmPvPFmmmS_EPm",
    "_Z16M_C_CloseSessionmm",
    "_Z20M_C_CloseAllSessionsmm",
    "_Z18M_C_GetSessionInfommP16_CK_SESSION_INFO",
    "_Z21M_C_GetOperationStatemmPhPm",
    "_Z21M_C_SetOperationStatemmPhmmm",
    "_Z9M_C_LoginmmmPhm",
    "_Z10M_C_Logoutmm",
    "_Z16M_C_CreateObjectmmP13_CK_ATTRIBUTEmPm",
    "_Z14M_C_CopyObjectmmmP13_CK_ATTRIBUTEmPm",
    "_Z17M_C_DestroyObjectmmm",
    "_Z17M_C_GetObjectSizemmmPm",
    "_Z21M_C_GetAttributeValuemmmP13_CK_ATTRIBUTEm",
    "_Z21M_C_SetAttributeValuemmmP13_CK_ATTRIBUTEm",
    "_Z19M_C_FindObjectsInitmmP13_CK_ATTRIBUTEm",
    "_Z15M_C_FindObjectsmmPmmS_",
    "_Z20M_C_FindObjectsFinalmm",
    "_Z15M_C_EncryptInitmmP13_CK_MECHANISMm",
    "_Z11M_C_EncryptmmPhmS_Pm",
    "_Z17M_C_EncryptUpdatemmPhmS_Pm",
    "_Z16M_C_EncryptFinalmmPhPm",
    "_Z15M_C_DecryptInitmmP13_CK_MECHANISMm",
    "_Z11M_C_DecryptmmPhmS_Pm",
    "_Z17M_C_DecryptUpdatemmPhmS_Pm",
    "_Z16M_C_DecryptFinalmmPhPm",
    "_Z14M_C_DigestInitmmP13_CK_MECHANISM",
    "_Z10M_C_DigestmmPhmS_Pm",
    "_Z16M_C_DigestUpdatemmPhm",
    "_Z13M_C_DigestKeymmm",
    "_Z15M_C_DigestFinalmmPhPm",
    "_Z12M_C_SignInitmmP13_CK_MECHANISMm",
    "_Z8M_C_SignmmPhmS_Pm",
    "_Z14M_C_SignUpdatemmPhm",
    "_Z13M_C_SignFinalmmPhPm",
    "_Z19M_C_SignRecoverInitmmP13_CK_MECHANISMm",
    "_Z15M_C_SignRecovermmPhmS_Pm",
    "_Z14M_C_VerifyInitmmP13_CK_MECHANISMm",
    "_Z10M_C_VerifymmPhmS_m",
    "_Z16M_C_VerifyUpdatemmPhm",
    "_Z15M_C_VerifyFinalmmPhm",
    "_Z21M_C_VerifyRecoverInitmmP13_CK_MECHANISMm",
    "_Z17M_C_VerifyRecovermmPhmS_Pm",
    "_Z23M_C_DigestEncryptUpdatemmPhmS_Pm",
    "_Z23M_C_DecryptDigestUpdatemmPhmS_Pm",
    "_Z21M_C_SignEncryptUpdatemmPhmS_Pm",
    "_Z23M_C_DecryptVerifyUpdatemmPhmS_Pm",
    "_Z15M_C_GenerateKeymmP13_CK_MECHANISMP13_CK_ATTRIBUTEmPm",
    "_Z19M_C_GenerateKeyPairmmP13_CK_MECHANISMP13_CK_ATTRIBUTEmS2_mPmS3_",
    "_Z11M_C_WrapKeymmP13_CK_MECHANISMmmPhPm",
    "_Z13M_C_UnwrapKeymmP13_CK_MECHANISMmPhmP13_CK_ATTRIBUTEmPm",
    "_Z13M_C_DeriveKeymmP13_CK_MECHANISMmP13_CK_ATTRIBUTEmPm",
    "_Z14M_C_SeedRandommmPhm",
    "_Z18M_C_GenerateRandommmPhm",
    "_Z21M_C_GetFunctionStatusmm",
    "_Z18M_C_CancelFunctionmm",
    "_Z19M_C_ZelGetKeyObjectmmmPvmPm",
    "_Z23M_C_ZelReleaseKeyObjectmmm"};

// Comparing whole sets fails on an extra export just as on a missing one.
TEST(ZelMpkcs11Exports, AreTheSeventyTwoMangledNames) {
  // A set drops duplicates, so 72 also shows that no name was listed twice.
  ASSERT_EQ(72u, kExports.size());
  EXPECT_EQ(kExports, zeltest::ExportedSymbols(ZEL_MPKCS11_LIBRARY));
}

// Each token function takes the module number before the PKCS#11 arguments.
TEST(ZelMpkcs11Exports, MangledNamesSpellTheModuleNumberFirst) {
  // One name per line, so that a single c++filt run demangles them all and answers line by line.
  std::string names;
  for (const std::string& name : kExports) names += name + "\n";
  std::istringstream demangled(zeltest::CommandOutput("echo '" + names + "' | c++filt"));
  std::set<std::string> signatures;
  std::string line;
  // names already ends in a newline and echo adds another, which leaves an empty line at the end
  // to skip.
  while (std::getline(demangled, line))
    if (!line.empty()) signatures.insert(line);
  // The two table functions are checked in full, along with a few routed ones; the loop below
  // checks the first parameter of the rest.
  EXPECT_TRUE(signatures.count("M_setModule(char*, unsigned long*)"));
  EXPECT_TRUE(signatures.count("M_UnsetModule(unsigned long)"));
  EXPECT_TRUE(signatures.count("M_C_Initialize(unsigned long, void*)"));
  EXPECT_TRUE(signatures.count("M_C_GetSlotList(unsigned long, unsigned char, unsigned long*, unsigned long*)"));
  EXPECT_TRUE(signatures.count(
      "M_C_ZelGetKeyObject(unsigned long, unsigned long, unsigned long, void*, unsigned long, unsigned long*)"));
  EXPECT_TRUE(signatures.count("M_C_ZelReleaseKeyObject(unsigned long, unsigned long, unsigned long)"));
  int routed = 0;
  for (const std::string& signature : signatures) {
    // Leaves out M_setModule and M_UnsetModule, which lack the M_C_ prefix.
    if (signature.rfind("M_C_", 0) != 0) continue;
    ++routed;
    // The first parenthesis must be the one that opens "(unsigned long". For M_C_Finalize(unsigned
    // long, void*) both searches give 12; with another first parameter the second search would
    // give npos or a later position.
    EXPECT_EQ(signature.find('('), signature.find("(unsigned long")) << signature;
  }
  // 72 exports less the two table functions. The count also keeps the loop from passing on empty
  // c++filt output.
  EXPECT_EQ(70, routed);
}

// The loader replaces $ORIGIN in a library's search path with the folder that library lies in,
// which is how the neighbouring libZelPKCS11.so is found without an installed path.
TEST(ZelMpkcs11Exports, NeedsZelPkcs11FromItsOwnFolder) {
  // The path is joined to the command by literal concatenation, so ZEL_MPKCS11_LIBRARY must be
  // defined as a quoted string.
  const std::string dynamic = zeltest::CommandOutput("readelf -d '" ZEL_MPKCS11_LIBRARY "'");
  EXPECT_NE(std::string::npos, dynamic.find("Shared library: [libZelPKCS11.so]")) << dynamic;
  EXPECT_NE(std::string::npos, dynamic.find("$ORIGIN")) << dynamic;
}

}  // namespace
