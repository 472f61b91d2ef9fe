#pragma once
// The market-data family's base: a TMdMessage with a market; no virtual
// operations and no data of its own. Indexed keys are the name directly
// followed by the caller's index in decimal ("BidPx1", "Symbol-1").
#include "messages/TMdMessage.h"

class TMDBaseMessage : public TMdMessage {
 public:
  const char* GetMarket() const { return GetString("Market"); }

 protected:
  const char* GetIndexedString(const char* pattern, int32_t index) const;
  int32_t GetIndexedInt(const char* pattern, int32_t index, int32_t defaultValue) const;
  double GetIndexedDouble(const char* pattern, int32_t index, double defaultValue) const;
};
