/*
 * Builds the description of the Kestrin type library as constant tables that feed one another:
 * member rows go into the two interface descriptions, those into the coclass, and the coclass,
 * interfaces, enumerations and import into kKestrinTypeLib. Rows of IDunmarConnection come from
 * macros that tie a C++ member to its dispid, name and invoke kind, while event rows come from
 * Event. Each table refers to ones defined above it, so the order of definitions matters. Only the
 * three descriptions declared in the header are meant for other code.
 */
#include "orderconn/Kestrin/KestrinTypeLib.h"

#include "platform/com/DispatchInvoker.h"

// A read-write property's get and put rows: one dispid, name and help string.
#define KESTRIN_DISP_PROPERTY(Name, dispid, help)                                           \
  QX_DISP_MEMBER(IDunmarConnection, get_##Name, dispid, #Name, INVOKE_PROPERTYGET, help), \
  QX_DISP_MEMBER(IDunmarConnection, put_##Name, dispid, #Name, INVOKE_PROPERTYPUT, help)
// Name is used twice, as the member of IDunmarConnection and, through #Name, as its name in the
// description, so the two cannot drift apart. One use gives one row, where KESTRIN_DISP_PROPERTY
// gives two, get before put; a property with just one accessor is therefore written out with
// QX_DISP_MEMBER.
#define KESTRIN_DISP_METHOD(Name, dispid, help) QX_DISP_MEMBER(IDunmarConnection, Name, dispid, #Name, INVOKE_FUNC, help)

namespace Kestrin_tlb {

using namespace platform;

namespace {

// In slot order.
const MemberDesc kIDunmarConnectionMembers[] = {
    KESTRIN_DISP_METHOD(Create, 1, "Create a connection object with a unique name."),
    KESTRIN_DISP_METHOD(Destroy, 2, "Destroy a connection object."),
    KESTRIN_DISP_METHOD(Connect, 3, "Connect to the Vantrel Order Gateway"),
    KESTRIN_DISP_METHOD(Disconnect, 4, "Disconnect."),
    KESTRIN_DISP_METHOD(Logon, 5, "Logon to the Vantrel Order Gateway"),
    KESTRIN_DISP_METHOD(NewOrder, 6, "Place a new order"),
    KESTRIN_DISP_METHOD(ReplaceOrder, 7, "Send an order replace message."),
    KESTRIN_DISP_METHOD(CancelOrder, 8, "Send an order cancel message."),
    KESTRIN_DISP_METHOD(Quote, 9, "Send a quote message."),
    KESTRIN_DISP_METHOD(QuoteCancel, 10, "Send a quote cancel message."),
    KESTRIN_DISP_METHOD(QuoteRequest, 11, "Send a quote request message."),
    KESTRIN_DISP_METHOD(Recover, 12, "Recover executions from Order Gateway."),
    KESTRIN_DISP_PROPERTY(ClearMemberID, 14, nullptr),
    QX_DISP_MEMBER(IDunmarConnection, get_IsAdministrator, 15, "IsAdministrator", INVOKE_PROPERTYGET, nullptr),
    KESTRIN_DISP_METHOD(SetLanguage, 16, nullptr),
    KESTRIN_DISP_METHOD(GenerateUniqueID, 201, nullptr),
    KESTRIN_DISP_METHOD(GetBrokerID, 202, nullptr),
    KESTRIN_DISP_METHOD(SetBrokerID, 203, nullptr),
    KESTRIN_DISP_METHOD(Create2, 204, nullptr),
    KESTRIN_DISP_PROPERTY(BrokerID, 205, nullptr),
    KESTRIN_DISP_PROPERTY(UseNewFuturesSymbol, 206, nullptr),
    KESTRIN_DISP_METHOD(SetDebugLog, 207, nullptr),
    KESTRIN_DISP_METHOD(OrderStatusRequest, 208, nullptr),
    KESTRIN_DISP_METHOD(Recover2, 209, nullptr),
    QX_DISP_MEMBER(IDunmarConnection, put_SendFillZeroQty, 210, "SendFillZeroQty", INVOKE_PROPERTYPUT, nullptr),
    KESTRIN_DISP_METHOD(NewsRequest, 211, nullptr),
    KESTRIN_DISP_METHOD(LockThisAE, 212, nullptr),
    QX_DISP_MEMBER(IDunmarConnection, put_EnableFilledStatus, 213, "EnableFilledStatus", INVOKE_PROPERTYPUT, nullptr),
};

// Events are only called by the server, so they have no invoker; the parameter
// count is the number of arguments the server passes.
constexpr MemberDesc Event(DISPID dispid, const char* name, const char* help, UINT params) {
  // The count is given by hand, so it must change together with the arguments passed. Being
  // constexpr, the function can build its rows at compile time.
  return MemberDesc{dispid, name, INVOKE_FUNC, help, nullptr, nullptr, params};
}

// The counts match the arguments of the same-named calls in IKestrinEventListener: OnLogonReply
// has 3, for the reply text, the accepted flag and the connection ID.
const MemberDesc kIDunmarConnectionEventsMembers[] = {
    Event(DISPID_OnConnected, "OnConnected", "Occurs when this connection object connected to the order gateway.", 0),
    Event(DISPID_OnDisconnected, "OnDisconnected", "Occurs when this connection object disconnected.", 0),
    Event(DISPID_OnLogonReply, "OnLogonReply", "Occurs when the order gateway reply the logon result.", 3),
    Event(DISPID_OnExecutionReport, "OnExecutionReport", "Occurs when an execution report arrived.", 2),
    Event(DISPID_OnRecoverFinished, "OnRecoverFinished", "Occurs when recover execution reports finished.", 1),
    Event(DISPID_OnNews, "OnNews", nullptr, 1),
};

}  // namespace

const InterfaceDesc kIDunmarConnectionDesc{"IDunmarConnection", IID_IDunmarConnection, nullptr,
                                           "Dispatch interface for DunmarConnection Object", kIDunmarConnectionMembers};
// Event sinks are called through IDispatch::Invoke by dispid, so clients depend on the dispids of
// these rows and not on their order.
const InterfaceDesc kIDunmarConnectionEventsDesc{"IDunmarConnectionEvents", DIID_IDunmarConnectionEvents, nullptr,
                                                 "Events interface for DunmarConnection Object",
                                                 kIDunmarConnectionEventsMembers};

namespace {

// Holds pointers to the descriptions above, so the library and the coclass below share the same
// objects instead of copies.
const InterfaceDesc* const kInterfaces[] = {&kIDunmarConnectionDesc, &kIDunmarConnectionEventsDesc};
// The first pointer is the interface that clients call, the second the one through which the
// object raises events.
const CoClassDesc kCoClasses[] = {
    {"DunmarConnection", CLSID_DunmarConnection, "DunmarConnection Object", &kIDunmarConnectionDesc,
     &kIDunmarConnectionEventsDesc},
};
// The message interfaces and MarketEnum and MessageTypeEnum are TradeNote's.
const TypeLibImport kImports[] = {{TradeNote_tlb::LIBID_TradeNote, 1, 0}};

const EnumMemberDesc kRecoverTypeEnumMembers[] = {
    {"rtConfirm", rtConfirm, "Execution report to confirm new order."},
    {"rtFilled", rtFilled, "Execution reports for filled."},
    {"rtAll", rtAll, "All execution repoorts."},
};
// A row may stop after the value: rmOTC and rmAll leave the help text at its default.
const EnumMemberDesc kRecoverMarketEnumMembers[] = {
    {"rmFutures", rmFutures, "Recover Futures executions."},
    {"rmOption", rmOption, "Recover Option executions."},
    {"rmTSE", rmTSE, "Recover all executions."},
    {"rmOTC", rmOTC},
    {"rmAll", rmAll},
};
const EnumMemberDesc kMessageLanguageEnumMembers[] = {{"mlEnglish", mlEnglish}, {"mlChinese", mlChinese}};
const EnumMemberDesc kConnectionTypeEnumMembers[] = {
    {"ctSendOrder", ctSendOrder}, {"ctRecvExecution", ctRecvExecution}, {"ctBoth", ctBoth}};

// The library gives its enumerations no GUIDs of their own.
const EnumDesc kEnums[] = {
    {"RecoverTypeEnum", GUID{}, 1, 0, "Recover Execution Report types enumeration.", kRecoverTypeEnumMembers},
    {"RecoverMarketEnum", GUID{}, 1, 0, "Recover market types enumeration", kRecoverMarketEnumMembers},
    {"MessageLanguageEnum", GUID{}, 1, 0, nullptr, kMessageLanguageEnumMembers},
    {"ConnectionTypeEnum", GUID{}, 1, 0, nullptr, kConnectionTypeEnumMembers},
};

}  // namespace

// Kestrin.cpp passes this to the constructors of its namespace-scope objects gServer and gTypeLib.
// C++ fixes no order between the run-time initializers of two source files, so a table entry that
// needs run-time work might not be ready when those constructors run.
const TypeLibDesc kKestrinTypeLib{
    "Kestrin", "Kestrin Library", LIBID_Kestrin, 1, 0, 0x409, SYS_WIN32, kCoClasses, kInterfaces, kEnums, kImports,
};

}  // namespace Kestrin_tlb
