/*
 * Stores message type 1 once the base constructors have run, because SetInt needs their tree.
 */
#include "messages/TNewTradeNote.h"

TNewTradeNote::TNewTradeNote() { SetInt("35", 1); }
