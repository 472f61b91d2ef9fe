#pragma once
#include <p11-kit/pkcs11.h>
#include <PCSC/winscard.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cardmods/Vexfold/CardSession.h"

// The card library's process-wide state and its steps. The exports work on
// one global instance; callers serialise their calls, so nothing is locked.
// Every step answers GPKI_STATUS_OK or a code; the public members answer
// what the matching export returns.
class GpkiCard {
 public:
  static constexpr const char* kVendorLibrary = "libTolcardPKCS11.so";
  static constexpr size_t kMaxSlots = 40;
  static constexpr size_t kMaxHandles = 32;
  static constexpr size_t kReceiveSize = 1024;

  explicit GpkiCard(std::string libraryName = kVendorLibrary);
  GpkiCard(const GpkiCard&) = delete;
  GpkiCard& operator=(const GpkiCard&) = delete;
  ~GpkiCard();

  uint32_t GetCertificate(int certType, unsigned char* dst, int* len, const char* readerName);
  uint32_t Initialize(const char* readerName);
  uint32_t Close();
  uint32_t VerifyUserPin(const char* pin);
  uint32_t ReadCardId(char* dst);

  bool HoldsSession() const { return m_session != nullptr; }
  // 1-based position in the slot list of the selected slot, 0 for none.
  size_t SelectedSlot() const { return m_selectedSlot; }

 private:
  uint32_t LoadLibrary();
  CK_RV InitializeLibrary();
  CK_RV ReadSlotList(CK_ULONG* count);
  uint32_t FindSlots(const char* readerName);
  uint32_t FindTokenSlots();
  uint32_t FindSlotByReaderName(const char* readerName);
  uint32_t OpenCardSession();
  uint32_t CloseCardSession();
  uint32_t ReadCertificate(int certType, unsigned char* buffer, int* len, size_t* dataLength);
  uint32_t ReadCertificateByApdu(const CK_SLOT_INFO& slotInfo, int certType, unsigned char* buffer,
                                 int* len, size_t* dataLength);
  uint32_t ReadCardFile(SCARDHANDLE card, uint16_t fileId, unsigned char* buffer, int* len,
                        size_t* dataLength);
  uint32_t TransmitApdu(SCARDHANDLE card, const unsigned char* command, size_t length);
  CK_RV FindObjectHandles(CK_ATTRIBUTE* objectTemplate, CK_ULONG count,
                          std::array<CK_OBJECT_HANDLE, kMaxHandles>& handles, size_t* found);
  uint32_t LoginUser(const char* pin);
  uint32_t MapPinError(CK_RV code);
  uint32_t ReadTokenSerial(char* dst);

  // Calls one entry of the library's function list; a library that left the
  // entry empty answers CKR_FUNCTION_NOT_SUPPORTED instead of crashing us.
  template <typename Fn, typename... Args>
  CK_RV Call(Fn CK_FUNCTION_LIST::*entry, Args... args) {
    Fn fn = m_functions->*entry;
    return fn != nullptr ? fn(args...) : CKR_FUNCTION_NOT_SUPPORTED;
  }

  std::string m_libraryName;
  void* m_library = nullptr;
  bool m_loaded = false;
  CK_FUNCTION_LIST* m_functions = nullptr;
  std::array<CK_SLOT_ID, kMaxSlots> m_slots{};
  size_t m_slotCount = 0;
  size_t m_selectedSlot = 0;
  std::unique_ptr<CardSession> m_session;
  std::array<unsigned char, kReceiveSize> m_receive{};
  size_t m_receiveLength = 0;
};
