/*
 * Stores message type 4 at construction, in the tree the base provides.
 */
#include "messages/TQuoteMessage.h"

TQuoteMessage::TQuoteMessage() { SetInt("35", 4); }
