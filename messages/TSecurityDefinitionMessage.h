#pragma once
#include "messages/TMDBaseMessage.h"

// The securities of one market; the index is used as the caller gives it.
class TSecurityDefinitionMessage : public TMDBaseMessage {
 public:
  int32_t GetSecurityIDCount() const { return GetIntDefault("Count", 0); }
  const char* GetSecurityID(int32_t index) const { return GetIndexedString("SecurityID%d", index); }
  const char* GetSymbol(int32_t index) const { return GetIndexedString("Symbol%d", index); }
  int32_t GetMaturityDate(int32_t index) const { return GetIndexedInt("MaturityDate%d", index, 0); }
  double GetReferencePrice(int32_t index) const { return GetIndexedDouble("RefPrice%d", index, 0.0); }
  double GetRiseLimitPrice(int32_t index) const { return GetIndexedDouble("RiseLimitPrice%d", index, 0.0); }
  double GetFallLimitPrice(int32_t index) const { return GetIndexedDouble("FallLimitPrice%d", index, 0.0); }
  // Read from an integer value.
  int32_t GetStrikePrice(int32_t index) const { return GetIndexedInt("StrikePrice%d", index, 0); }
};
