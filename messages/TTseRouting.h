#pragma once
// The exchange routing fields that new, replace and cancel orders all carry,
// written once. A mixin without data or virtual operations, so the classes
// keep the layout and the virtual table of their message base.
#include <cstdint>

template <class Message>
class TTseRouting {
 public:
  void SetTSEOrderType(const char* v) { Self().SetString("20001", v); }
  const char* GetTSEOrderType() const { return Self().GetStringDefault("20001", "0"); }
  void SetTSEExchangeCode(const char* v) { Self().SetString("20002", v); }
  const char* GetTSEExchangeCode() const { return Self().GetStringDefault("20002", "0"); }
  void SetExchangeCode(const char* v) { Self().SetString("ExC", v); }
  const char* GetExchangeCode() const { return Self().GetStringDefault("ExC", "0"); }
  void SetTSETradeKind(const char* v) { Self().SetString("20003", v); }
  const char* GetTSETradeKind() const { return Self().GetStringDefault("20003", "2"); }
  void SetTSEObjectBroker(const char* v) { Self().SetString("20004", v); }
  const char* GetTSEObjectBroker() const { return Self().GetStringDefault("20004", "0000"); }
  void SetTradingSessionID(int32_t v) { Self().SetInt("336", v); }
  int32_t GetTradingSessionID() const { return Self().GetIntDefault("336", 0); }
  void SetTSEStockSeqNo(int32_t v) { Self().SetInt("EO", v); }
  int32_t GetTSEStockSeqNo() const { return Self().GetIntDefault("EO", 0); }
  void SetData(const char* v) { Self().SetString("DATA", v); }

 private:
  Message& Self() { return static_cast<Message&>(*this); }
  const Message& Self() const { return static_cast<const Message&>(*this); }
};
