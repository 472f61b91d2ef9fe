/*
 * Stamps message type 8 on a report as it is constructed.
 */
#include "messages/TExecutionReportMessage.h"

TExecutionReportMessage::TExecutionReportMessage() { SetInt("35", 8); }
