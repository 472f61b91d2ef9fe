// ZelMPKCS11 with two modules at once: SoftHSM2, a real token, and the
// simulated module.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "cardmods/ZelMPKCS11/ZelMPKCS11.h"
#include "cardmods/common/tests/SoftHsmSession.h"
#include "cardmods/common/tests/SoftHsmToken.h"

namespace {

// The routed calls of one module, as the walk expects them.
struct RoutedApi {
  // The only data member, so that RoutedApi{number} initialises it directly.
  unsigned long moduleNumber;
#define ZEL_UNPAREN(...) __VA_ARGS__
// Gives the struct one member per PKCS#11 function with the standard arguments: with moduleNumber
// 1, C_GetInfo(&info) becomes M_C_GetInfo(1, &info). ZEL_UNPAREN strips the parentheses around
// args so that they can follow the number.
#define ZEL_ROUTED_CALL(name, params, args) \
  CK_RV name params { return M_##name(moduleNumber, ZEL_UNPAREN args); }
  ZEL_CRYPTOKI_FUNCTIONS(ZEL_ROUTED_CALL)
#undef ZEL_ROUTED_CALL
#undef ZEL_UNPAREN
};

class ZelMpkcs11SoftHsm : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string softHsm = SoftHsmToken::ModulePath();
    std::string probe = ZEL_PROBE_TOKEN;
    ASSERT_EQ(CKR_OK, M_setModule(softHsm.data(), &m_softHsm));
    ASSERT_EQ(CKR_OK, M_setModule(probe.data(), &m_probe));
    // Holds only while the table is empty at the start, so each test has to give its slots back.
    ASSERT_EQ(1u, m_softHsm);
    ASSERT_EQ(2u, m_probe);
  }

  void TearDown() override {
    for (unsigned long number : {m_softHsm, m_probe}) {
      // The result is ignored since a test may have finalized already or never initialised; the
      // call frees the slot either way, and M_UnsetModule refuses a slot in use.
      M_C_Finalize(number, nullptr);
      EXPECT_EQ(CKR_OK, M_UnsetModule(number));
    }
  }

  // As a fixture member it exists before SetUp loads SoftHSM2 and lasts until after TearDown.
  SoftHsmToken m_token;
  unsigned long m_softHsm = 0;
  unsigned long m_probe = 0;
};

TEST_F(ZelMpkcs11SoftHsm, WalksTheTokenThroughRoutedCallsBesideAnotherModule) {
  ASSERT_EQ(CKR_OK, M_C_Initialize(m_probe, nullptr));
  RoutedApi softHsm{m_softHsm};
  zeltest::WalkSoftHsmToken(softHsm);
  // After the whole walk on module 1, module 2 must still answer with its own data.
  CK_INFO info{};
  ASSERT_EQ(CKR_OK, M_C_GetInfo(m_probe, &info));
  EXPECT_EQ("Qunx probe", zeltest::Trimmed(info.manufacturerID, sizeof info.manufacturerID));
}

TEST_F(ZelMpkcs11SoftHsm, EachRandomCallRunsOnItsOwnModule) {
  ASSERT_EQ(CKR_OK, M_C_Initialize(m_softHsm, nullptr));
  ASSERT_EQ(CKR_OK, M_C_Initialize(m_probe, nullptr));
  RoutedApi softHsm{m_softHsm};
  CK_SLOT_ID slot = 0;
  ASSERT_NO_FATAL_FAILURE(zeltest::FindTokenSlot(softHsm, slot));
  CK_SESSION_HANDLE session = 0;
  ASSERT_EQ(CKR_OK, M_C_OpenSession(m_softHsm, slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session));

  std::array<CK_BYTE, 32> bytes{};
  const auto allPattern = [&] {
    return std::all_of(bytes.begin(), bytes.end(), [](CK_BYTE b) { return b == 0x5A; });
  };
  // The modules take turns as 1, 2, 1, so a call left on the previously selected module shows: the
  // probe fills the buffer with 0x5A, which 32 random bytes practically never match.
  ASSERT_EQ(CKR_OK, M_C_GenerateRandom(m_softHsm, session, bytes.data(), bytes.size()));
  EXPECT_FALSE(allPattern());
  ASSERT_EQ(CKR_OK, M_C_GenerateRandom(m_probe, session, bytes.data(), bytes.size()));
  EXPECT_TRUE(allPattern());
  ASSERT_EQ(CKR_OK, M_C_GenerateRandom(m_softHsm, session, bytes.data(), bytes.size()));
  EXPECT_FALSE(allPattern());

  EXPECT_EQ(CKR_GENERAL_ERROR, M_UnsetModule(m_softHsm));  // not finalized
  EXPECT_EQ(CKR_OK, M_C_CloseSession(m_softHsm, session));
  EXPECT_EQ(CKR_OK, M_C_Finalize(m_softHsm, nullptr));
  EXPECT_EQ(CKR_CRYPTOKI_NOT_INITIALIZED, M_C_Finalize(m_softHsm, nullptr));  // passed through
}

}  // namespace
