/*
 * Stores message type 6 at construction, in the tree the base provides.
 */
#include "messages/TQuoteRequestMessage.h"

TQuoteRequestMessage::TQuoteRequestMessage() { SetInt("35", 6); }
