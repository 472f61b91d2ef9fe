// ZelMPKCS11's module table over the simulated modules.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <filesystem>
#include <string>

#include "cardmods/ZelMPKCS11/ZelMPKCS11.h"
#include "cardmods/ZelPKCS11/ZelPKCS11.h"
#include "cardmods/common/tests/SoftHsmSession.h"
#include "cardmods/common/tests/TemporaryFolder.h"

namespace {

// -1 as a 32-bit unsigned value, the answer when no module, library or function is there to take
// the call.
constexpr unsigned int kMinusOne = 0xFFFFFFFFu;

bool IsLoaded(const char* path) {
  // RTLD_NOLOAD finds a library only if it is already loaded, but success adds a reference;
  // without the dlclose the check itself would keep the library loaded.
  void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

class ZelMpkcs11Table : public ::testing::Test {
 protected:
  // Frees every slot so that the cases do not depend on running alone.
  void TearDown() override {
    // Finalize comes first because M_UnsetModule refuses a slot in use. Results are ignored, as
    // empty slots fail the first call.
    for (unsigned long number = 1; number <= 1000; ++number) {
      M_C_Finalize(number, nullptr);
      M_UnsetModule(number);
    }
  }

  // Takes the path by value to have a writable copy for the char* parameter.
  static unsigned int SetModule(std::string path, unsigned long& number) {
    return M_setModule(path.data(), &number);
  }

  // Also makes the module current in ZelPKCS11, as each routed call does; some cases below rely on
  // that.
  static std::string LibraryDescription(unsigned long number) {
    CK_INFO info{};
    if (M_C_GetInfo(number, &info) != CKR_OK) return "<no answer>";
    return zeltest::Trimmed(info.libraryDescription, sizeof info.libraryDescription);
  }
};

TEST_F(ZelMpkcs11Table, NumbersStartAtOneAndTheLowestFinalizedSlotIsReused) {
  unsigned long first = 0;
  unsigned long second = 0;
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN, first));
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN_BARE, second));
  EXPECT_EQ(1u, first);
  EXPECT_EQ(2u, second);

  // Finalized but not unset: the slot is taken again, and the module left
  // there is not freed, so its library stays loaded.
  EXPECT_EQ(CKR_OK, M_C_Finalize(1, nullptr));
  unsigned long again = 0;
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN_BARE, again));
  EXPECT_EQ(1u, again);
  EXPECT_EQ("ProbeTokenBare", LibraryDescription(1));
  EXPECT_TRUE(IsLoaded(ZEL_PROBE_TOKEN));

  // Slot 1 is in use again and 2 was never finalized, so the next number is 3.
  unsigned long third = 0;
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN, third));
  EXPECT_EQ(3u, third);
}

TEST_F(ZelMpkcs11Table, FullTableAnswersFiveAndLeavesTheNumberAlone) {
  // A library that cannot be loaded still takes a slot, which fills the table without loading a
  // thousand modules.
  for (unsigned long expected = 1; expected <= 1000; ++expected) {
    unsigned long number = 0;
    ASSERT_EQ(CKR_OK, SetModule("/nonexistent/libMissing.so", number));
    ASSERT_EQ(expected, number);
  }
  // M_setModule writes the number only on success, so this value has to survive the refusal.
  // CKR_GENERAL_ERROR is the five of the test's name.
  unsigned long number = 4242;
  EXPECT_EQ(CKR_GENERAL_ERROR, SetModule(ZEL_PROBE_TOKEN, number));
  EXPECT_EQ(4242u, number);

  EXPECT_EQ(kMinusOne, M_C_Finalize(1000, nullptr));  // no library, yet the slot is freed
  // Slot 1000 is now the only free one, and the new module replaces the one without a library.
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN, number));
  EXPECT_EQ(1000u, number);
  EXPECT_EQ("ProbeToken", LibraryDescription(1000));
}

TEST_F(ZelMpkcs11Table, UnsetNeedsAFinalizedModuleAndFreesItsLibrary) {
  // A copy of its own, which no other module of this process holds.
  TemporaryFolder folder;
  const std::string copy = folder.Path() + "/libProbeTokenCopy.so";
  std::filesystem::copy_file(ZEL_PROBE_TOKEN, copy);
  unsigned long number = 0;
  ASSERT_EQ(CKR_OK, SetModule(copy, number));
  ASSERT_EQ(CKR_OK, M_C_Initialize(number, nullptr));

  EXPECT_EQ(CKR_GENERAL_ERROR, M_UnsetModule(number));
  EXPECT_EQ("ProbeToken", LibraryDescription(number));  // kept

  EXPECT_EQ(CKR_OK, M_C_Finalize(number, nullptr));
  EXPECT_EQ(CKR_OK, M_UnsetModule(number));
  // Destroying the module dropped the last reference to the copy, so it is unloaded.
  EXPECT_FALSE(IsLoaded(copy.c_str()));
  EXPECT_EQ(CKR_OK, M_UnsetModule(number));  // nothing left to do
  CK_INFO info{};
  EXPECT_EQ(kMinusOne, M_C_GetInfo(number, &info));
}

TEST_F(ZelMpkcs11Table, UnsetModuleDoesNotLeaveZelPkcs11OnTheDestroyedObject) {
  unsigned long number = 0;
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN, number));
  ASSERT_EQ(CKR_OK, M_C_Initialize(number, nullptr));
  // Finalize is routed too, so the module is still selected when it is unset; without the reset in
  // M_UnsetModule the plain C_GetInfo below would run on a deleted object.
  ASSERT_EQ(CKR_OK, M_C_Finalize(number, nullptr));  // module is ZelPKCS11's current one now
  ASSERT_EQ(CKR_OK, M_UnsetModule(number));
  CK_INFO info{};
  EXPECT_EQ(0xFFFFFFFFUL, C_GetInfo(&info));
}

TEST_F(ZelMpkcs11Table, NumbersOutsideTheTable) {
  unsigned long number = 0;
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN, number));
  ASSERT_EQ(CKR_OK, M_C_Initialize(number, nullptr));  // module 1 is current in ZelPKCS11

  CK_INFO info{};
  // Both edges: 0 is routed without a module and answered by ZelPKCS11, while 1001 and above stop
  // before it. The caller sees the same -1.
  for (const unsigned long outside : {0ul, 1001ul, 1002ul, ULONG_MAX}) {
    SCOPED_TRACE(outside);
    EXPECT_EQ(CKR_OK, M_UnsetModule(outside));
    EXPECT_EQ(kMinusOne, M_C_GetInfo(outside, &info));
    EXPECT_EQ(kMinusOne, M_C_Finalize(outside, nullptr));
    EXPECT_EQ(kMinusOne, M_C_ZelReleaseKeyObject(outside, 7, 9));
  }
  // Module 1 is untouched by all of that.
  EXPECT_EQ(CKR_GENERAL_ERROR, M_UnsetModule(number));
  // The calls with number 0 left ZelPKCS11 without a current module, so this one has to select
  // module 1 again.
  EXPECT_EQ("ProbeToken", LibraryDescription(number));
}

TEST_F(ZelMpkcs11Table, EachCallRunsOnItsOwnModule) {
  unsigned long full = 0;
  unsigned long bare = 0;
  unsigned long broken = 0;
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN, full));
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN_BARE, bare));
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN_BROKEN, broken));  // takes a slot all the same
  EXPECT_EQ(3u, broken);

  EXPECT_EQ("ProbeTokenBare", LibraryDescription(bare));
  EXPECT_EQ("ProbeToken", LibraryDescription(full));
  // The expected values carry the arguments, so a lost or swapped one would show: 7 and 9 give 709
  // here, and 5, 2 and the key size 8 give 5002008 below.
  EXPECT_EQ(CKR_VENDOR_DEFINED + 709, M_C_ZelReleaseKeyObject(full, 7, 9));
  EXPECT_EQ(kMinusOne, M_C_ZelReleaseKeyObject(bare, 7, 9));
  EXPECT_EQ(kMinusOne, M_C_Initialize(broken, nullptr));

  std::array<CK_BYTE, 8> key{};
  CK_ULONG result = 0;
  EXPECT_EQ(CKR_OK, M_C_ZelGetKeyObject(full, 5, 2, key.data(), key.size(), &result));
  EXPECT_EQ(5002008u, result);

  CK_ULONG count = 0;
  // The probe hands the flag byte back as the count: 0xA7 must arrive unchanged, not reduced to 0
  // or 1.
  ASSERT_EQ(CKR_OK, M_C_GetSlotList(full, 0xA7, nullptr, &count));
  EXPECT_EQ(0xA7u, count);
}

TEST_F(ZelMpkcs11Table, NullNumberPointerTakesNoSlot) {
  std::string path = ZEL_PROBE_TOKEN;
  EXPECT_EQ(CKR_ARGUMENTS_BAD, M_setModule(path.data(), nullptr));
  // The refused call returned before choosing a slot, so the next module still gets number 1.
  unsigned long number = 0;
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN, number));
  EXPECT_EQ(1u, number);
}

// A list that module 1 handed out keeps reaching module 1 while another
// module is current.
TEST_F(ZelMpkcs11Table, FunctionListOfOneModuleIgnoresTheCurrentModule) {
  if (!kCryptokiBindsModulesToThemselves)
    GTEST_SKIP() << "sanitized build: modules load without RTLD_DEEPBIND";
  unsigned long full = 0;
  unsigned long bare = 0;
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN, full));
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN_BARE, bare));
  CK_FUNCTION_LIST_PTR list = nullptr;
  ASSERT_EQ(CKR_OK, M_C_GetFunctionList(full, &list));
  // Makes the second module current, so that the call through the first one's list runs against a
  // different selection.
  ASSERT_EQ("ProbeTokenBare", LibraryDescription(bare));

  CK_INFO info{};
  ASSERT_EQ(CKR_OK, list->C_GetInfo(&info));
  EXPECT_EQ("ProbeToken", zeltest::Trimmed(info.libraryDescription, sizeof info.libraryDescription));
}

}  // namespace
