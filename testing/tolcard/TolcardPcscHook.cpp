// Linked into a test program: its SCardTransmit wins symbol resolution over
// pcsclite's (a program's own definitions come first, and the program
// exports it), so every card command reaches the simulated card without a
// PC/SC daemon.
#include "testing/tolcard/TolcardSim.h"

extern "C" LONG SCardTransmit(SCARDHANDLE card, const SCARD_IO_REQUEST* sendPci,
                              LPCBYTE send, DWORD sendLength, SCARD_IO_REQUEST* recvPci,
                              LPBYTE recv, LPDWORD recvLength) {
  return TolcardSim::Transmit(card, sendPci, send, sendLength, recvPci, recv, recvLength);
}
