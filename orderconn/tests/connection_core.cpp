// The connection core without a bus: construction, layouts, broker IDs,
// languages, dispatch and price decimals.
#include <gtest/gtest.h>

#include <string>

#include "foundation/MTree.h"
#include "orderconn/OrderconnResources.h"
#include "orderconn/TDunmarConnection.h"
#include "testing/fakebroker/BusTestSupport.h"

namespace {

class NullListener : public UFC::IKestrinEventListener {
 public:
  void OnConnected() override {}
  void OnDisconnected() override {}
  void OnLogonReply(const char*, bool, int) override {}
  void OnExecutionReport(TBaseMessage*, bool) override {}
  void OnRecoverFinished(int) override {}
};

class CoreTest : public ::testing::Test {
 protected:
  bustest::TempDir dir_;
  NullListener listener_;
};

TEST_F(CoreTest, ConstructsWithTheEnglishErrorTableAndLoadsEveryLayout) {
  UFC::TDunmarConnection core(nullptr, OrderconnResourceModule(), "CoreTest", &listener_, 1);
  core.LoadStandardLayouts(false);
  ASSERT_NE(core.ErrorTable(), nullptr);
  UFC::AnsiString text;
  ASSERT_EQ(core.ErrorTable()->GetValue("Dunmar", "00", text), 1);
  EXPECT_STREQ(text.c_str(), "Succeed");
  EXPECT_FALSE(core.IsLoggedOn());
  EXPECT_EQ(core.SubscriptionCount(), 0);
}

}  // namespace
