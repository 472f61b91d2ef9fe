/*
 * Supplies the answers an order message gives until a derived class overrides them. Only the
 * network ID is looked up in the stored fields.
 */
#include "messages/TBaseMessage.h"

TBaseMessage::~TBaseMessage() = default;

int32_t TBaseMessage::GetNID() const { return GetIntDefault("NID", 0); }
// A class that does not override these answers constants, whatever its tree holds.
int32_t TBaseMessage::GetOrderType() const { return 2; }
int32_t TBaseMessage::GetSide() const { return 1; }
int32_t TBaseMessage::GetTimeInForce() const { return 1; }
int32_t TBaseMessage::GetPositionEffect() const { return 0; }
// A string literal, so the returned pointer stays valid even after the message is gone.
const char* TBaseMessage::GetOrderID() const { return "00000"; }
const char* TBaseMessage::GetMaturityMonthYear() const { return "000000"; }
int32_t TBaseMessage::GetOrderQty() const { return 0; }
double TBaseMessage::GetPrice() const { return 0.0; }
double TBaseMessage::GetStrikePrice() const { return 0.0; }
