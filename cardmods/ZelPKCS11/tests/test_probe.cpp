// ZelPKCS11 against the simulated modules: what a real token cannot show.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cardmods/ZelPKCS11/ZelPKCS11.h"
#include "cardmods/common/tests/SoftHsmSession.h"
#include "cardmods/common/tests/TemporaryFolder.h"

namespace {

// Spelt as a literal apart from kCryptokiUnavailable, so changing that constant fails the tests.
// Where CK_RV has 64 bits this is 4294967295, which is not equal to CK_RV(-1).
constexpr CK_RV kMinusOne = 0xFFFFFFFFUL;

// Asks through the exported C_GetInfo, so the text tells which library is current. The fallback
// text matches no expected description.
std::string LibraryDescription() {
  CK_INFO info{};
  if (C_GetInfo(&info) != CKR_OK) return "<no answer>";
  // The field has a fixed width, is padded with blanks and has no terminating null, so its size
  // must be passed along.
  return zeltest::Trimmed(info.libraryDescription, sizeof info.libraryDescription);
}

// The file that defines an address, as the dynamic linker sees it.
std::string ObjectOf(const void* address) {
  // dladdr answers 0 on failure, unlike most C calls. Only the file name is kept, so the folder of
  // the library does not matter to the comparisons.
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "<unknown>";
  return std::filesystem::path(info.dli_fname).filename().string();
}

// The current module is process-wide and setModule does nothing while there is one, so every test
// has to start from null.
class ZelPkcs11Probe : public ::testing::Test {
 protected:
  void SetUp() override { setCryptoki(nullptr); }
  // Also runs after an ASSERT has ended a test early, so the next test does not inherit its
  // module.
  void TearDown() override { setCryptoki(nullptr); }

  // Takes the path by value because setModule wants a writable char*. The copy lives until the
  // call returns, and the library is opened within that call. A null path cannot be passed this
  // way.
  static unsigned long SetModule(std::string path) { return setModule(path.data()); }
};

// With no current object the exports answer before they forward anything, so the session and key
// numbers used here need not exist.
TEST_F(ZelPkcs11Probe, TokenFunctionsAnswerMinusOneWithoutCurrentModule) {
  CK_INFO info{};
  CK_ULONG count = 0;
  CK_SLOT_ID slot = 0;
  CK_ULONG result = 0;
  EXPECT_EQ(kMinusOne, C_Initialize(nullptr));
  EXPECT_EQ(kMinusOne, C_GetInfo(&info));
  EXPECT_EQ(kMinusOne, C_GetSlotList(CK_TRUE, nullptr, &count));
  EXPECT_EQ(kMinusOne, C_WaitForSlotEvent(0, &slot, nullptr));
  EXPECT_EQ(kMinusOne, C_CancelFunction(1));
  EXPECT_EQ(kMinusOne, C_ZelGetKeyObject(1, 2, nullptr, 0, &result));
  EXPECT_EQ(kMinusOne, C_ZelReleaseKeyObject(1, 2));
  EXPECT_EQ(kMinusOne, C_Finalize(nullptr));
}

// setModule reports success even for a library that cannot be loaded; the failure shows only in
// the token calls that follow.
TEST_F(ZelPkcs11Probe, LibraryThatDoesNotLoadAnswersMinusOne) {
  TemporaryFolder folder;
  const std::string notElf = folder.Path() + "/libNotElf.so";
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // dlopen reads it.
  std::ofstream(notElf) << "not a shared object\n";
  struct Case {
    const char* what;
    std::string path;
  };
  // The unresolved symbol fails at load time because modules are opened with RTLD_NOW; the empty
  // path is turned away by the CCryptoki constructor and never reaches dlopen.
  const std::vector<Case> cases = {
      {"missing file", folder.Path() + "/libMissing.so"},
      {"not a shared object", notElf},
      {"unresolved symbol", ZEL_PROBE_TOKEN_BROKEN},
      {"a folder", folder.Path()},
      {"empty path", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this reset setModule would keep the object of the first case, and the other paths
    // would never be tried.
    setCryptoki(nullptr);
    EXPECT_EQ(CKR_OK, SetModule(c.path));
    EXPECT_EQ(kMinusOne, C_Initialize(nullptr));
    EXPECT_EQ(kMinusOne, C_GetInfo(nullptr));
    EXPECT_EQ(kMinusOne, C_GetInfo(nullptr));  // still nothing cached or loaded
  }
  setCryptoki(nullptr);
  // Passed directly, since dlopen of a null name would open the main program; the constructor
  // leaves the module handle null instead.
  EXPECT_EQ(CKR_OK, setModule(nullptr));
  EXPECT_EQ(kMinusOne, C_Initialize(nullptr));
}

// An object whose library did not load is still a current object, so a second setModule leaves it
// in place and the good path is ignored.
TEST_F(ZelPkcs11Probe, SetModuleWorksOnceEvenAfterAFailedLoad) {
  EXPECT_EQ(CKR_OK, SetModule("/nonexistent/libMissing.so"));
  EXPECT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN));
  EXPECT_EQ(kMinusOne, C_Initialize(nullptr));

  // Clearing the current object is what lets setModule create a new one.
  setCryptoki(nullptr);
  EXPECT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN));
  EXPECT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN_BARE));  // the path is not compared
  EXPECT_EQ("ProbeToken", LibraryDescription());
}

TEST_F(ZelPkcs11Probe, VendorFunctionsForwardEveryArgument) {
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN));
  std::array<CK_BYTE, 4> keyObject{};
  CK_ULONG result = 0;
  EXPECT_EQ(CKR_OK, C_ZelGetKeyObject(7, 3, keyObject.data(), keyObject.size(), &result));
  // 7003004 is 7 * 1000000 + 3 * 1000 + 4, with session, key type and buffer length each in their
  // own decimal places.
  EXPECT_EQ(7003004u, result);
  // The buffer started as zeros, so these bytes show that the module received the caller's own
  // pointer.
  EXPECT_EQ((std::array<CK_BYTE, 4>{0xC3, 0xC3, 0xC3, 0xC3}), keyObject);
  // 709 is 7 * 100 + 9, the two arguments of the call.
  EXPECT_EQ(CKR_VENDOR_DEFINED + 709, C_ZelReleaseKeyObject(7, 9));
}

TEST_F(ZelPkcs11Probe, MissingVendorFunctionsAnswerMinusOneOnEveryCall) {
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN_BARE));
  CK_ULONG result = 0;
  // The second round matters because a failed lookup is not cached: the entry is still null and is
  // looked up again with the same result.
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(kMinusOne, C_ZelGetKeyObject(1, 2, nullptr, 0, &result));
    EXPECT_EQ(kMinusOne, C_ZelReleaseKeyObject(1, 2));
  }
  EXPECT_EQ(CKR_OK, C_Initialize(nullptr));
  EXPECT_EQ("ProbeTokenBare", LibraryDescription());
  // This answer differs from kMinusOne, which shows that the call reached the library.
  EXPECT_EQ(CKR_FUNCTION_NOT_SUPPORTED, C_SeedRandom(1, nullptr, 0));  // the module's own answer
}

TEST_F(ZelPkcs11Probe, TokenPresentByteArrivesUnchanged) {
  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN));
  // Values other than 0 and 1 reveal a conversion to bool on the way, which would turn 0x5A into
  // 1.
  for (const CK_BBOOL tokenPresent : {CK_BBOOL{0}, CK_BBOOL{1}, CK_BBOOL{0x5A}, CK_BBOOL{0xFF}}) {
    // 12345 does not fit in a byte, so a count that was never written cannot pass the comparison
    // below.
    CK_ULONG count = 12345;
    ASSERT_EQ(CKR_OK, C_GetSlotList(tokenPresent, nullptr, &count));
    // The simulated module hands the byte back as the count: 0x5A must arrive as 90.
    EXPECT_EQ(tokenPresent, count);
  }
}

// setCryptoki takes no ownership: clearing the current object neither destroys it nor unloads its
// library, so the same object works again when it is set a second time.
TEST_F(ZelPkcs11Probe, SetCryptokiNullSilencesUntilAnotherObjectIsSet) {
  auto own = std::make_unique<CCryptoki>(ZEL_PROBE_TOKEN_BARE);
  EXPECT_EQ(CKR_OK, setCryptoki(own.get()));
  EXPECT_EQ("ProbeTokenBare", LibraryDescription());
  EXPECT_EQ(CKR_OK, setCryptoki(nullptr));
  EXPECT_EQ(kMinusOne, C_Initialize(nullptr));
  CK_INFO info{};
  EXPECT_EQ(kMinusOne, C_GetInfo(&info));
  EXPECT_EQ(CKR_OK, setCryptoki(own.get()));
  EXPECT_EQ("ProbeTokenBare", LibraryDescription());
  // own is destroyed when the test body ends, before TearDown runs, so the pointer has to be
  // cleared here.
  setCryptoki(nullptr);
}

TEST_F(ZelPkcs11Probe, LibraryPathLongerThan199CharactersLoads) {
  TemporaryFolder folder;
  // A single folder name of 220 characters stays below the usual limit of 255 for one path
  // component.
  const std::filesystem::path deep = std::filesystem::path(folder.Path()) / std::string(220, 'd');
  std::filesystem::create_directory(deep);
  const std::filesystem::path link = deep / "libProbeToken.so";
  std::filesystem::create_symlink(ZEL_PROBE_TOKEN, link);
  // The separators, the folder name and the file name give 1 + 220 + 1 + 16 = 238 characters, and
  // the temporary folder's own path adds the rest.
  ASSERT_GE(link.string().size(), 240u);
  ASSERT_EQ(CKR_OK, SetModule(link.string()));
  EXPECT_EQ("ProbeToken", LibraryDescription());
}

// A path that leads back to the dispatch modules must not make a call
// forward to itself without end.
TEST_F(ZelPkcs11Probe, LibraryReachingOurOwnExportsCountsAsMissingEntries) {
  // Both libraries lead to entry points whose load address is that of ZelPKCS11, which
  // ResolveEntryPoint refuses.
  for (const char* path : {ZEL_PKCS11_LIBRARY, ZEL_MPKCS11_LIBRARY}) {
    SCOPED_TRACE(path);
    setCryptoki(nullptr);
    ASSERT_EQ(CKR_OK, SetModule(path));
    EXPECT_EQ(kMinusOne, C_Initialize(nullptr));
    // The null count is never dereferenced, because no entry point is called.
    EXPECT_EQ(kMinusOne, C_GetSlotList(CK_TRUE, nullptr, nullptr));
  }
}

TEST_F(ZelPkcs11Probe, ModuleFunctionListKeepsPointingIntoTheModule) {
  // This program links ZelPKCS11, so its C_* names are global and would
  // capture the module's references to its own names.
  ASSERT_EQ("libZelPKCS11.so", ObjectOf(dlsym(RTLD_DEFAULT, "C_GetInfo")));
  // Without RTLD_DEEPBIND the module's own references may bind to the exports of this program, so
  // the checks below would not hold.
  if (!kCryptokiBindsModulesToThemselves)
    GTEST_SKIP() << "sanitized build: modules load without RTLD_DEEPBIND";

  ASSERT_EQ(CKR_OK, SetModule(ZEL_PROBE_TOKEN));
  CK_FUNCTION_LIST_PTR list = nullptr;
  ASSERT_EQ(CKR_OK, C_GetFunctionList(&list));
  ASSERT_NE(nullptr, list);
  // The addresses inside the list are compared, not the list's own: the module filled them in, and
  // they show where its references to its own names were bound.
  EXPECT_EQ("libProbeToken.so", ObjectOf(reinterpret_cast<const void*>(list->C_Initialize)));
  EXPECT_EQ("libProbeToken.so", ObjectOf(reinterpret_cast<const void*>(list->C_GetInfo)));
  EXPECT_EQ("libProbeToken.so", ObjectOf(reinterpret_cast<const void*>(list->C_GetSlotList)));

  // The list still reaches the module when ZelPKCS11 has no current object.
  setCryptoki(nullptr);
  CK_INFO info{};
  // Works because setModule's object is never freed, so the library stays loaded and the pointers
  // in the list stay valid after the current object is cleared.
  ASSERT_EQ(CKR_OK, list->C_GetInfo(&info));
  EXPECT_EQ("ProbeToken", zeltest::Trimmed(info.libraryDescription, sizeof info.libraryDescription));
}

}  // namespace
