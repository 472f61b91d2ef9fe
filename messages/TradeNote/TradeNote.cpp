// The TradeNote in-process server: its fifteen classes, their class factories,
// its lock count, its four exports and its exported identifier constants.
#include "messages/TradeNote/TCancelTradeNoteImpl.h"
#include "messages/TradeNote/TExecutionReportMessageImpl.h"
#include "messages/TradeNote/TMDQuoteRequestMessageImpl.h"
#include "messages/TradeNote/TMarketDataMessageImpl.h"
#include "messages/TradeNote/TNewTradeNoteImpl.h"
#include "messages/TradeNote/TNewsMessageImpl.h"
#include "messages/TradeNote/TOrderStatusRequestMessageImpl.h"
#include "messages/TradeNote/TQuoteCancelMessageImpl.h"
#include "messages/TradeNote/TQuoteMessageImpl.h"
#include "messages/TradeNote/TQuoteRequestMessageImpl.h"
#include "messages/TradeNote/TReplaceTradeNoteImpl.h"
#include "messages/TradeNote/TSecurityDefinitionMessageImpl.h"
#include "messages/TradeNote/TSecurityDefinitionRequestMessageImpl.h"
#include "messages/TradeNote/TradeNoteIds.h"
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "platform/com/ComServerModule.h"

using namespace platform;

namespace TradeNote_tlb {

namespace {

// Builds one row of the class table. T is named only here, so the CLSID and ProgID passed beside
// it must belong to the same class; the compiler cannot tell if they don't.
template <class T>
constexpr ComClassEntry Entry(const CLSID& clsid, const char* progId) {
  // "Apartment" matches the ComSingleThreadModel reference count in TMessageImplCommon: COM then
  // keeps calls to an object on the thread of its apartment. A free-threaded model would let
  // several threads change that plain count at once.
  return ComClassEntry{clsid, progId, "Apartment", &ComClassFactory<T>::Create};
}

// Rows pair with kCoClasses in the type library, where the ProgID is "TradeNote." plus the coclass
// name. A new class needs a row in both tables, plus its identifiers in TRADENOTE_TLB_IDS.
const ComClassEntry kClasses[] = {
    Entry<TBaseMessageImpl>(CLSID_BaseMessage, "TradeNote.BaseMessage"),
    Entry<TNewTradeNoteImpl>(CLSID_NewTradeNote, "TradeNote.NewTradeNote"),
    Entry<TReplaceTradeNoteImpl>(CLSID_ReplaceTradeNote, "TradeNote.ReplaceTradeNote"),
    Entry<TCancelTradeNoteImpl>(CLSID_CancelTradeNote, "TradeNote.CancelTradeNote"),
    Entry<TQuoteMessageImpl>(CLSID_QuoteMessage, "TradeNote.QuoteMessage"),
    Entry<TQuoteCancelMessageImpl>(CLSID_QuoteCancelMessage, "TradeNote.QuoteCancelMessage"),
    Entry<TQuoteRequestMessageImpl>(CLSID_QuoteRequestMessage, "TradeNote.QuoteRequestMessage"),
    Entry<TExecutionReportMessageImpl>(CLSID_ExecutionReportMessage, "TradeNote.ExecutionReportMessage"),
    Entry<TOrderStatusRequestMessageImpl>(CLSID_OrderStatusRequestMessage, "TradeNote.OrderStatusRequestMessage"),
    Entry<TMDBaseMessageImpl>(CLSID_MDBaseMessage, "TradeNote.MDBaseMessage"),
    Entry<TMarketDataMessageImpl>(CLSID_MarketDataMessage, "TradeNote.MarketDataMessage"),
    Entry<TMDQuoteRequestMessageImpl>(CLSID_MDQuoteRequestMessage, "TradeNote.MDQuoteRequestMessage"),
    Entry<TNewsMessageImpl>(CLSID_NewsMessage, "TradeNote.NewsMessage"),
    Entry<TSecurityDefinitionRequestMessageImpl>(CLSID_SecurityDefinitionRequestMessage,
                                                 "TradeNote.SecurityDefinitionRequestMessage"),
    Entry<TSecurityDefinitionMessageImpl>(CLSID_SecurityDefinitionMessage, "TradeNote.SecurityDefinitionMessage"),
};

// Defined after kClasses and before gTypeLib, because objects in one source file are initialized
// in the order they are written and gTypeLib takes this one's address.
ComServerModule gServer(kTradeNoteTypeLib, kClasses);
// The type library's identifiers, exported as constants (the version script names them).
[[gnu::used]] const void* const kExportedIds[] = {TRADENOTE_TLB_IDS(TRADENOTE_TLB_ID_ADDRESS)};
// Lets LoadTypeLib find the description by this library's path.
TypeLibRegistration gTypeLib(kTradeNoteTypeLib, &gServer);

}  // namespace

// TMessageImplCommon::GetModule calls this, so all message classes share the one module held by
// gServer, which has no name outside this source file.
ComModule& TradeNoteModule() { return gServer.Module(); }

}  // namespace TradeNote_tlb

// Stands outside the namespace and so qualifies the name. It has to be in this source file, since
// gServer sits in an unnamed namespace.
QX_COM_SERVER_EXPORTS(TradeNote_tlb::gServer)
