// The five exports of libVexfold.so. No exception leaves them: every call
// answers a number.
#include "cardmods/Vexfold/Vexfold.h"

#include <new>

#include "cardmods/Vexfold/GpkiCard.h"

#define VEXFOLD_EXPORT __attribute__((visibility("default")))

namespace {

// The library's one card state: loaded vendor library, slot list, held session.
GpkiCard g_card;

template <typename Body>
uint32_t Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  } catch (...) {
    return CKR_GENERAL_ERROR;
  }
}

}  // namespace

extern "C" {

VEXFOLD_EXPORT uint32_t GetCertificateFromGPKICard(int certType, unsigned char* dst, int* len,
                                                   const char* readerName) {
  return Guarded([&] { return g_card.GetCertificate(certType, dst, len, readerName); });
}

VEXFOLD_EXPORT uint32_t GPKICardInitialize(const char* readerName) {
  return Guarded([&] { return g_card.Initialize(readerName); });
}

VEXFOLD_EXPORT uint32_t GPKICardClose() {
  return Guarded([&] { return g_card.Close(); });
}

VEXFOLD_EXPORT uint32_t GPKICardVerifyUserPIN(const char* pin) {
  return Guarded([&] { return g_card.VerifyUserPin(pin); });
}

VEXFOLD_EXPORT uint32_t GPKICardReadCardID(char* dst) {
  return Guarded([&] { return g_card.ReadCardId(dst); });
}

}
