/*
 * Stamps message type 2 on a cancel as it is constructed.
 */
#include "messages/TCancelTradeNote.h"

TCancelTradeNote::TCancelTradeNote() { SetInt("35", 2); }
