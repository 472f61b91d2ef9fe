/*
 * Stores message type 5 at construction, in the tree the base provides.
 */
#include "messages/TQuoteCancelMessage.h"

TQuoteCancelMessage::TQuoteCancelMessage() { SetInt("35", 5); }
