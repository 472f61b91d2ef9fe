/*
 * Stores message type 7 at construction, through the tree the base has already set up.
 */
#include "messages/TOrderStatusRequest.h"

TOrderStatusRequest::TOrderStatusRequest() { SetInt("35", 7); }
