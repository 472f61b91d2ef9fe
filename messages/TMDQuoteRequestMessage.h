/*
 * Looks two texts up in the current tree; each is null when its key is absent or holds no string.
 */
#pragma once
#include "messages/TMDBaseMessage.h"

// A market-data quote request; read-only.
class TMDQuoteRequestMessage : public TMDBaseMessage {
 public:
  const char* GetSymbol() const { return GetString("Symbol"); }
  const char* GetSecurityID() const { return GetString("SecurityID"); }
};
