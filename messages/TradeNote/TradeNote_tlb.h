/*
 * Fixes the binary contract through which COM clients create, fill in and read trading messages.
 * The order, quote and execution interfaces derive from IBaseMessage, while the market data, news
 * and security definition ones derive from IMDBaseMessage; both roots derive from IDispatch, so a
 * message can be reached by vtable slot or by name. A client picks a class by its CLSID, asks for
 * an interface by its iid, and then moves data through put_ and get_ members whose HRESULT reports
 * the outcome. The interfaces hold pure virtual members and no data, so behaviour and storage
 * belong to the implementing objects. Identifiers, slot order, parameter types and enumerator
 * values are all part of what a compiled client depends on.
 */
#pragma once
// Bindings of the TradeNote type library: its GUIDs, enumerations and dual
// interfaces, in vtable slot order. Kestrin compiles this header too: a client
// that calls a slot by number reaches the member declared at that position.
#include "platform/com/Dispatch.h"

#include <cstdint>

namespace TradeNote_tlb {

using platform::BSTR;
using platform::GUID;
using platform::HRESULT;
using platform::IDispatch;
using platform::IID;
using platform::CLSID;
using platform::VARIANT;
using platform::MakeGuid;

// Names the library as a whole, separately from the classes and interfaces in it. Being constexpr,
// the value must be computable by MakeGuid at compile time; being inline, it is one object across
// the translation units of a program that include this header.
QX_TLB_EXPORT inline constexpr GUID LIBID_TradeNote = MakeGuid("{4C3ACC93-9EC6-44E5-BFC2-883EED3A05DA}");

// A CLSID selects the object to create, and the IID of like name further down selects the
// interface to talk to it through. The two values differ, so passing one where the other is
// expected finds nothing. Clients compile these values in or register them, so a changed digit
// cuts off existing binaries even though the source still builds.
QX_TLB_EXPORT inline constexpr CLSID CLSID_BaseMessage = MakeGuid("{16F0AC41-388C-4D8C-8D9F-43926D3F3212}");
QX_TLB_EXPORT inline constexpr CLSID CLSID_NewTradeNote = MakeGuid("{019E6568-9A7E-495D-9B3E-4E280A25BD68}");
QX_TLB_EXPORT inline constexpr CLSID CLSID_ReplaceTradeNote = MakeGuid("{A713A529-B390-4F97-870B-DE03E488290B}");
QX_TLB_EXPORT inline constexpr CLSID CLSID_CancelTradeNote = MakeGuid("{334C85BF-3D5C-42BC-A401-29D5CF360551}");
QX_TLB_EXPORT inline constexpr CLSID CLSID_QuoteMessage = MakeGuid("{ACD2D304-D269-4B88-93DE-46B5CF5C4B0F}");
QX_TLB_EXPORT inline constexpr CLSID CLSID_QuoteCancelMessage = MakeGuid("{CFBB20A0-5D2F-478D-9249-B533F5E102BD}");
QX_TLB_EXPORT inline constexpr CLSID CLSID_QuoteRequestMessage = MakeGuid("{28799F2E-8A9E-4EDA-B468-011C976029E1}");
QX_TLB_EXPORT inline constexpr CLSID CLSID_ExecutionReportMessage = MakeGuid("{EFFB7B42-B557-4359-8A80-399F13AFAFE4}");
QX_TLB_EXPORT inline constexpr CLSID CLSID_OrderStatusRequestMessage = MakeGuid("{4EEC8062-44F0-4EA5-B8B2-985F8FA6A3B6}");
QX_TLB_EXPORT inline constexpr CLSID CLSID_MDBaseMessage = MakeGuid("{3E4E7641-5EE4-4966-A5D2-C0A858AD51AD}");
QX_TLB_EXPORT inline constexpr CLSID CLSID_MarketDataMessage = MakeGuid("{61D23D20-CF77-48F2-83CA-F44AAC3198BE}");
QX_TLB_EXPORT inline constexpr CLSID CLSID_MDQuoteRequestMessage = MakeGuid("{6B82F00A-1834-4086-BA0E-C40A7DDBC185}");
QX_TLB_EXPORT inline constexpr CLSID CLSID_NewsMessage = MakeGuid("{EE0EDAA2-B6F3-4DFE-B47B-8C778777DFC6}");
QX_TLB_EXPORT inline constexpr CLSID CLSID_SecurityDefinitionRequestMessage = MakeGuid("{F1F890D0-6A7E-4007-B8B4-1CC7C2C3E81A}");
QX_TLB_EXPORT inline constexpr CLSID CLSID_SecurityDefinitionMessage = MakeGuid("{577B2736-BEA9-472F-A4D7-8E86CF4C4BDE}");
// Under COM rules an IID stands for one exact vtable layout and set of signatures. Inserting,
// removing, reordering or retyping a member of a published interface calls for a new interface
// with a new IID, because an old client would still be granted the old IID and then call the wrong
// slot. These constants precede the structs since each struct binds a reference to its own.
QX_TLB_EXPORT inline constexpr IID IID_IBaseMessage = MakeGuid("{EB336D21-43FC-43EE-9E3F-6FEEC1F334FF}");
QX_TLB_EXPORT inline constexpr IID IID_INewTradeNote = MakeGuid("{1B263041-34C8-452B-8712-0927079C89F4}");
QX_TLB_EXPORT inline constexpr IID IID_IReplaceTradeNote = MakeGuid("{A9EC1C6A-4C4D-4F05-96D5-F247B07E5126}");
QX_TLB_EXPORT inline constexpr IID IID_ICancelTradeNote = MakeGuid("{98253F62-229D-4E67-A0B7-F4563AEE8145}");
QX_TLB_EXPORT inline constexpr IID IID_IQuoteMessage = MakeGuid("{3331A457-F8F8-4298-ACFB-2A287FC97938}");
QX_TLB_EXPORT inline constexpr IID IID_IQuoteCancelMessage = MakeGuid("{96DEA5C3-93FB-4962-90AE-F0EBC92897D8}");
QX_TLB_EXPORT inline constexpr IID IID_IQuoteRequestMessage = MakeGuid("{A6A6DEE4-33CF-4BAC-A64E-AFF6FE9B2BF3}");
QX_TLB_EXPORT inline constexpr IID IID_IExecutionReportMessage = MakeGuid("{3BF3AFEA-D535-41E3-BD06-E54BA0A133F1}");
QX_TLB_EXPORT inline constexpr IID IID_IOrderStatusRequestMessage = MakeGuid("{4A819F1F-1497-499D-9BDA-3D3F39A67EF6}");
QX_TLB_EXPORT inline constexpr IID IID_IMDBaseMessage = MakeGuid("{E5454933-88FA-4D36-8421-19905440CB4E}");
QX_TLB_EXPORT inline constexpr IID IID_IMarketDataMessage = MakeGuid("{132F76FF-C3F9-456E-B6C0-612CD9EC3F29}");
QX_TLB_EXPORT inline constexpr IID IID_IMDQuoteRequestMessage = MakeGuid("{CE63DBBC-11E1-497D-9144-8DB2F11021A4}");
QX_TLB_EXPORT inline constexpr IID IID_INewsMessage = MakeGuid("{846FD38F-D1FF-42AB-91B7-A9EBCFF354B5}");
QX_TLB_EXPORT inline constexpr IID IID_ISecurityDefinitionRequestMessage = MakeGuid("{CF62BC5F-270B-4449-A634-062543E8FDDC}");
QX_TLB_EXPORT inline constexpr IID IID_ISecurityDefinitionMessage = MakeGuid("{04067C74-2A96-42BC-BEEE-229849D79D6E}");

inline constexpr GUID GUID_MarketEnum = MakeGuid("{118031D4-0F11-44A7-B0A8-90158332ED69}");
// The fixed int32_t base makes a MarketEnum* point at exactly four bytes, the size automation uses
// for enumerations. It also lets a variable hold numbers that have no enumerator, so a switch
// needs a default branch. There is no "none" member here: a zero-filled value reads as mFutures,
// and an unset market cannot be told from futures by value alone.
enum MarketEnum : int32_t {
  mFutures = 0,
  mOptions = 1,
  mTSE = 2,
  mOTC = 3,
  mPATSFutures = 4,
  mPATSOptions = 5,
};
inline constexpr GUID GUID_MessageTypeEnum = MakeGuid("{3097E59C-2BF9-48A1-968B-36D821DAE219}");
// The enumerations are unscoped, so their members share the TradeNote_tlb namespace; the short
// prefixes keep mtNew, ettNew, etNew and osNew from colliding. A new member needs its own
// prefix-qualified name and an unused number, as renumbering would change the meaning of values
// already compiled into clients.
enum MessageTypeEnum : int32_t {
  mtNone = 0,
  mtNew = 1,
  mtCancel = 2,
  mtReplace = 3,
  mtQuote = 4,
  mtQuoteCancel = 5,
  mtQuoteRequest = 6,
  mtExecutionReport = 7,
};
inline constexpr GUID GUID_OrderTypeEnum = MakeGuid("{E56FDD04-7CB6-44CB-940A-FFEC1A619382}");
// The numbers run in the same order as the FIX order type codes, but FIX sends characters. A field
// holding '1' has the character value 49 and must be converted to the integer 1 before it equals
// otMarket.
enum OrderTypeEnum : int32_t {
  otNone = 0,
  otMarket = 1,
  otLimit = 2,
  otStop = 3,
  otStopLimit = 4,
};
inline constexpr GUID GUID_SideEnum = MakeGuid("{B66CD9F6-D845-40C7-93A6-B629E85493B7}");
// Also used for the legs of an execution report, so a change to these values affects both the
// order side and LegSide1 and LegSide2.
enum SideEnum : int32_t {
  sNone = 0,
  sBuy = 1,
  sSell = 2,
};
inline constexpr GUID GUID_TimeInForceEnum = MakeGuid("{5837EC46-8580-4FD0-A64F-2A108C19CBF2}");
// The numbering has a gap between 3 and 8, so the values cannot index a five-entry table or be
// looped over by counting. They also differ from the FIX codes: FIX uses 3 for
// immediate-or-cancel, while 3 here is tifFOK and tifIOC is 2. Translate by name, not by cast.
enum TimeInForceEnum : int32_t {
  tifNone = 0,
  tifROD = 1,
  tifIOC = 2,
  tifFOK = 3,
  tifDMXQ = 8,
};
inline constexpr GUID GUID_EventTypeEnum = MakeGuid("{3FCBDA4C-B545-42EF-ADF0-974FF806A2BF}");
// Despite the general name, the values tell a call from a put. Together with StrikePrice and
// MaturityMonthYear on the order interfaces they pick out an option series; evtNone says neither
// right applies.
enum EventTypeEnum : int32_t {
  evtNone = 0,
  evtCall = 1,
  evtPut = 2,
};
inline constexpr GUID GUID_ExecTransTypeEnum = MakeGuid("{E8EFFBD4-F77A-4A91-9354-76A5145E9B4E}");
// Distinct from ExecTypeEnum although both appear on the execution report and share words. The
// numbers do not line up: ettNew is 1, which as an ExecTypeEnum would read as etPendingNew.
enum ExecTransTypeEnum : int32_t {
  ettNone = 0,
  ettNew = 1,
  ettCancel = 2,
  ettCorrect = 3,
  ettStatus = 4,
};
inline constexpr GUID GUID_ExecTypeEnum = MakeGuid("{74AEED34-EC93-41A2-A0C3-EA9A78F7FFCA}");
// Matches OrderStatusEnum from 0 to 11 and then parts from it, because etOrderStatus takes 12 and
// has no counterpart there. A cast therefore works for a fill (8 in both) but turns etOrderStatus
// into osQuoteRequestAccept, and gives 13, which has no name, for etQuoteRequestAccept.
enum ExecTypeEnum : int32_t {
  etNone = 0,
  etPendingNew = 1,
  etNew = 2,
  etPendingReplace = 3,
  etReplaced = 4,
  etPendingCancel = 5,
  etCanceled = 6,
  etPartiallyFilled = 7,
  etFilled = 8,
  etQuoteAccept = 9,
  etExpired = 10,
  etRejected = 11,
  etOrderStatus = 12,
  etQuoteRequestAccept = 13,
};
inline constexpr GUID GUID_OrderStatusEnum = MakeGuid("{D48C711D-41BC-4008-8F59-B2BA9C266124}");
// Describes the state of the order, whereas ExecTypeEnum describes the event being reported. Keep
// the two mapped by name: osQuoteRequestAccept is 12 here and its counterpart there is 13.
enum OrderStatusEnum : int32_t {
  osNone = 0,
  osPendingNew = 1,
  osNew = 2,
  osPendingReplace = 3,
  osReplaced = 4,
  osPendingCancel = 5,
  osCanceled = 6,
  osPartiallyFilled = 7,
  osFilled = 8,
  osQuoteAccept = 9,
  osExpired = 10,
  osRejected = 11,
  osQuoteRequestAccept = 12,
};
inline constexpr GUID GUID_CxlRejResponseToEnum = MakeGuid("{586B2B9D-613C-4C53-8FED-ABB134FC73E8}");
// Close to MessageTypeEnum but with two members swapped: replace is 2 and cancel is 3 here,
// against mtCancel = 2 and mtReplace = 3. Casting a message type to this enumeration would report
// a rejected cancel as a rejected replace, while new, quote and quote cancel happen to agree.
enum CxlRejResponseToEnum : int32_t {
  crrNone = 0,
  crrNew = 1,
  crrReplace = 2,
  crrCancel = 3,
  crrQuote = 4,
  crrQuoteCancel = 5,
};
inline constexpr GUID GUID_ExecRestatementReasonEnum = MakeGuid("{79B9FDC1-D7EF-46CA-8859-4D104A0FF81E}");
// Zero is the sole named value, yet the fixed int32_t base makes other 32-bit numbers valid to
// store. Code that receives a nonzero reason can pass it on as a number without a named constant.
enum ExecRestatementReasonEnum : int32_t {
  errNone = 0,
};
inline constexpr GUID GUID_OrdRejReasonEnum = MakeGuid("{ADCB581F-3F2C-4FC2-9CBD-82D47E89F472}");
// Zero is taken by orrNone, which moves the reasons up by one against the FIX codes: FIX 1,
// unknown symbol, is orrUnknownSymbol = 2 here. The shift does not cover the last entry, since FIX
// uses 99 for "other" and this list uses 17. A translation thus needs that case handled apart from
// the plus-one rule.
enum OrdRejReasonEnum : int32_t {
  orrNone = 0,
  orrBrokerExchangeOption = 1,
  orrUnknownSymbol = 2,
  orrExchangeClosed = 3,
  orrOrderExceedsLimit = 4,
  orrTooLateToEnter = 5,
  orrUnknownOrder = 6,
  orrDuplicateOrder = 7,
  orrDuplicateVerballyCommunicatedOrder = 8,
  orrStaleOrder = 9,
  orrTradeAlongRequired = 10,
  orrInvalidInvestorID = 11,
  orrUnsupportedOrderCharacteristic = 12,
  orrSurveillenceOption = 13,
  orrIncorrectQuantity = 14,
  orrIncorrectAllocatedQuantity = 15,
  orrUnknownAccount = 16,
  orrOther = 17,
};
inline constexpr GUID GUID_PositionEffectEnum = MakeGuid("{66D645AF-823A-4A88-9D46-A410F7DAFC6C}");
// Zero means open, not "unspecified", so a zero-filled field states a real position effect. A
// caller that wants another effect has to set it.
enum PositionEffectEnum : int32_t {
  peOpen = 0,
  peClose = 1,
  peRolled = 2,
  peDayTradeOpen = 3,
  peAuto = 4,
};
inline constexpr GUID GUID_TradingSessionIDEnum = MakeGuid("{FEA4082A-D956-4CA6-A935-3C7808C0E387}");
// Zero is the normal session, which makes it the value a zero-filled field carries. As with
// position effect, there is no member for "not set".
enum TradingSessionIDEnum : int32_t {
  tsNormal = 0,
  tsOddLot = 1,
  tsOffHour = 2,
  tsAuction = 3,
  tsLend = 4,
  tsTender = 5,
  tsTenderEx = 6,
};
inline constexpr GUID GUID_PriceBaseEnum = MakeGuid("{C1A9EF08-6511-439F-A199-52DD19998C40}");
// The values are ordinals, not denominators: pbBase32 is 2 and pbBase128 is 4. Using the number
// directly as a divisor would split a price into halves where thirty-seconds are meant, so map the
// enumerator to its base first.
enum PriceBaseEnum : int32_t {
  pbNone = 0,
  pbBase4 = 1,
  pbBase32 = 2,
  pbBase64 = 3,
  pbBase128 = 4,
};

// BaseMessage Object: "Dispatch interface for BaseMessage Object".
struct IBaseMessage : IDispatch {
  // Lets generic code write T::iid to get the IID that belongs to an interface type. Each derived
  // interface declares its own iid, which hides this one; leaving it out would still compile, but
  // T::iid would then quietly yield the base IID and a query would ask for the wrong interface.
  static constexpr const IID& iid = IID_IBaseMessage;
  // First of 17 slots that this interface adds after those of IDispatch. Counting from zero at
  // this member, the slots run from 0 to 16, so an interface derived directly from it begins its
  // own members at 17. Adding one here would shift the members of every order, quote and execution
  // interface at once.
  virtual HRESULT get_Instance(VARIANT* Value) = 0;
  // By COM convention a string returned through BSTR* becomes the caller's to free, while a BSTR
  // passed by value to a put_ member stays the caller's and must be copied if the object keeps it.
  // Read the out value after checking that the HRESULT is a success.
  virtual HRESULT get_Account(BSTR* Value) = 0;
  virtual HRESULT put_Account(BSTR Value) = 0;
  virtual HRESULT get_AE(BSTR* Value) = 0;
  virtual HRESULT put_AE(BSTR Value) = 0;
  virtual HRESULT get_ClOrdID(BSTR* Value) = 0;
  virtual HRESULT put_ClOrdID(BSTR Value) = 0;
  virtual HRESULT get_Symbol(BSTR* Value) = 0;
  virtual HRESULT put_Symbol(BSTR Value) = 0;
  // An enumeration here, whereas IMDBaseMessage::get_Market returns a string. Code that handles
  // both families needs a conversion, as the two getters share a name but not a type.
  virtual HRESULT get_Market(MarketEnum* Value) = 0;
  virtual HRESULT put_Market(MarketEnum Value) = 0;
  virtual HRESULT get_MessageType(MessageTypeEnum* Value) = 0;
  virtual HRESULT put_MessageType(MessageTypeEnum Value) = 0;
  virtual HRESULT get_NID(int32_t* Value) = 0;
  virtual HRESULT put_NID(int32_t Value) = 0;
  // Reaches a field by its textual name, with the value as text too, so it bypasses the typed
  // properties. A misspelt name cannot be caught by the compiler; the HRESULT is the place where a
  // call can report it.
  virtual HRESULT SetValue(BSTR Name, BSTR Value) = 0;
  virtual HRESULT GetValue(BSTR Name, BSTR* Value) = 0;

 protected:
  // Protected so that deleting through an interface pointer does not compile; COM clients let go
  // of an object with Release instead. It is also non-virtual on purpose of layout: a virtual
  // destructor would take vtable slots of its own and push the members of derived interfaces away
  // from the positions clients call.
  ~IBaseMessage() = default;
};

// NewTradeNote Object: "Dispatch interface for NewTradeNote Object".
struct INewTradeNote : IBaseMessage {
  static constexpr const IID& iid = IID_INewTradeNote;
  // Slot 17, counted from get_Instance as 0. The name must stay absent from IBaseMessage: a
  // virtual with the same signature there would turn this declaration into an override, which
  // takes no new slot, and the members after it would move up.
  virtual HRESULT get_MaturityMonthYear(BSTR* Value) = 0;
  virtual HRESULT put_MaturityMonthYear(BSTR Value) = 0;
  // Slot 19 here but 23 in IReplaceTradeNote, where OrderID and OrigClOrdID come first. Treating a
  // replace pointer as an INewTradeNote would make this call land on get_OrderID and write a
  // string pointer into a four-byte enumeration, so obtain the right interface by its IID.
  virtual HRESULT get_OrderType(OrderTypeEnum* Value) = 0;
  virtual HRESULT put_OrderType(OrderTypeEnum Value) = 0;
  virtual HRESULT get_Side(SideEnum* Value) = 0;
  virtual HRESULT put_Side(SideEnum Value) = 0;
  virtual HRESULT get_TimeInForce(TimeInForceEnum* Value) = 0;
  virtual HRESULT put_TimeInForce(TimeInForceEnum Value) = 0;
  virtual HRESULT get_EventType(EventTypeEnum* Value) = 0;
  virtual HRESULT put_EventType(EventTypeEnum Value) = 0;
  virtual HRESULT get_OrderQty(int32_t* Value) = 0;
  virtual HRESULT put_OrderQty(int32_t Value) = 0;
  virtual HRESULT get_Price(double* Value) = 0;
  virtual HRESULT put_Price(double Value) = 0;
  virtual HRESULT get_StopPx(double* Value) = 0;
  virtual HRESULT put_StopPx(double Value) = 0;
  virtual HRESULT get_StrikePrice(double* Value) = 0;
  virtual HRESULT put_StrikePrice(double Value) = 0;
  virtual HRESULT get_PositionEffect(PositionEffectEnum* Value) = 0;
  virtual HRESULT put_PositionEffect(PositionEffectEnum Value) = 0;
  virtual HRESULT get_TradingSessionID(TradingSessionIDEnum* Value) = 0;
  virtual HRESULT put_TradingSessionID(TradingSessionIDEnum Value) = 0;
  virtual HRESULT get_TSETradeKind(BSTR* Value) = 0;
  virtual HRESULT put_TSETradeKind(BSTR Value) = 0;
  virtual HRESULT get_TSEObjectBroker(BSTR* Value) = 0;
  virtual HRESULT put_TSEObjectBroker(BSTR Value) = 0;
  virtual HRESULT get_TSEExchangeCode(BSTR* Value) = 0;
  virtual HRESULT put_TSEExchangeCode(BSTR Value) = 0;
  virtual HRESULT get_TSEOrderType(BSTR* Value) = 0;
  virtual HRESULT put_TSEOrderType(BSTR Value) = 0;
  // Write-only, and so a single slot, 47, amid the get and put pairs. Adding a getter beside it
  // would move get_TSEStockSeqNo from 48 to 49 and shift the rest of the interface with it.
  virtual HRESULT put_Data(BSTR Value) = 0;
  virtual HRESULT get_TSEStockSeqNo(int32_t* Value) = 0;
  virtual HRESULT put_TSEStockSeqNo(int32_t Value) = 0;
  virtual HRESULT get_BrokerID(BSTR* Value) = 0;
  virtual HRESULT put_BrokerID(BSTR Value) = 0;
  virtual HRESULT get_OrderID(BSTR* Value) = 0;
  virtual HRESULT put_OrderID(BSTR Value) = 0;
  virtual HRESULT get_AccountFlag(BSTR* Value) = 0;
  virtual HRESULT put_AccountFlag(BSTR Value) = 0;
  virtual HRESULT get_PriceBase(PriceBaseEnum* Value) = 0;
  virtual HRESULT put_PriceBase(PriceBaseEnum Value) = 0;
  virtual HRESULT get_ExchangeCode(BSTR* Value) = 0;
  virtual HRESULT put_ExchangeCode(BSTR Value) = 0;

 protected:
  // Repeated in each derived interface because a destructor the compiler supplies would be public,
  // and delete through that interface's pointer would compile again.
  ~INewTradeNote() = default;
};

// ReplaceTradeNote Object: "Dispatch interface for ReplaceTradeNote Object".
struct IReplaceTradeNote : IBaseMessage {
  static constexpr const IID& iid = IID_IReplaceTradeNote;
  // Shares many property names with INewTradeNote but is a sibling, not a subtype. Code common to
  // both can be written against IBaseMessage, or as a template over the interface type, which
  // binds each call to the proper slot.
  virtual HRESULT get_MaturityMonthYear(BSTR* Value) = 0;
  virtual HRESULT put_MaturityMonthYear(BSTR Value) = 0;
  virtual HRESULT get_OrderID(BSTR* Value) = 0;
  virtual HRESULT put_OrderID(BSTR Value) = 0;
  // Identifies the order being changed, next to the inherited ClOrdID. In FIX usage the latter
  // names this request and OrigClOrdID the earlier one, so both need a value when a request is
  // built that way.
  virtual HRESULT get_OrigClOrdID(BSTR* Value) = 0;
  virtual HRESULT put_OrigClOrdID(BSTR Value) = 0;
  virtual HRESULT get_OrderType(OrderTypeEnum* Value) = 0;
  virtual HRESULT put_OrderType(OrderTypeEnum Value) = 0;
  virtual HRESULT get_Side(SideEnum* Value) = 0;
  virtual HRESULT put_Side(SideEnum Value) = 0;
  virtual HRESULT get_TimeInForce(TimeInForceEnum* Value) = 0;
  virtual HRESULT put_TimeInForce(TimeInForceEnum Value) = 0;
  virtual HRESULT get_EventType(EventTypeEnum* Value) = 0;
  virtual HRESULT put_EventType(EventTypeEnum Value) = 0;
  // Slot 31, placed before the quantity and prices, whereas INewTradeNote has it after StrikePrice
  // at 35. The order of declarations, not the set of names, decides what a compiled client calls.
  virtual HRESULT get_PositionEffect(PositionEffectEnum* Value) = 0;
  virtual HRESULT put_PositionEffect(PositionEffectEnum Value) = 0;
  virtual HRESULT get_OrderQty(int32_t* Value) = 0;
  virtual HRESULT put_OrderQty(int32_t Value) = 0;
  virtual HRESULT get_Price(double* Value) = 0;
  virtual HRESULT put_Price(double Value) = 0;
  virtual HRESULT get_StopPx(double* Value) = 0;
  virtual HRESULT put_StopPx(double Value) = 0;
  virtual HRESULT get_StrikePrice(double* Value) = 0;
  virtual HRESULT put_StrikePrice(double Value) = 0;
  virtual HRESULT get_TSETradeKind(BSTR* Value) = 0;
  virtual HRESULT put_TSETradeKind(BSTR Value) = 0;
  virtual HRESULT get_TSEObjectBroker(BSTR* Value) = 0;
  virtual HRESULT put_TSEObjectBroker(BSTR Value) = 0;
  virtual HRESULT get_TSEExchangeCode(BSTR* Value) = 0;
  virtual HRESULT put_TSEExchangeCode(BSTR Value) = 0;
  virtual HRESULT get_TSEOrderType(BSTR* Value) = 0;
  virtual HRESULT put_TSEOrderType(BSTR Value) = 0;
  virtual HRESULT get_TradingSessionID(TradingSessionIDEnum* Value) = 0;
  virtual HRESULT put_TradingSessionID(TradingSessionIDEnum Value) = 0;
  virtual HRESULT put_Data(BSTR Value) = 0;
  virtual HRESULT get_TSEStockSeqNo(int32_t* Value) = 0;
  virtual HRESULT put_TSEStockSeqNo(int32_t Value) = 0;
  virtual HRESULT get_BrokerID(BSTR* Value) = 0;
  virtual HRESULT put_BrokerID(BSTR Value) = 0;
  virtual HRESULT get_ExchangeCode(BSTR* Value) = 0;
  virtual HRESULT put_ExchangeCode(BSTR Value) = 0;

 protected:
  ~IReplaceTradeNote() = default;
};

// CancelTradeNote Object: "Dispatch interface for CancelTradeNote Object".
struct ICancelTradeNote : IBaseMessage {
  static constexpr const IID& iid = IID_ICancelTradeNote;
  // The slots match IReplaceTradeNote from here through put_EventType at 30 and then diverge: slot
  // 31 is get_StrikePrice here and get_PositionEffect there. The shared start is no ground for
  // casting between the two.
  virtual HRESULT get_MaturityMonthYear(BSTR* Value) = 0;
  virtual HRESULT put_MaturityMonthYear(BSTR Value) = 0;
  virtual HRESULT get_OrderID(BSTR* Value) = 0;
  virtual HRESULT put_OrderID(BSTR Value) = 0;
  virtual HRESULT get_OrigClOrdID(BSTR* Value) = 0;
  virtual HRESULT put_OrigClOrdID(BSTR Value) = 0;
  virtual HRESULT get_OrderType(OrderTypeEnum* Value) = 0;
  virtual HRESULT put_OrderType(OrderTypeEnum Value) = 0;
  virtual HRESULT get_Side(SideEnum* Value) = 0;
  virtual HRESULT put_Side(SideEnum Value) = 0;
  virtual HRESULT get_TimeInForce(TimeInForceEnum* Value) = 0;
  virtual HRESULT put_TimeInForce(TimeInForceEnum Value) = 0;
  virtual HRESULT get_EventType(EventTypeEnum* Value) = 0;
  virtual HRESULT put_EventType(EventTypeEnum Value) = 0;
  virtual HRESULT get_StrikePrice(double* Value) = 0;
  virtual HRESULT put_StrikePrice(double Value) = 0;
  virtual HRESULT get_Price(double* Value) = 0;
  virtual HRESULT put_Price(double Value) = 0;
  // A number separate from the inherited NID, so a cancel carries two such values. Setting one
  // through this interface is a different call from setting the other.
  virtual HRESULT get_CancelNID(int32_t* Value) = 0;
  virtual HRESULT put_CancelNID(int32_t Value) = 0;
  virtual HRESULT get_TSETradeKind(BSTR* Value) = 0;
  virtual HRESULT put_TSETradeKind(BSTR Value) = 0;
  virtual HRESULT get_TSEObjectBroker(BSTR* Value) = 0;
  virtual HRESULT put_TSEObjectBroker(BSTR Value) = 0;
  virtual HRESULT get_TSEExchangeCode(BSTR* Value) = 0;
  virtual HRESULT put_TSEExchangeCode(BSTR Value) = 0;
  virtual HRESULT get_TSEOrderType(BSTR* Value) = 0;
  virtual HRESULT put_TSEOrderType(BSTR Value) = 0;
  virtual HRESULT get_TradingSessionID(TradingSessionIDEnum* Value) = 0;
  virtual HRESULT put_TradingSessionID(TradingSessionIDEnum Value) = 0;
  virtual HRESULT put_Data(BSTR Value) = 0;
  virtual HRESULT get_TSEStockSeqNo(int32_t* Value) = 0;
  virtual HRESULT put_TSEStockSeqNo(int32_t Value) = 0;
  virtual HRESULT get_BrokerID(BSTR* Value) = 0;
  virtual HRESULT put_BrokerID(BSTR Value) = 0;
  virtual HRESULT get_ExchangeCode(BSTR* Value) = 0;
  virtual HRESULT put_ExchangeCode(BSTR Value) = 0;

 protected:
  ~ICancelTradeNote() = default;
};

// QuoteMessage Object: "Dispatch interface for QuoteMessage Object".
struct IQuoteMessage : IBaseMessage {
  static constexpr const IID& iid = IID_IQuoteMessage;
  // A quote carries both sides in one message, with a quantity and a price for bid and ask, and
  // hence has no Side or OrderType property. The inherited Symbol and Account cover the rest of
  // its identification.
  virtual HRESULT get_TimeInForce(TimeInForceEnum* Value) = 0;
  virtual HRESULT put_TimeInForce(TimeInForceEnum Value) = 0;
  virtual HRESULT get_BidQty(int32_t* Value) = 0;
  virtual HRESULT put_BidQty(int32_t Value) = 0;
  virtual HRESULT get_AskQty(int32_t* Value) = 0;
  virtual HRESULT put_AskQty(int32_t Value) = 0;
  virtual HRESULT get_BidPrice(double* Value) = 0;
  virtual HRESULT put_BidPrice(double Value) = 0;
  virtual HRESULT get_AskPrice(double* Value) = 0;
  virtual HRESULT put_AskPrice(double Value) = 0;
  virtual HRESULT put_Data(BSTR Value) = 0;
  virtual HRESULT get_QuoteID(BSTR* Value) = 0;
  virtual HRESULT put_QuoteID(BSTR Value) = 0;

 protected:
  ~IQuoteMessage() = default;
};

// QuoteCancelMessage Object: "Dispatch interface for QuoteCancelMessage Object".
struct IQuoteCancelMessage : IBaseMessage {
  static constexpr const IID& iid = IID_IQuoteCancelMessage;
  // QuoteID leads here at slot 17, while IQuoteMessage keeps it last at 28. There are prices but
  // no quantities, so a cancel cannot state through typed properties how much of a side to
  // withdraw.
  virtual HRESULT get_QuoteID(BSTR* Value) = 0;
  virtual HRESULT put_QuoteID(BSTR Value) = 0;
  virtual HRESULT get_BidPrice(double* Value) = 0;
  virtual HRESULT put_BidPrice(double Value) = 0;
  virtual HRESULT get_AskPrice(double* Value) = 0;
  virtual HRESULT put_AskPrice(double Value) = 0;
  virtual HRESULT put_Data(BSTR Value) = 0;

 protected:
  ~IQuoteCancelMessage() = default;
};

// QuoteRequestMessage Object: "Dispatch interface for QuoteRequestMessage Object".
struct IQuoteRequestMessage : IBaseMessage {
  // Adds no members, which leaves its vtable layout the same as that of IBaseMessage. The separate
  // IID is what lets a client ask whether a message is a quote request; the content comes from the
  // inherited properties.
  static constexpr const IID& iid = IID_IQuoteRequestMessage;

 protected:
  ~IQuoteRequestMessage() = default;
};

// ExecutionReportMessage Object: "Dispatch interface for ExecutionReportMessage Object".
struct IExecutionReportMessage : IBaseMessage {
  static constexpr const IID& iid = IID_IExecutionReportMessage;
  // The largest interface here, with 71 slots of its own, from 17 to 87. Its start agrees with
  // IReplaceTradeNote through put_OrigClOrdID at 22, after which ExecID takes the place that
  // OrderType has there.
  virtual HRESULT get_MaturityMonthYear(BSTR* Value) = 0;
  virtual HRESULT put_MaturityMonthYear(BSTR Value) = 0;
  virtual HRESULT get_OrderID(BSTR* Value) = 0;
  virtual HRESULT put_OrderID(BSTR Value) = 0;
  virtual HRESULT get_OrigClOrdID(BSTR* Value) = 0;
  virtual HRESULT put_OrigClOrdID(BSTR Value) = 0;
  virtual HRESULT get_ExecID(BSTR* Value) = 0;
  virtual HRESULT put_ExecID(BSTR Value) = 0;
  virtual HRESULT get_Text(BSTR* Value) = 0;
  virtual HRESULT put_Text(BSTR Value) = 0;
  virtual HRESULT get_OrderType(OrderTypeEnum* Value) = 0;
  virtual HRESULT put_OrderType(OrderTypeEnum Value) = 0;
  virtual HRESULT get_Side(SideEnum* Value) = 0;
  virtual HRESULT put_Side(SideEnum Value) = 0;
  virtual HRESULT get_TimeInForce(TimeInForceEnum* Value) = 0;
  virtual HRESULT put_TimeInForce(TimeInForceEnum Value) = 0;
  virtual HRESULT get_EventType(EventTypeEnum* Value) = 0;
  virtual HRESULT put_EventType(EventTypeEnum Value) = 0;
  virtual HRESULT get_ExecTransType(ExecTransTypeEnum* Value) = 0;
  virtual HRESULT put_ExecTransType(ExecTransTypeEnum Value) = 0;
  virtual HRESULT get_ExecType(ExecTypeEnum* Value) = 0;
  virtual HRESULT put_ExecType(ExecTypeEnum Value) = 0;
  virtual HRESULT get_OrderStatus(OrderStatusEnum* Value) = 0;
  virtual HRESULT put_OrderStatus(OrderStatusEnum Value) = 0;
  virtual HRESULT get_ExecRestatementReason(ExecRestatementReasonEnum* Value) = 0;
  virtual HRESULT put_ExecRestatementReason(ExecRestatementReasonEnum Value) = 0;
  virtual HRESULT get_OrdRejReason(OrdRejReasonEnum* Value) = 0;
  virtual HRESULT put_OrdRejReason(OrdRejReasonEnum Value) = 0;
  virtual HRESULT get_CxlRejResponseTo(CxlRejResponseToEnum* Value) = 0;
  virtual HRESULT put_CxlRejResponseTo(CxlRejResponseToEnum Value) = 0;
  virtual HRESULT get_OrderQty(int32_t* Value) = 0;
  virtual HRESULT put_OrderQty(int32_t Value) = 0;
  // In FIX terms CumQty is the amount filled so far and LeavesQty the amount still open. An order
  // for 10 with 4 filled would show 4 and 6; LastQty, declared further down, is the size of the
  // latest fill alone. Nothing in the interface ties the setters together, so a writer must keep
  // them consistent.
  virtual HRESULT get_CumQty(int32_t* Value) = 0;
  virtual HRESULT put_CumQty(int32_t Value) = 0;
  virtual HRESULT get_LeavesQty(int32_t* Value) = 0;
  virtual HRESULT put_LeavesQty(int32_t Value) = 0;
  virtual HRESULT get_Price(double* Value) = 0;
  virtual HRESULT put_Price(double Value) = 0;
  virtual HRESULT get_LastPx(double* Value) = 0;
  virtual HRESULT put_LastPx(double Value) = 0;
  virtual HRESULT get_StopPx(double* Value) = 0;
  virtual HRESULT put_StopPx(double Value) = 0;
  virtual HRESULT get_StrikePrice(double* Value) = 0;
  virtual HRESULT put_StrikePrice(double Value) = 0;
  // From here through TransactTime the properties have no setters, so a client can read them but
  // the implementing object has to fill them by other means.
  virtual HRESULT get_ConnectionID(int32_t* Value) = 0;
  virtual HRESULT get_src(BSTR* Value) = 0;
  // Legs are numbered members, not an indexed property, so two is the limit of this layout. A
  // third leg would need new slots and therefore a new interface.
  virtual HRESULT get_LegSymbol1(BSTR* Value) = 0;
  virtual HRESULT get_LegSide1(SideEnum* Value) = 0;
  virtual HRESULT get_LegQty1(int32_t* Value) = 0;
  virtual HRESULT get_LegPrice1(double* Value) = 0;
  virtual HRESULT get_LegSymbol2(BSTR* Value) = 0;
  virtual HRESULT get_LegSide2(SideEnum* Value) = 0;
  virtual HRESULT get_LegQty2(int32_t* Value) = 0;
  virtual HRESULT get_LegPrice2(double* Value) = 0;
  virtual HRESULT get_TransactTime(BSTR* Value) = 0;
  virtual HRESULT get_TradingSessionID(TradingSessionIDEnum* Value) = 0;
  virtual HRESULT put_TradingSessionID(TradingSessionIDEnum Value) = 0;
  // Readable but not writable, the reverse of the order interfaces, where Data has just a setter.
  virtual HRESULT get_Data(BSTR* Value) = 0;
  virtual HRESULT get_BrokerID(BSTR* Value) = 0;
  virtual HRESULT get_LINBRN(BSTR* Value) = 0;
  virtual HRESULT get_PositionEffect(PositionEffectEnum* Value) = 0;
  virtual HRESULT put_PositionEffect(PositionEffectEnum Value) = 0;
  virtual HRESULT get_BeforeQty(int32_t* Value) = 0;
  virtual HRESULT put_BeforeQty(int32_t Value) = 0;
  virtual HRESULT get_LastQty(int32_t* Value) = 0;
  virtual HRESULT put_LastQty(int32_t Value) = 0;
  virtual HRESULT get_PriceBase(PriceBaseEnum* Value) = 0;
  virtual HRESULT put_PriceBase(PriceBaseEnum Value) = 0;
  virtual HRESULT get_ExchangeCode(BSTR* Value) = 0;
  virtual HRESULT put_ExchangeCode(BSTR Value) = 0;
  // Last slot of the interface, and read-only. Even appending after it alters the published
  // layout: a new client calling the added slot on an older object would run past the end of its
  // vtable.
  virtual HRESULT get_ReportSeq(int32_t* Value) = 0;

 protected:
  ~IExecutionReportMessage() = default;
};

// OrderStatusRequestMessage Object: "Dispatch interface for OrderStatusRequestMessage Object".
struct IOrderStatusRequestMessage : IBaseMessage {
  static constexpr const IID& iid = IID_IOrderStatusRequestMessage;
  virtual HRESULT get_OrderID(BSTR* Value) = 0;
  virtual HRESULT put_OrderID(BSTR Value) = 0;
  virtual HRESULT get_Price(double* Value) = 0;
  virtual HRESULT put_Price(double Value) = 0;
  virtual HRESULT get_Side(SideEnum* Value) = 0;
  virtual HRESULT put_Side(SideEnum Value) = 0;
  // Unlike the new, replace and cancel interfaces, this one both reads and writes Data, which
  // takes two slots, 23 and 24. Code that copies Data between messages cannot assume a getter on
  // the others.
  virtual HRESULT get_Data(BSTR* Value) = 0;
  virtual HRESULT put_Data(BSTR Value) = 0;
  virtual HRESULT get_TradingSessionID(TradingSessionIDEnum* Value) = 0;
  virtual HRESULT put_TradingSessionID(TradingSessionIDEnum Value) = 0;
  virtual HRESULT get_TSEExchangeCode(BSTR* Value) = 0;
  virtual HRESULT put_TSEExchangeCode(BSTR Value) = 0;
  virtual HRESULT get_TSEKeep(BSTR* Value) = 0;
  virtual HRESULT put_TSEKeep(BSTR Value) = 0;
  virtual HRESULT get_TSEObjectBroker(BSTR* Value) = 0;
  virtual HRESULT put_TSEObjectBroker(BSTR Value) = 0;
  virtual HRESULT get_TSEOrderType(BSTR* Value) = 0;
  virtual HRESULT put_TSEOrderType(BSTR Value) = 0;
  virtual HRESULT get_TSEStockSeqNo(int32_t* Value) = 0;
  virtual HRESULT put_TSEStockSeqNo(int32_t Value) = 0;
  virtual HRESULT get_TSETradeKind(BSTR* Value) = 0;
  virtual HRESULT put_TSETradeKind(BSTR Value) = 0;
  virtual HRESULT get_BrokerID(BSTR* Value) = 0;
  virtual HRESULT put_BrokerID(BSTR Value) = 0;

 protected:
  ~IOrderStatusRequestMessage() = default;
};

// MDBaseMessage Object: "Dispatch interface for MDBaseMessage Object".
struct IMDBaseMessage : IDispatch {
  static constexpr const IID& iid = IID_IMDBaseMessage;
  // Second root of the library, unrelated to IBaseMessage except through IDispatch. It adds two
  // slots, 0 and 1, so interfaces derived from it begin at 2. It has no Symbol, which is why those
  // that need one declare it themselves.
  virtual HRESULT get_Instance(VARIANT* Value) = 0;
  virtual HRESULT get_Market(BSTR* Value) = 0;

 protected:
  ~IMDBaseMessage() = default;
};

// MarketDataMessage Object: "Dispatch interface for MarketDataMessage Object".
struct IMarketDataMessage : IMDBaseMessage {
  static constexpr const IID& iid = IID_IMarketDataMessage;
  // A property with an argument: the depth level goes in first and the result pointer stays last,
  // as automation expects of a return value. The four bid and offer getters take a level; pass the
  // same one to price and size to read a matching pair.
  virtual HRESULT get_BidPrice(int32_t Depth, double* Value) = 0;
  virtual HRESULT get_BidSize(int32_t Depth, int32_t* Value) = 0;
  virtual HRESULT get_OfferPrice(int32_t Depth, double* Value) = 0;
  virtual HRESULT get_OfferSize(int32_t Depth, int32_t* Value) = 0;
  virtual HRESULT get_TradePrice(double* Value) = 0;
  virtual HRESULT get_TradeSize(int32_t* Value) = 0;
  virtual HRESULT get_OpeningPrice(double* Value) = 0;
  virtual HRESULT get_ClosingPrice(double* Value) = 0;
  virtual HRESULT get_SettlementPrice(double* Value) = 0;
  virtual HRESULT get_TradingSessionHighPrice(double* Value) = 0;
  virtual HRESULT get_TradingSessionLowPrice(double* Value) = 0;
  // A signed 32-bit count, so the largest volume it can report is 2,147,483,647. TradeSize is a
  // separate getter, and the two should not be added together.
  virtual HRESULT get_TradeVolume(int32_t* Value) = 0;
  virtual HRESULT get_OpenInterest(int32_t* Value) = 0;
  virtual HRESULT get_Symbol(BSTR* Value) = 0;
  virtual HRESULT get_Depth(int32_t* Value) = 0;
  virtual HRESULT get_SecurityID(BSTR* Value) = 0;
  // A number here, while the order interfaces carry MaturityMonthYear as text. Building an order
  // from market data needs an explicit conversion between the two.
  virtual HRESULT get_MaturityDate(int32_t* Value) = 0;
  virtual HRESULT get_ReferencePrice(double* Value) = 0;
  virtual HRESULT get_RiseLimitPrice(double* Value) = 0;
  virtual HRESULT get_FallLimitPrice(double* Value) = 0;
  virtual HRESULT get_StrikePrice(double* Value) = 0;

 protected:
  ~IMarketDataMessage() = default;
};

// MDQuoteRequestMessage Object: "Dispatch interface for MDQuoteRequestMessage Object".
struct IMDQuoteRequestMessage : IMDBaseMessage {
  static constexpr const IID& iid = IID_IMDQuoteRequestMessage;
  // The same two names as in IMarketDataMessage but at slots 2 and 3, where that interface has its
  // bid getters. Query for this interface before calling them.
  virtual HRESULT get_Symbol(BSTR* Value) = 0;
  virtual HRESULT get_SecurityID(BSTR* Value) = 0;

 protected:
  ~IMDQuoteRequestMessage() = default;
};

// NewsMessage Object: "Dispatch interface for NewsMessage Object".
struct INewsMessage : IMDBaseMessage {
  static constexpr const IID& iid = IID_INewsMessage;
  virtual HRESULT get_ID(int32_t* Value) = 0;
  virtual HRESULT put_ID(int32_t Value) = 0;
  virtual HRESULT get_Headline(BSTR* Value) = 0;
  virtual HRESULT put_Headline(BSTR Value) = 0;
  virtual HRESULT get_Text(BSTR* Value) = 0;
  virtual HRESULT put_Text(BSTR Value) = 0;
  // MsgCount and MsgNum have no setters, unlike the ID, headline and text above, so a client
  // composing news cannot number the parts through this interface.
  virtual HRESULT get_MsgCount(int32_t* Value) = 0;
  virtual HRESULT get_MsgNum(int32_t* Value) = 0;

 protected:
  ~INewsMessage() = default;
};

// SecurityDefinitionRequestMessage Object: "Dispatch interface for SecurityDefinitionRequestMessage Object".
struct ISecurityDefinitionRequestMessage : IMDBaseMessage {
  static constexpr const IID& iid = IID_ISecurityDefinitionRequestMessage;
  // Write-only and textual, and apart from the inherited read-only Market: a caller states the
  // market it asks about here and cannot read it back through this interface.
  virtual HRESULT put_RequestMarket(BSTR Value) = 0;

 protected:
  ~ISecurityDefinitionRequestMessage() = default;
};

// SecurityDefinitionMessage Object: "Dispatch interface for SecurityDefinitionMessage Object".
struct ISecurityDefinitionMessage : IMDBaseMessage {
  static constexpr const IID& iid = IID_ISecurityDefinitionMessage;
  // One message describes several securities, so the getters take an Index, and using the same
  // Index across them gathers the fields of one security. IMarketDataMessage has getters of the
  // same names without that argument, which makes the signatures incompatible.
  virtual HRESULT get_SecurityID(int32_t Index, BSTR* Value) = 0;
  // The one member declared here that takes no Index. Read it before looping, so that the calls to
  // the indexed getters stay within the number of entries and an empty message leads to no calls.
  virtual HRESULT get_SecurityIDCount(int32_t* Value) = 0;
  virtual HRESULT get_Symbol(int32_t Index, BSTR* Value) = 0;
  virtual HRESULT get_MaturityDate(int32_t Index, int32_t* Value) = 0;
  virtual HRESULT get_ReferencePrice(int32_t Index, double* Value) = 0;
  virtual HRESULT get_RiseLimitPrice(int32_t Index, double* Value) = 0;
  virtual HRESULT get_FallLimitPrice(int32_t Index, double* Value) = 0;
  virtual HRESULT get_StrikePrice(int32_t Index, double* Value) = 0;

 protected:
  ~ISecurityDefinitionMessage() = default;
};

}  // namespace TradeNote_tlb
