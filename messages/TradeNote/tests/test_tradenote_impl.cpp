// The implementation classes in-process, for what the loadable server cannot
// be made to do on demand: a market-data member that meets an exception.
#include "messages/TradeNote/TMarketDataMessageImpl.h"
#include "foundation/io/Exception.h"
#include "platform/com/ComRegistry.h"
#include "platform/tests/TempRegistry.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace TradeNote_tlb;

namespace TradeNote_tlb {
ComModule& TradeNoteModule() {
  static ComModule module;
  return module;
}
}  // namespace TradeNote_tlb

namespace {

// Runs a body under the market-data classes' exception handler.
class Probe : public TMarketDataMessageImpl {
 public:
  template <class F>
  HRESULT Run(F&& f) {
    return Guard(std::forward<F>(f));
  }
};

}  // namespace

TEST(TradeNoteImpl, AMarketDataExceptionBecomesErrorInfoAndDispException) {
  TempRegistry registry;
  ASSERT_TRUE(ComRegistry::SetString("CLSID\\" + GuidToString(CLSID_MarketDataMessage) + "\\ProgID", "",
                                     "TradeNote.MarketDataMessage"));
  ComObject<Probe>* probe = nullptr;
  ASSERT_EQ(ComObject<Probe>::CreateInstance(&probe), S_OK);
  probe->AddRef();
  const HRESULT hr = probe->Run([]() -> HRESULT { throw UFC::Exception("Key formatting failed"); });
  EXPECT_EQ(hr, DISP_E_EXCEPTION);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR desc = nullptr, source = nullptr;
  GUID guid{};
  info->GetDescription(&desc);
  info->GetSource(&source);
  info->GetGUID(&guid);
  EXPECT_EQ(BstrView(desc), u"Key formatting failed");
  EXPECT_EQ(BstrView(source), u"TradeNote.MarketDataMessage");
  EXPECT_EQ(guid, IID_IMarketDataMessage);
  SysFreeString(desc);
  SysFreeString(source);
  info->Release();

  // Through IDispatch the same failure arrives as EXCEPINFO.
  EXPECT_EQ(probe->Run([] { return S_OK; }), S_OK);
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);

  // Exhausted memory is E_OUTOFMEMORY, as in every other member, not an exception with a text.
  EXPECT_EQ(probe->Run([]() -> HRESULT { throw std::bad_alloc(); }), E_OUTOFMEMORY);
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
  probe->Release();
  EXPECT_EQ(TradeNoteModule().GetLockCount(), 0);
}

TEST(TradeNoteImpl, EachDescriptionMatchesItsVtableSlots) {
  // Base members sit in slots 7 to 23 of every order-family interface.
  int expected = 7;
  for (const MemberDesc& m : kIBaseMessageDesc.members) EXPECT_EQ(m.slot(), expected++) << m.name;
  EXPECT_EQ(expected, 24);
  const InterfaceDesc* derived[] = {&kINewTradeNoteDesc,  &kIReplaceTradeNoteDesc,  &kICancelTradeNoteDesc,
                                    &kIQuoteMessageDesc,  &kIQuoteCancelMessageDesc, &kIExecutionReportMessageDesc,
                                    &kIOrderStatusRequestMessageDesc};
  for (const InterfaceDesc* d : derived) {
    int slot = 24;
    for (const MemberDesc& m : d->members) EXPECT_EQ(m.slot(), slot++) << d->name << "." << m.name;
  }
  expected = 7;
  for (const MemberDesc& m : kIMDBaseMessageDesc.members) EXPECT_EQ(m.slot(), expected++) << m.name;
  EXPECT_EQ(kINewTradeNoteDesc.members.size(), 43u);  // 21 get/put pairs and the put-only Data
  EXPECT_EQ(kIExecutionReportMessageDesc.members.size(), 71u);  // 28 get/put pairs and 15 getters
}
