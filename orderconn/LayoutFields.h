#pragma once
// The fields of the order and confirm layouts that the connection writes and
// reads on every order, looked up by name once per layout (when it is
// loaded) rather than once per order. -1 where the layout has no such field.
#include "orderconn/records/TFieldSchema.h"

namespace UFC {

#define UFC_ORDER_FIELDS(X)                                                                          \
  X(FunctionCode, "FunctionCode") X(MessageTime, "MessageTime") X(BrokerID, "BrokerID")              \
  X(Account, "Account") X(AccountFlag, "AccountFlag") X(MaturityMonthYear, "MaturityMonthYear")      \
  X(Symbol, "Symbol") X(StrikePrice, "StrikePrice") X(Side, "Side") X(OrderType, "OrderType")        \
  X(OrderID, "OrderID") X(Qty, "Qty") X(ClearMemberID, "ClearMemberID")                              \
  X(OpenOffsetFlag, "OpenOffsetFlag") X(Price, "Price") X(TimeInForce, "TimeInForce")

#define UFC_CONFIRM_FIELDS(X)                                                                        \
  X(StatusCode, "StatusCode") X(Seq, "Seq") X(Symbol, "Symbol") X(MaturityMonthYear, "MaturityMonthYear") \
  X(ProcessTime, "ProcessTime") X(MessageTime, "MessageTime") X(BrokerID, "BrokerID")                \
  X(OrderID, "OrderID") X(Account, "Account") X(AccountFlag, "AccountFlag")                          \
  X(StrikePrice, "StrikePrice") X(Price, "Price") X(Qty, "Qty") X(BeforeQty, "BeforeQty")            \
  X(AfterQty, "AfterQty") X(StkSeqNo, "STK-SEQ-NO") X(ClearMemberID, "ClearMemberID")                \
  X(OrderType, "OrderType") X(Side, "Side") X(TimeInForce, "TimeInForce")                            \
  X(OpenOffsetFlag, "OpenOffsetFlag") X(BidPrice, "BidPrice") X(AskPrice, "AskPrice")                \
  X(BidQty, "BidQty") X(AskQty, "AskQty")

#define UFC_FIELD_MEMBER(member, name) int member = -1;

// What an order's record is rendered from.
struct TOrderFields {
  TOrderFields() = default;
  explicit TOrderFields(const TFieldSchema* schema);
  UFC_ORDER_FIELDS(UFC_FIELD_MEMBER)
};

// What an accepted confirm's report is filled from.
struct TConfirmFields {
  TConfirmFields() = default;
  explicit TConfirmFields(const TFieldSchema* schema);
  UFC_CONFIRM_FIELDS(UFC_FIELD_MEMBER)
};

#undef UFC_FIELD_MEMBER

}  // namespace UFC
