#pragma once
#include "messages/TBaseMessage.h"

// A request for quotes; stores message type 6 and carries the base fields only.
class TQuoteRequestMessage : public TBaseMessage {
 public:
  TQuoteRequestMessage();
};
