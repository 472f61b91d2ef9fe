#pragma once
#include "messages/TMDBaseMessage.h"

// Asks for the securities of one market, named like "TW.Dunmar.OPT".
class TSecurityDefinitionRequestMessage : public TMDBaseMessage {
 public:
  void SetRequestMarket(const char* v) { SetString("RequestMarket", v); }
};
