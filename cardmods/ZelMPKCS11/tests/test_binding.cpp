// This program links a PKCS#11 module ahead of ZelMPKCS11, so that module's
// C_* names come first in the global scope; ZelMPKCS11's routed calls must
// still go through ZelPKCS11 to the numbered module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cardmods/ZelMPKCS11/ZelMPKCS11.h"
#include "cardmods/common/tests/SoftHsmSession.h"

namespace {

TEST(ZelMpkcs11Binding, RoutedCallsReachZelPkcs11NotAnEarlierModule) {
  Dl_info first{};
  ASSERT_NE(0, dladdr(dlsym(RTLD_DEFAULT, "C_GetInfo"), &first));
  ASSERT_EQ("libProbeToken.so", std::filesystem::path(first.dli_fname).filename().string());

  CK_INFO info{};
  EXPECT_EQ(0xFFFFFFFFu, M_C_GetInfo(0, &info));  // no module: ZelPKCS11's answer

  std::string path = ZEL_PROBE_TOKEN_BARE;
  unsigned long number = 0;
  ASSERT_EQ(CKR_OK, M_setModule(path.data(), &number));
  ASSERT_EQ(CKR_OK, M_C_GetInfo(number, &info));
  EXPECT_EQ("ProbeTokenBare",
            zeltest::Trimmed(info.libraryDescription, sizeof info.libraryDescription));
  EXPECT_EQ(0xFFFFFFFFu, M_C_ZelReleaseKeyObject(number, 7, 9));
  EXPECT_EQ(CKR_OK, M_C_Finalize(number, nullptr));
  EXPECT_EQ(CKR_OK, M_UnsetModule(number));
}

}  // namespace
