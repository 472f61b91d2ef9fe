/*
 * Describes the TradeNote automation interfaces, classes and enumerations as constant tables, so
 * that no separate type library file has to be read. Member tables feed the interface
 * descriptions, which kInterfaces and kCoClasses point to; these and kEnums are gathered in
 * kTradeNoteTypeLib, which the server object is built from. The message classes also take the
 * address of their own interface description as a template argument for IDispatch. Interfaces form
 * two separate trees, one under IBaseMessage and one under IMDBaseMessage, and a derived table
 * must avoid the dispids of its base.
 */
#include "messages/TradeNote/TradeNoteTypeLib.h"

#include "platform/com/DispatchInvoker.h"

// A read-write property's two members, get then put, under one dispid, name and help text.
#define TRADENOTE_DISP_PROPERTY(Iface, Name, dispid, help)                    \
  QX_DISP_MEMBER(Iface, get_##Name, dispid, #Name, INVOKE_PROPERTYGET, help), \
  QX_DISP_MEMBER(Iface, put_##Name, dispid, #Name, INVOKE_PROPERTYPUT, help)

namespace TradeNote_tlb {

using namespace platform;

namespace {

// The get and put of a property share a dispid and are told apart by the invoke kind. Dispids 1 to
// 8, 201 and 202 are taken here for the whole order family, so derived tables use 9, 10, 21 and
// up, or 301 and up. Instance has no put, and SetValue and GetValue are called as methods, not as
// properties.
const MemberDesc kIBaseMessageMembers[] = {
    QX_DISP_MEMBER(IBaseMessage, get_Instance, 1, "Instance", INVOKE_PROPERTYGET, "marks it as the object's instance for internal use"),
    TRADENOTE_DISP_PROPERTY(IBaseMessage, Account, 2, "The trading account"),
    TRADENOTE_DISP_PROPERTY(IBaseMessage, AE, 3, "The Account Executive"),
    TRADENOTE_DISP_PROPERTY(IBaseMessage, ClOrdID, 4, "Unique identifier for Order as assigned by the client-side."),
    TRADENOTE_DISP_PROPERTY(IBaseMessage, Symbol, 5, "Ticker symbol."),
    TRADENOTE_DISP_PROPERTY(IBaseMessage, Market, 6, "Market type of this symbol. "),
    TRADENOTE_DISP_PROPERTY(IBaseMessage, MessageType, 7, "Message type of this message."),
    TRADENOTE_DISP_PROPERTY(IBaseMessage, NID, 8, "The network ID."),
    QX_DISP_MEMBER(IBaseMessage, SetValue, 201, "SetValue", INVOKE_FUNC, nullptr),
    QX_DISP_MEMBER(IBaseMessage, GetValue, 202, "GetValue", INVOKE_FUNC, nullptr),
};
// PositionEffect has dispid 9, outside the run 21 to 29 but still free in IBaseMessage. Dispids
// belong to one interface only: 29 is StrikePrice here and OrderQty in IReplaceTradeNote, so a
// number looked up on one must not be used on the other. Data has a put and no get, as in
// TRADENOTE_TSE_ROUTING.
const MemberDesc kINewTradeNoteMembers[] = {
    TRADENOTE_DISP_PROPERTY(INewTradeNote, MaturityMonthYear, 21, "The Month and Year of the maturity."),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, OrderType, 22, "The order type."),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, Side, 23, "The side of order."),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, TimeInForce, 24, "Specifies how long the order remains in effect."),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, EventType, 25, "Code to represent the type of event"),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, OrderQty, 26, "The Order quantity.  "),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, Price, 27, "Price per unit of quantity."),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, StopPx, 28, "Price per unit of quantity."),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, StrikePrice, 29, "Strike Price for an Option."),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, PositionEffect, 9, "Indicates whether the resulting position after a  trade should be an opening position or closing position. "),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, TradingSessionID, 301, nullptr),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, TSETradeKind, 302, nullptr),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, TSEObjectBroker, 303, nullptr),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, TSEExchangeCode, 304, nullptr),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, TSEOrderType, 305, nullptr),
    QX_DISP_MEMBER(INewTradeNote, put_Data, 306, "Data", INVOKE_PROPERTYPUT, nullptr),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, TSEStockSeqNo, 307, nullptr),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, BrokerID, 308, nullptr),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, OrderID, 309, nullptr),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, AccountFlag, 310, nullptr),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, PriceBase, 311, nullptr),
    TRADENOTE_DISP_PROPERTY(INewTradeNote, ExchangeCode, 312, nullptr),
};
// OrderID and OrigClOrdID take 22 and 23, which moves the order terms up: OrderType is 24 here
// against 22 in INewTradeNote. In the 300s, TradingSessionID is 305 instead of 301, and
// TSETradeKind is 301 instead of 302. Clients may have these numbers compiled in, so lining them
// up with the other table would break them.
const MemberDesc kIReplaceTradeNoteMembers[] = {
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, MaturityMonthYear, 21, "The Month and Year of the maturity."),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, OrderID, 22, "The unique identifier for Order as assigned by broker."),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, OrigClOrdID, 23, "The ClOrdID of the previous order."),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, OrderType, 24, "The order type."),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, Side, 25, "The side of order."),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, TimeInForce, 26, "Specifies how long the order remains in effect."),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, EventType, 27, "Code to represent the type of event"),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, PositionEffect, 28, "Indicates whether the resulting position after a  trade should be an opening position or closing position. "),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, OrderQty, 29, "The Order quantity.  "),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, Price, 30, "The price per unit of quantity."),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, StopPx, 31, "Price per unit of quantity."),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, StrikePrice, 32, "Strike Price for an Option."),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, TSETradeKind, 301, nullptr),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, TSEObjectBroker, 302, nullptr),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, TSEExchangeCode, 303, nullptr),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, TSEOrderType, 304, nullptr),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, TradingSessionID, 305, nullptr),
    QX_DISP_MEMBER(IReplaceTradeNote, put_Data, 306, "Data", INVOKE_PROPERTYPUT, nullptr),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, TSEStockSeqNo, 307, nullptr),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, BrokerID, 308, nullptr),
    TRADENOTE_DISP_PROPERTY(IReplaceTradeNote, ExchangeCode, 309, nullptr),
};
// Dispids 21 to 27 agree with IReplaceTradeNote, but 28 is StrikePrice here and PositionEffect
// there. Price and CancelNID use 9 and 10, which IBaseMessage leaves free. There is no OrderQty,
// StopPx or PositionEffect, so asking for one of those names on a cancel note finds nothing in
// this table.
const MemberDesc kICancelTradeNoteMembers[] = {
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, MaturityMonthYear, 21, "Get the Month and Year of the maturity."),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, OrderID, 22, "Unique identifier for Order as assigned by broker."),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, OrigClOrdID, 23, "The ClOrdID of the previous order."),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, OrderType, 24, "The order type."),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, Side, 25, "The side of order."),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, TimeInForce, 26, "Specifies how long the order remains in effect."),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, EventType, 27, "Code to represent the type of event"),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, StrikePrice, 28, "Strike Price for an Option."),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, Price, 9, nullptr),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, CancelNID, 10, nullptr),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, TSETradeKind, 301, nullptr),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, TSEObjectBroker, 302, nullptr),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, TSEExchangeCode, 303, nullptr),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, TSEOrderType, 304, nullptr),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, TradingSessionID, 305, nullptr),
    QX_DISP_MEMBER(ICancelTradeNote, put_Data, 306, "Data", INVOKE_PROPERTYPUT, nullptr),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, TSEStockSeqNo, 307, nullptr),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, BrokerID, 308, nullptr),
    TRADENOTE_DISP_PROPERTY(ICancelTradeNote, ExchangeCode, 309, nullptr),
};
// These rows must match the bodies in TQuoteMessageImpl: six read-write properties and a
// write-only Data, thirteen members in all. QuoteID is 302 here but 21 in IQuoteCancelMessage, so
// the same name needs its own lookup on each interface.
const MemberDesc kIQuoteMessageMembers[] = {
    TRADENOTE_DISP_PROPERTY(IQuoteMessage, TimeInForce, 21, "Specifies how long the order remains in effect."),
    TRADENOTE_DISP_PROPERTY(IQuoteMessage, BidQty, 22, "Quantity of bid"),
    TRADENOTE_DISP_PROPERTY(IQuoteMessage, AskQty, 23, "Quantity of offer"),
    TRADENOTE_DISP_PROPERTY(IQuoteMessage, BidPrice, 24, "Bid price."),
    TRADENOTE_DISP_PROPERTY(IQuoteMessage, AskPrice, 25, "Offer price."),
    QX_DISP_MEMBER(IQuoteMessage, put_Data, 301, "Data", INVOKE_PROPERTYPUT, nullptr),
    TRADENOTE_DISP_PROPERTY(IQuoteMessage, QuoteID, 302, nullptr),
};
// BidPrice and AskPrice are 22 and 23 here, while in IQuoteMessage those numbers mean BidQty and
// AskQty. Using a quote's dispids on a cancel would therefore reach the wrong property without an
// error from the lookup.
const MemberDesc kIQuoteCancelMessageMembers[] = {
    TRADENOTE_DISP_PROPERTY(IQuoteCancelMessage, QuoteID, 21, "Unique identifier for quote"),
    TRADENOTE_DISP_PROPERTY(IQuoteCancelMessage, BidPrice, 22, nullptr),
    TRADENOTE_DISP_PROPERTY(IQuoteCancelMessage, AskPrice, 23, nullptr),
    QX_DISP_MEMBER(IQuoteCancelMessage, put_Data, 301, "Data", INVOKE_PROPERTYPUT, nullptr),
};
// Dispids 21 to 42 can be read and written; 43 to 53, which include the two legs, can only be
// read. The 300s mix both kinds: 302 to 304 and 310 have a get alone, the others a pair. Data is
// read-only here, the reverse of the trade notes, where it is write-only.
const MemberDesc kIExecutionReportMessageMembers[] = {
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, MaturityMonthYear, 21, "The Month and Year of the maturity."),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, OrderID, 22, "The unique identifier for Order as assigned by broker."),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, OrigClOrdID, 23, "The ClOrdID of the previous order."),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, ExecID, 24, "Unique identifier of execution message as assigned by broker."),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, Text, 25, "Free format text string"),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, OrderType, 26, "The order type."),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, Side, 27, "Side of order."),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, TimeInForce, 28, "Specifies how long the order remains in effect."),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, EventType, 29, "Code to represent the type of event"),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, ExecTransType, 30, "Identifies transaction type"),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, ExecType, 31, "Describes the specific Execution Report."),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, OrderStatus, 32, "Identifies current status of order."),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, ExecRestatementReason, 33, "Used when communicating an unsolicited cancel. "),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, OrdRejReason, 34, "Code to identify reason for order rejection."),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, CxlRejResponseTo, 35, nullptr),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, OrderQty, 36, "The Order quantity.  "),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, CumQty, 37, "Total number of shares filled"),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, LeavesQty, 38, "Amount of shares open for further execution. "),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, Price, 39, "Price per unit of quantity."),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, LastPx, 40, "Price of this (last) fill."),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, StopPx, 41, "Price per unit of quantity."),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, StrikePrice, 42, "Strike Price for an Option."),
    QX_DISP_MEMBER(IExecutionReportMessage, get_ConnectionID, 43, "ConnectionID", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(IExecutionReportMessage, get_src, 44, "src", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(IExecutionReportMessage, get_LegSymbol1, 45, "LegSymbol1", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(IExecutionReportMessage, get_LegSide1, 46, "LegSide1", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(IExecutionReportMessage, get_LegQty1, 47, "LegQty1", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(IExecutionReportMessage, get_LegPrice1, 48, "LegPrice1", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(IExecutionReportMessage, get_LegSymbol2, 49, "LegSymbol2", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(IExecutionReportMessage, get_LegSide2, 50, "LegSide2", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(IExecutionReportMessage, get_LegQty2, 51, "LegQty2", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(IExecutionReportMessage, get_LegPrice2, 52, "LegPrice2", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(IExecutionReportMessage, get_TransactTime, 53, "TransactTime", INVOKE_PROPERTYGET, nullptr),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, TradingSessionID, 301, nullptr),
    QX_DISP_MEMBER(IExecutionReportMessage, get_Data, 302, "Data", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(IExecutionReportMessage, get_BrokerID, 303, "BrokerID", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(IExecutionReportMessage, get_LINBRN, 304, "LINBRN", INVOKE_PROPERTYGET, nullptr),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, PositionEffect, 305, nullptr),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, BeforeQty, 306, nullptr),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, LastQty, 307, nullptr),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, PriceBase, 308, nullptr),
    TRADENOTE_DISP_PROPERTY(IExecutionReportMessage, ExchangeCode, 309, nullptr),
    QX_DISP_MEMBER(IExecutionReportMessage, get_ReportSeq, 310, "ReportSeq", INVOKE_PROPERTYGET, nullptr),
};
// All twelve properties have both a get and a put, even Data, which the trade notes only let
// clients write. The whole table lies in the 300s, and its numbers are its own: TSEOrderType is
// 309 here and 304 in IReplaceTradeNote.
const MemberDesc kIOrderStatusRequestMessageMembers[] = {
    TRADENOTE_DISP_PROPERTY(IOrderStatusRequestMessage, OrderID, 301, nullptr),
    TRADENOTE_DISP_PROPERTY(IOrderStatusRequestMessage, Price, 302, nullptr),
    TRADENOTE_DISP_PROPERTY(IOrderStatusRequestMessage, Side, 303, nullptr),
    TRADENOTE_DISP_PROPERTY(IOrderStatusRequestMessage, Data, 304, nullptr),
    TRADENOTE_DISP_PROPERTY(IOrderStatusRequestMessage, TradingSessionID, 305, nullptr),
    TRADENOTE_DISP_PROPERTY(IOrderStatusRequestMessage, TSEExchangeCode, 306, nullptr),
    TRADENOTE_DISP_PROPERTY(IOrderStatusRequestMessage, TSEKeep, 307, nullptr),
    TRADENOTE_DISP_PROPERTY(IOrderStatusRequestMessage, TSEObjectBroker, 308, nullptr),
    TRADENOTE_DISP_PROPERTY(IOrderStatusRequestMessage, TSEOrderType, 309, nullptr),
    TRADENOTE_DISP_PROPERTY(IOrderStatusRequestMessage, TSEStockSeqNo, 310, nullptr),
    TRADENOTE_DISP_PROPERTY(IOrderStatusRequestMessage, TSETradeKind, 311, nullptr),
    TRADENOTE_DISP_PROPERTY(IOrderStatusRequestMessage, BrokerID, 312, nullptr),
};
// Here 201 and 202 are Instance and Market, while in IBaseMessage they are SetValue and GetValue.
// The two never meet in one object's interface, because neither tree derives from the other.
// Tables derived from this one begin at 301.
const MemberDesc kIMDBaseMessageMembers[] = {
    QX_DISP_MEMBER(IMDBaseMessage, get_Instance, 201, "Instance", INVOKE_PROPERTYGET, "marks it as the object's instance for internal use"),
    QX_DISP_MEMBER(IMDBaseMessage, get_Market, 202, "Market", INVOKE_PROPERTYGET, "Market type of this commodity."),
};
// Every row is a get, so automation clients can read a price update but not alter it. Symbol and
// SecurityID are 314 and 316 here and have other numbers in the other market-data interfaces.
const MemberDesc kIMarketDataMessageMembers[] = {
    QX_DISP_MEMBER(IMarketDataMessage, get_BidPrice, 301, "BidPrice", INVOKE_PROPERTYGET, "Bid price of this commodity."),
    QX_DISP_MEMBER(IMarketDataMessage, get_BidSize, 302, "BidSize", INVOKE_PROPERTYGET, "Bid Size of this commodity"),
    QX_DISP_MEMBER(IMarketDataMessage, get_OfferPrice, 303, "OfferPrice", INVOKE_PROPERTYGET, "offer price of this commodity."),
    QX_DISP_MEMBER(IMarketDataMessage, get_OfferSize, 304, "OfferSize", INVOKE_PROPERTYGET, "Offer size of this commodtiy"),
    QX_DISP_MEMBER(IMarketDataMessage, get_TradePrice, 305, "TradePrice", INVOKE_PROPERTYGET, "Trade price of this commodity."),
    QX_DISP_MEMBER(IMarketDataMessage, get_TradeSize, 306, "TradeSize", INVOKE_PROPERTYGET, "trade size of this commodity"),
    QX_DISP_MEMBER(IMarketDataMessage, get_OpeningPrice, 307, "OpeningPrice", INVOKE_PROPERTYGET, "Opening price of this morning."),
    QX_DISP_MEMBER(IMarketDataMessage, get_ClosingPrice, 308, "ClosingPrice", INVOKE_PROPERTYGET, "Closing price of yesterday."),
    QX_DISP_MEMBER(IMarketDataMessage, get_SettlementPrice, 309, "SettlementPrice", INVOKE_PROPERTYGET, "Today's settlement price."),
    QX_DISP_MEMBER(IMarketDataMessage, get_TradingSessionHighPrice, 310, "TradingSessionHighPrice", INVOKE_PROPERTYGET, "The highest tarde price of this trading session."),
    QX_DISP_MEMBER(IMarketDataMessage, get_TradingSessionLowPrice, 311, "TradingSessionLowPrice", INVOKE_PROPERTYGET, "The Lowest trade price of this trading session."),
    QX_DISP_MEMBER(IMarketDataMessage, get_TradeVolume, 312, "TradeVolume", INVOKE_PROPERTYGET, "Total trade volume."),
    QX_DISP_MEMBER(IMarketDataMessage, get_OpenInterest, 313, "OpenInterest", INVOKE_PROPERTYGET, "Today's open interest."),
    QX_DISP_MEMBER(IMarketDataMessage, get_Symbol, 314, "Symbol", INVOKE_PROPERTYGET, "Symbol of this commodity."),
    QX_DISP_MEMBER(IMarketDataMessage, get_Depth, 315, "Depth", INVOKE_PROPERTYGET, "Depth of market for Book Snapshot."),
    QX_DISP_MEMBER(IMarketDataMessage, get_SecurityID, 316, "SecurityID", INVOKE_PROPERTYGET, "Security ID of this commodity."),
    QX_DISP_MEMBER(IMarketDataMessage, get_MaturityDate, 317, "MaturityDate", INVOKE_PROPERTYGET, "Maturity date of this commodity."),
    QX_DISP_MEMBER(IMarketDataMessage, get_ReferencePrice, 318, "ReferencePrice", INVOKE_PROPERTYGET, "Today's reference price of this commodtiy "),
    QX_DISP_MEMBER(IMarketDataMessage, get_RiseLimitPrice, 319, "RiseLimitPrice", INVOKE_PROPERTYGET, "Today's limit up."),
    QX_DISP_MEMBER(IMarketDataMessage, get_FallLimitPrice, 320, "FallLimitPrice", INVOKE_PROPERTYGET, "Today's limit down."),
    QX_DISP_MEMBER(IMarketDataMessage, get_StrikePrice, 321, "StrikePrice", INVOKE_PROPERTYGET, "Strike price of this commodity."),
};
// Symbol is declared here and not inherited, since IMDBaseMessage offers only Instance and Market.
// In the order family it is a base property with dispid 5.
const MemberDesc kIMDQuoteRequestMessageMembers[] = {
    QX_DISP_MEMBER(IMDQuoteRequestMessage, get_Symbol, 301, "Symbol", INVOKE_PROPERTYGET, "Symbol of this commodity."),
    QX_DISP_MEMBER(IMDQuoteRequestMessage, get_SecurityID, 302, "SecurityID", INVOKE_PROPERTYGET, "Security ID of this commodity."),
};
// ID is listed first although its dispid is 303, after Headline's 301 and Text's 302: the number
// is written in the row and does not follow from its position. MsgCount and MsgNum can only be
// read.
const MemberDesc kINewsMessageMembers[] = {
    TRADENOTE_DISP_PROPERTY(INewsMessage, ID, 303, nullptr),
    TRADENOTE_DISP_PROPERTY(INewsMessage, Headline, 301, nullptr),
    TRADENOTE_DISP_PROPERTY(INewsMessage, Text, 302, nullptr),
    QX_DISP_MEMBER(INewsMessage, get_MsgCount, 304, "MsgCount", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(INewsMessage, get_MsgNum, 305, "MsgNum", INVOKE_PROPERTYGET, nullptr),
};
// The one member has a put and no get, matching TRADENOTE_PUT_STRING in
// TSecurityDefinitionRequestMessageImpl, so a client cannot read back the market it asked for.
const MemberDesc kISecurityDefinitionRequestMessageMembers[] = {
    QX_DISP_MEMBER(ISecurityDefinitionRequestMessage, put_RequestMarket, 301, "RequestMarket", INVOKE_PROPERTYPUT, "Set the unique ID of the market whose securities are requested (for example TW.Dunmar.OPT), then send this message to the market-data server, which answers with a security-definition message when the market exists."),
};
// Apart from SecurityIDCount, these gets take an Index before the result, as the
// TRADENOTE_GET_..._AT bodies in TSecurityDefinitionMessageImpl show. A late-bound call has to
// pass that argument, unlike for the properties of the same name in IMarketDataMessage's own
// table, which has no count beside them.
const MemberDesc kISecurityDefinitionMessageMembers[] = {
    QX_DISP_MEMBER(ISecurityDefinitionMessage, get_SecurityID, 301, "SecurityID", INVOKE_PROPERTYGET, "The Security ID of the commodity."),
    QX_DISP_MEMBER(ISecurityDefinitionMessage, get_SecurityIDCount, 302, "SecurityIDCount", INVOKE_PROPERTYGET, "How many commodities in this message."),
    QX_DISP_MEMBER(ISecurityDefinitionMessage, get_Symbol, 303, "Symbol", INVOKE_PROPERTYGET, "The symbol of the commodity."),
    QX_DISP_MEMBER(ISecurityDefinitionMessage, get_MaturityDate, 304, "MaturityDate", INVOKE_PROPERTYGET, "The maturity date of the commodity."),
    QX_DISP_MEMBER(ISecurityDefinitionMessage, get_ReferencePrice, 305, "ReferencePrice", INVOKE_PROPERTYGET, "the reference price of the commodity."),
    QX_DISP_MEMBER(ISecurityDefinitionMessage, get_RiseLimitPrice, 306, "RiseLimitPrice", INVOKE_PROPERTYGET, "The limit up price of the commodity."),
    QX_DISP_MEMBER(ISecurityDefinitionMessage, get_FallLimitPrice, 307, "FallLimitPrice", INVOKE_PROPERTYGET, "The limit down price of the commodity."),
    QX_DISP_MEMBER(ISecurityDefinitionMessage, get_StrikePrice, 308, "StrikePrice", INVOKE_PROPERTYGET, "The strike price of the commodity."),
};
}  // namespace

// The null base marks the root of the order family. This object stands outside the unnamed
// namespace because TBaseMessageImpl uses its address as a template argument in another source
// file, which needs external linkage.
const InterfaceDesc kIBaseMessageDesc{"IBaseMessage", IID_IBaseMessage, nullptr, "Dispatch interface for BaseMessage Object", kIBaseMessageMembers};
// Common names such as Account and Symbol are not in this interface's own table; the base pointer
// is what links it to them. Without it the description would lose the seventeen members of
// IBaseMessage.
const InterfaceDesc kINewTradeNoteDesc{"INewTradeNote", IID_INewTradeNote, &kIBaseMessageDesc, "Dispatch interface for NewTradeNote Object", kINewTradeNoteMembers};
// Name, IID and member table are separate arguments, and all tables have the same element type. A
// row that paired this IID with another interface's table would still compile, so check the three
// together after copying a row.
const InterfaceDesc kIReplaceTradeNoteDesc{"IReplaceTradeNote", IID_IReplaceTradeNote, &kIBaseMessageDesc, "Dispatch interface for ReplaceTradeNote Object", kIReplaceTradeNoteMembers};
// A cancel note has two NID properties through this link: NID with dispid 8 from the base, and
// CancelNID with dispid 10 from its own table.
const InterfaceDesc kICancelTradeNoteDesc{"ICancelTradeNote", IID_ICancelTradeNote, &kIBaseMessageDesc, "Dispatch interface for CancelTradeNote Object", kICancelTradeNoteMembers};
// TQuoteMessageImpl names this description as its Desc argument. With the base, a quote offers
// thirty members: thirteen of its own and seventeen inherited.
const InterfaceDesc kIQuoteMessageDesc{"IQuoteMessage", IID_IQuoteMessage, &kIBaseMessageDesc, "Dispatch interface for QuoteMessage Object", kIQuoteMessageMembers};
// Derives straight from IBaseMessage and not from IQuoteMessage, although both have QuoteID,
// BidPrice, AskPrice and Data. Changing a row in the quote table therefore has no effect here.
const InterfaceDesc kIQuoteCancelMessageDesc{"IQuoteCancelMessage", IID_IQuoteCancelMessage, &kIBaseMessageDesc, "Dispatch interface for QuoteCancelMessage Object", kIQuoteCancelMessageMembers};
// The empty braces are deliberate: a quote request adds no members, and TQuoteRequestMessageImpl
// has an empty body to match. It still needs its own IID and description, because its class is
// created and listed separately.
const InterfaceDesc kIQuoteRequestMessageDesc{"IQuoteRequestMessage", IID_IQuoteRequestMessage, &kIBaseMessageDesc, "Dispatch interface for QuoteRequestMessage Object", {}};
// The largest table of the order family, with 71 members of its own. Account, ClOrdID and Symbol
// are not among them, as they come from the base.
const InterfaceDesc kIExecutionReportMessageDesc{"IExecutionReportMessage", IID_IExecutionReportMessage, &kIBaseMessageDesc, "Dispatch interface for ExecutionReportMessage Object", kIExecutionReportMessageMembers};
// Side and Price are declared in this interface's own table, since IBaseMessage holds only what
// all order messages share.
const InterfaceDesc kIOrderStatusRequestMessageDesc{"IOrderStatusRequestMessage", IID_IOrderStatusRequestMessage, &kIBaseMessageDesc, "Dispatch interface for OrderStatusRequestMessage Object", kIOrderStatusRequestMessageMembers};
// The second root, also with a null base. Nothing from IBaseMessage is reachable here, so
// market-data objects have no SetValue or GetValue for arbitrary tags.
const InterfaceDesc kIMDBaseMessageDesc{"IMDBaseMessage", IID_IMDBaseMessage, nullptr, "Dispatch interface for MDBaseMessage Object", kIMDBaseMessageMembers};
// Market, dispid 202, is reached through the base; the prices, sizes and Symbol are this
// interface's own.
const InterfaceDesc kIMarketDataMessageDesc{"IMarketDataMessage", IID_IMarketDataMessage, &kIMDBaseMessageDesc, "Dispatch interface for MarketDataMessage Object", kIMarketDataMessageMembers};
// With the inherited Instance and Market this makes four properties, none of which has a put.
const InterfaceDesc kIMDQuoteRequestMessageDesc{"IMDQuoteRequestMessage", IID_IMDQuoteRequestMessage, &kIMDBaseMessageDesc, "Dispatch interface for MDQuoteRequestMessage Object", kIMDQuoteRequestMessageMembers};
// ID, Headline and Text can be written here, while Market, which comes from the base, stays
// read-only.
const InterfaceDesc kINewsMessageDesc{"INewsMessage", IID_INewsMessage, &kIMDBaseMessageDesc, "Dispatch interface for NewsMessage Object", kINewsMessageMembers};
// Two different market properties meet in this interface: the inherited Market, 202, which can
// only be read, and RequestMarket, 301, which can only be written.
const InterfaceDesc kISecurityDefinitionRequestMessageDesc{"ISecurityDefinitionRequestMessage", IID_ISecurityDefinitionRequestMessage, &kIMDBaseMessageDesc, "Dispatch interface for SecurityDefinitionRequestMessage Object", kISecurityDefinitionRequestMessageMembers};
// For market-data classes the IID has a second use: TMDMessageImpl::Report puts it in the error
// information, so a wrong one would also blame failures on another interface.
const InterfaceDesc kISecurityDefinitionMessageDesc{"ISecurityDefinitionMessage", IID_ISecurityDefinitionMessage, &kIMDBaseMessageDesc, "Dispatch interface for SecurityDefinitionMessage Object", kISecurityDefinitionMessageMembers};

namespace {

// Holds pointers and not copies, so the type library and the message classes' IDispatch work from
// the same descriptions. An interface that is defined above but not added here is missing from the
// library's list, although its class still compiles. Each base stands before the interfaces
// derived from it.
const InterfaceDesc* const kInterfaces[] = {
    &kIBaseMessageDesc,
    &kINewTradeNoteDesc,
    &kIReplaceTradeNoteDesc,
    &kICancelTradeNoteDesc,
    &kIQuoteMessageDesc,
    &kIQuoteCancelMessageDesc,
    &kIQuoteRequestMessageDesc,
    &kIExecutionReportMessageDesc,
    &kIOrderStatusRequestMessageDesc,
    &kIMDBaseMessageDesc,
    &kIMarketDataMessageDesc,
    &kIMDQuoteRequestMessageDesc,
    &kINewsMessageDesc,
    &kISecurityDefinitionRequestMessageDesc,
    &kISecurityDefinitionMessageDesc,
};
// Joins each creatable class to its single interface. The CLSID must be the same as in kClasses
// and in the class's Clsid template argument; otherwise the library would describe one class and
// the server would create another. The first field is also the part of the ProgID after
// "TradeNote.".
const CoClassDesc kCoClasses[] = {
    {"BaseMessage", CLSID_BaseMessage, "BaseMessage Object", &kIBaseMessageDesc},
    {"NewTradeNote", CLSID_NewTradeNote, "NewTradeNote Object", &kINewTradeNoteDesc},
    {"ReplaceTradeNote", CLSID_ReplaceTradeNote, "ReplaceTradeNote Object", &kIReplaceTradeNoteDesc},
    {"CancelTradeNote", CLSID_CancelTradeNote, "CancelTradeNote Object", &kICancelTradeNoteDesc},
    {"QuoteMessage", CLSID_QuoteMessage, "QuoteMessage Object", &kIQuoteMessageDesc},
    {"QuoteCancelMessage", CLSID_QuoteCancelMessage, "QuoteCancelMessage Object", &kIQuoteCancelMessageDesc},
    {"QuoteRequestMessage", CLSID_QuoteRequestMessage, "QuoteRequestMessage Object", &kIQuoteRequestMessageDesc},
    {"ExecutionReportMessage", CLSID_ExecutionReportMessage, "ExecutionReportMessage Object", &kIExecutionReportMessageDesc},
    {"OrderStatusRequestMessage", CLSID_OrderStatusRequestMessage, "OrderStatusRequestMessage Object", &kIOrderStatusRequestMessageDesc},
    {"MDBaseMessage", CLSID_MDBaseMessage, "MDBaseMessage Object", &kIMDBaseMessageDesc},
    {"MarketDataMessage", CLSID_MarketDataMessage, "MarketDataMessage Object", &kIMarketDataMessageDesc},
    {"MDQuoteRequestMessage", CLSID_MDQuoteRequestMessage, "MDQuoteRequestMessage Object", &kIMDQuoteRequestMessageDesc},
    {"NewsMessage", CLSID_NewsMessage, "NewsMessage Object", &kINewsMessageDesc},
    {"SecurityDefinitionRequestMessage", CLSID_SecurityDefinitionRequestMessage, "SecurityDefinitionRequestMessage Object", &kISecurityDefinitionRequestMessageDesc},
    {"SecurityDefinitionMessage", CLSID_SecurityDefinitionMessage, "SecurityDefinitionMessage Object", &kISecurityDefinitionMessageDesc},
};
// Zero is a real market, mFutures; there is no "none" value. A Market of 0 therefore cannot be
// told apart from a deliberate choice of futures.
const EnumMemberDesc kMarketEnumMembers[] = {{"mFutures", 0}, {"mOptions", 1}, {"mTSE", 2}, {"mOTC", 3}, {"mPATSFutures", 4}, {"mPATSOptions", 5}};
// Has no value for an order status request or for the market-data messages, so this number alone
// cannot identify each class in the library.
const EnumMemberDesc kMessageTypeEnumMembers[] = {{"mtNone", 0}, {"mtNew", 1}, {"mtCancel", 2}, {"mtReplace", 3}, {"mtQuote", 4}, {"mtQuoteCancel", 5}, {"mtQuoteRequest", 6}, {"mtExecutionReport", 7}};
// Zero means that no type is given, so a market order has to be stated as 1. StopPx and Price are
// separate properties beside this value.
const EnumMemberDesc kOrderTypeEnumMembers[] = {{"otNone", 0}, {"otMarket", 1}, {"otLimit", 2}, {"otStop", 3}, {"otStopLimit", 4}};
// Buy and sell start at 1, which leaves 0 to say that no side is given.
const EnumMemberDesc kSideEnumMembers[] = {{"sNone", 0}, {"sBuy", 1}, {"sSell", 2}};
// The values jump from 3 to 8, so they cannot serve as an index into a list of five. The put in
// TQuoteMessageImpl casts to int32_t without checking the range itself, so 5 is passed on to the
// message just like 3.
const EnumMemberDesc kTimeInForceEnumMembers[] = {{"tifNone", 0}, {"tifROD", 1}, {"tifIOC", 2}, {"tifFOK", 3}, {"tifDMXQ", 8}};
// The help text speaks of a type of event, but the named values are a call and a put: 1 is evtCall
// and 2 is evtPut.
const EnumMemberDesc kEventTypeEnumMembers[] = {{"evtNone", 0}, {"evtCall", 1}, {"evtPut", 2}};
// Not the same numbering as ExecTypeEnum in spite of the similar names: 2 is ettCancel here and
// etNew there.
const EnumMemberDesc kExecTransTypeEnumMembers[] = {{"ettNone", 0}, {"ettNew", 1}, {"ettCancel", 2}, {"ettCorrect", 3}, {"ettStatus", 4}};
// Agrees with OrderStatusEnum from 0 to 11 and then parts from it. Here 12 is etOrderStatus and 13
// is etQuoteRequestAccept.
const EnumMemberDesc kExecTypeEnumMembers[] = {{"etNone", 0}, {"etPendingNew", 1}, {"etNew", 2}, {"etPendingReplace", 3}, {"etReplaced", 4}, {"etPendingCancel", 5}, {"etCanceled", 6}, {"etPartiallyFilled", 7}, {"etFilled", 8}, {"etQuoteAccept", 9}, {"etExpired", 10}, {"etRejected", 11}, {"etOrderStatus", 12}, {"etQuoteRequestAccept", 13}};
// 12 is osQuoteRequestAccept, while ExecTypeEnum gives that meaning to 13. Casting one enumeration
// to the other works up to 11, for example 8 is filled in both, and goes wrong for quote request
// answers.
const EnumMemberDesc kOrderStatusEnumMembers[] = {{"osNone", 0}, {"osPendingNew", 1}, {"osNew", 2}, {"osPendingReplace", 3}, {"osReplaced", 4}, {"osPendingCancel", 5}, {"osCanceled", 6}, {"osPartiallyFilled", 7}, {"osFilled", 8}, {"osQuoteAccept", 9}, {"osExpired", 10}, {"osRejected", 11}, {"osQuoteRequestAccept", 12}};
// Replace is 2 and cancel is 3, the opposite of MessageTypeEnum, where mtCancel is 2 and mtReplace
// is 3. Convert by name: a plain cast would report a rejected cancel as a rejected replace.
const EnumMemberDesc kCxlRejResponseToEnumMembers[] = {{"crrNone", 0}, {"crrNew", 1}, {"crrReplace", 2}, {"crrCancel", 3}, {"crrQuote", 4}, {"crrQuoteCancel", 5}};
// Only the zero value has a name. Type browsers will therefore show nothing but errNone for this
// type.
const EnumMemberDesc kExecRestatementReasonEnumMembers[] = {{"errNone", 0}};
// The catch-all orrOther is the last value, 17, so a reason added later has to take 18 or more.
// Putting it before orrOther would change a number that clients may have compiled in.
const EnumMemberDesc kOrdRejReasonEnumMembers[] = {{"orrNone", 0}, {"orrBrokerExchangeOption", 1}, {"orrUnknownSymbol", 2}, {"orrExchangeClosed", 3}, {"orrOrderExceedsLimit", 4}, {"orrTooLateToEnter", 5}, {"orrUnknownOrder", 6}, {"orrDuplicateOrder", 7}, {"orrDuplicateVerballyCommunicatedOrder", 8}, {"orrStaleOrder", 9}, {"orrTradeAlongRequired", 10}, {"orrInvalidInvestorID", 11}, {"orrUnsupportedOrderCharacteristic", 12}, {"orrSurveillenceOption", 13}, {"orrIncorrectQuantity", 14}, {"orrIncorrectAllocatedQuantity", 15}, {"orrUnknownAccount", 16}, {"orrOther", 17}};
// Zero is peOpen, not "none". A position effect of 0 reads as an opening position, and leaving the
// choice open is a separate value, peAuto, 4.
const EnumMemberDesc kPositionEffectEnumMembers[] = {{"peOpen", 0}, {"peClose", 1}, {"peRolled", 2}, {"peDayTradeOpen", 3}, {"peAuto", 4}};
// Zero is the normal session, so a value of 0 already names a real session and the special ones
// start at 1.
const EnumMemberDesc kTradingSessionIDEnumMembers[] = {{"tsNormal", 0}, {"tsOddLot", 1}, {"tsOffHour", 2}, {"tsAuction", 3}, {"tsLend", 4}, {"tsTender", 5}, {"tsTenderEx", 6}};
// The values are positions in the list, not the bases themselves: pbBase32 is 2 and pbBase128 is
// 4. Code that needs the number 32 must map it from the member.
const EnumMemberDesc kPriceBaseEnumMembers[] = {{"pbNone", 0}, {"pbBase4", 1}, {"pbBase32", 2}, {"pbBase64", 3}, {"pbBase128", 4}};
// Gathers the tables above, so it has to follow them. The third field of PriceBaseEnum is 0 where
// the other fourteen rows have 1; keep that in mind when copying a row. An enumeration used by a
// property belongs here too, or clients would not find its named values in the library.
const EnumDesc kEnums[] = {
    {"MarketEnum", GUID_MarketEnum, 1, 0, nullptr, kMarketEnumMembers},
    {"MessageTypeEnum", GUID_MessageTypeEnum, 1, 0, nullptr, kMessageTypeEnumMembers},
    {"OrderTypeEnum", GUID_OrderTypeEnum, 1, 0, nullptr, kOrderTypeEnumMembers},
    {"SideEnum", GUID_SideEnum, 1, 0, nullptr, kSideEnumMembers},
    {"TimeInForceEnum", GUID_TimeInForceEnum, 1, 0, nullptr, kTimeInForceEnumMembers},
    {"EventTypeEnum", GUID_EventTypeEnum, 1, 0, nullptr, kEventTypeEnumMembers},
    {"ExecTransTypeEnum", GUID_ExecTransTypeEnum, 1, 0, nullptr, kExecTransTypeEnumMembers},
    {"ExecTypeEnum", GUID_ExecTypeEnum, 1, 0, nullptr, kExecTypeEnumMembers},
    {"OrderStatusEnum", GUID_OrderStatusEnum, 1, 0, nullptr, kOrderStatusEnumMembers},
    {"CxlRejResponseToEnum", GUID_CxlRejResponseToEnum, 1, 0, nullptr, kCxlRejResponseToEnumMembers},
    {"ExecRestatementReasonEnum", GUID_ExecRestatementReasonEnum, 1, 0, nullptr, kExecRestatementReasonEnumMembers},
    {"OrdRejReasonEnum", GUID_OrdRejReasonEnum, 1, 0, nullptr, kOrdRejReasonEnumMembers},
    {"PositionEffectEnum", GUID_PositionEffectEnum, 1, 0, nullptr, kPositionEffectEnumMembers},
    {"TradingSessionIDEnum", GUID_TradingSessionIDEnum, 1, 0, nullptr, kTradingSessionIDEnumMembers},
    {"PriceBaseEnum", GUID_PriceBaseEnum, 0, 0, nullptr, kPriceBaseEnumMembers},
};
}  // namespace

// The single object that the rest of the server needs: gServer and gTypeLib in TradeNote.cpp are
// both built from it. C++ sets no order for run-time initialization between source files, so the
// tables should stay plain constants; an entry computed at startup might be read before it is
// ready. Like the interface descriptions it stands outside the unnamed namespace, so that the
// other source file can link to it.
const TypeLibDesc kTradeNoteTypeLib{"TradeNote", "TradeNote Library", LIBID_TradeNote, 1, 0, 1033, SYS_WIN32,
                                     kCoClasses, kInterfaces, kEnums};

}  // namespace TradeNote_tlb
