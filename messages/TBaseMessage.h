#pragma once
// The order family's base: the fields every order message carries and the
// virtual operations through which the order connection reads any order
// without knowing its class. The slot order of the virtual operations is part
// of the contract shared by TradeNote and Kestrin: keep it.
#include "messages/TMdMessage.h"

class TBaseMessage : public TMdMessage {
 public:
  TBaseMessage() = default;
  virtual ~TBaseMessage();                        // slot 0

  virtual int32_t GetNID() const;                 // slot 1: "NID", 0
  virtual int32_t GetOrderType() const;           // slot 2: 2 (otLimit)
  virtual int32_t GetSide() const;                // slot 3: 1 (sBuy)
  virtual int32_t GetTimeInForce() const;         // slot 4: 1 (tifROD)
  virtual int32_t GetPositionEffect() const;      // slot 5: 0 (peOpen)
  virtual const char* GetOrderID() const;         // slot 6: "00000"
  virtual const char* GetMaturityMonthYear() const;  // slot 7: "000000"
  virtual int32_t GetOrderQty() const;            // slot 8: 0
  virtual double GetPrice() const;                // slot 9: 0.0
  virtual double GetStrikePrice() const;          // slot 10: 0.0

  void SetAccount(const char* v) { SetString("1", v); }
  const char* GetAccount() const { return GetStringDefault("1", "       "); }
  void SetAE(const char* v) { SetString("AE", v); }
  const char* GetAE() const { return GetStringDefault("AE", "       "); }
  void SetClOrdID(const char* v) { SetString("11", v); }
  const char* GetClOrdID() const { return GetString("11"); }
  void SetSymbol(const char* v) { SetString("55", v); }
  const char* GetSymbol() const { return GetStringDefault("55", "     "); }
  void SetMarket(int32_t v) { SetInt("167", v); }
  int32_t GetMarket() const { return GetIntDefault("167", 0); }
  void SetMessageType(int32_t v) { SetInt("35", v); }
  int32_t GetMessageType() const { return GetIntDefault("35", 0); }
  void SetNID(int32_t v) { SetInt("NID", v); }
  void SetOrderID(const char* v) { SetString("37", v); }
  void SetBrokerID(const char* v) { SetString("BROKERID", v); }
  const char* GetBrokerID() const { return GetString("BROKERID"); }
  void SetAccountFlag(const char* v) { SetString("AF", v); }
  const char* GetAccountFlag() const { return GetStringDefault("AF", " "); }
};
