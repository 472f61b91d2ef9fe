// ZelPKCS11 in front of SoftHSM2, a real PKCS#11 token.
#include <gtest/gtest.h>

#include <string>

#include "cardmods/ZelPKCS11/ZelPKCS11.h"
#include "cardmods/common/tests/SoftHsmSession.h"
#include "cardmods/common/tests/SoftHsmToken.h"

namespace {

// ZelPKCS11's plain exports, as the walk expects them.
struct ZelPkcs11Api {
// The leading :: is needed: inside a member of the same name a plain call would find the member
// itself and recurse without end.
#define ZEL_PLAIN_CALL(name, params, args) \
  CK_RV name params { return ::name args; }
  ZEL_CRYPTOKI_FUNCTIONS(ZEL_PLAIN_CALL)
#undef ZEL_PLAIN_CALL
};

TEST(ZelPkcs11SoftHsm, WalksTheTokenThroughThePlainExports) {
  SoftHsmToken token;
  std::string path = SoftHsmToken::ModulePath();
  // The module stays current after this test. When both tests run in one process, the second
  // setModule does nothing and the same object serves again, which fits because the path is the
  // same.
  ASSERT_EQ(CKR_OK, setModule(path.data()));
  ZelPkcs11Api api;
  zeltest::WalkSoftHsmToken(api);
}

TEST(ZelPkcs11SoftHsm, MissingVendorFunctionsLeaveTheStandardOnesWorking) {
  SoftHsmToken token;
  std::string path = SoftHsmToken::ModulePath();
  ASSERT_EQ(CKR_OK, setModule(path.data()));
  // Asked before C_Initialize and again after it: the missing entry gives the dispatch answer in
  // both states and does not disturb the calls between them.
  EXPECT_EQ(0xFFFFFFFFUL, C_ZelReleaseKeyObject(1, 1));
  ASSERT_EQ(CKR_OK, C_Initialize(nullptr));
  CK_ULONG count = 0;
  EXPECT_EQ(CKR_OK, C_GetSlotList(CK_TRUE, nullptr, &count));
  EXPECT_GE(count, 1u);
  EXPECT_EQ(0xFFFFFFFFUL, C_ZelReleaseKeyObject(1, 1));
  EXPECT_EQ(CKR_OK, C_Finalize(nullptr));
}

}  // namespace
