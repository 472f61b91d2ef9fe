/*
 * Stores message type 3 at construction, in the tree the base provides.
 */
#include "messages/TReplaceTradeNote.h"

TReplaceTradeNote::TReplaceTradeNote() { SetInt("35", 3); }
