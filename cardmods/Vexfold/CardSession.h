#pragma once
#include <p11-kit/pkcs11.h>

// The one card session that the library holds between calls.
struct CardSession {
  CK_SLOT_ID slotId;
  CK_SESSION_HANDLE handle;
};
