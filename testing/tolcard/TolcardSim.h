#pragma once
// Control of the simulated card-vendor library libTolcardPKCS11.so and of the
// cards behind its PC/SC handles. Tests script it in-process: slots, tokens,
// objects, PIN answers, card files, injected failures; it records what it was
// asked. Single-threaded, like its callers. Never install it as the real
// vendor library.
#include <p11-kit/pkcs11.h>
#include <PCSC/winscard.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/tolcard/TolcardCard.h"

#define TOLCARD_SIM_API __attribute__((visibility("default")))

namespace TolcardSim {

using Bytes = std::vector<unsigned char>;

enum class Call {
  Initialize, GetInfo, GetSlotList, GetSlotInfo, GetTokenInfo, OpenSession, CloseAllSessions,
  GetSessionInfo, Login, Logout, FindObjectsInit, FindObjects, FindObjectsFinal,
  GetAttributeValue, SeedRandom, GenerateRandom
};

struct LoginRecord {
  CK_SESSION_HANDLE session;
  CK_USER_TYPE userType;
  size_t pinLength;
  bool pinMatched;  // the PIN itself is not kept
};

// Back to no slots, library version 3.1, not initialised, nothing recorded.
TOLCARD_SIM_API void Reset();

// Library-wide answers.
TOLCARD_SIM_API void SetGetFunctionListResult(CK_RV rv);
TOLCARD_SIM_API void SetLibraryVersion(CK_BYTE major, CK_BYTE minor);
// From the (skip + 1)-th call of `call` on, it answers rv without acting.
TOLCARD_SIM_API void FailCall(Call call, CK_RV rv, unsigned skip = 0);

// Slots in list order; slot IDs are deliberately not their positions.
TOLCARD_SIM_API size_t AddSlot(const std::string& description, bool tokenPresent);
TOLCARD_SIM_API CK_SLOT_ID SlotId(size_t slot);
TOLCARD_SIM_API void SetTokenModel(size_t slot, const std::string& model);
// Exactly the 16 bytes reported, padding included.
TOLCARD_SIM_API void SetTokenSerial(size_t slot, const std::string& serial);
TOLCARD_SIM_API void SetUserPin(size_t slot, const std::string& pin);
TOLCARD_SIM_API void AddPublicKey(size_t slot, const std::string& id);
TOLCARD_SIM_API void AddCertificate(size_t slot, const std::string& id, const Bytes& value);

// Login answers used in order before the PIN is checked; the device error
// that C_GetSessionInfo reports.
TOLCARD_SIM_API void ScriptLoginAnswers(const std::vector<CK_RV>& answers);
TOLCARD_SIM_API void SetDeviceError(CK_ULONG deviceError);

// A slot holding this card: its token (model, serial, PIN, keys and
// certificates) and the files and PIN of the card behind it.
TOLCARD_SIM_API size_t AddCard(const std::string& description, const TolcardCard::Content& content);

// PC/SC mode: the slot stands for this reader of the PC/SC service (through
// pcsclite, as a real vendor library's would). Its token is present while the
// reader holds a card; the 4 bytes of the card-handle convention are a real
// card handle on that reader, and C_Login sends VERIFY to that card. The
// card commands of the caller then go to the real card, not to the slot's
// own card and its injected answers.
TOLCARD_SIM_API void BindSlotToReader(size_t slot, const std::string& reader);
// The last failed answer of the PC/SC service to the library, or
// SCARD_S_SUCCESS.
TOLCARD_SIM_API LONG LastPcscError();

// The card of a slot: files of the PKCS#15 application.
TOLCARD_SIM_API void SetCardFile(size_t slot, uint16_t fileId, const Bytes& content);
// The command with this 0-based index (counted over all cards) gets this raw
// answer, or this PC/SC error, instead of the card's own.
TOLCARD_SIM_API void InjectCardAnswer(size_t commandIndex, const Bytes& response);
TOLCARD_SIM_API void InjectPcscError(size_t commandIndex, LONG error);

// What happened.
TOLCARD_SIM_API std::vector<std::string> CallLog();
TOLCARD_SIM_API std::vector<Bytes> CardCommands();
TOLCARD_SIM_API std::vector<LoginRecord> Logins();
TOLCARD_SIM_API size_t OpenSessionCount();
TOLCARD_SIM_API CK_FLAGS LastSessionFlags();
TOLCARD_SIM_API CK_FLAGS LastInitializeFlags();
TOLCARD_SIM_API bool InitializeArgsHadMutexes();
TOLCARD_SIM_API Bytes LastSeed();
TOLCARD_SIM_API SCARDHANDLE CardHandle(size_t slot);

// The simulated card behind SCardTransmit (see TolcardPcscHook.cpp).
TOLCARD_SIM_API LONG Transmit(SCARDHANDLE card, const SCARD_IO_REQUEST* sendPci,
                              const BYTE* send, DWORD sendLength, SCARD_IO_REQUEST* recvPci,
                              BYTE* recv, DWORD* recvLength);

// Back to one reader holding a TCA01 card with the AUTH and SIGN keys and
// this certificate for SIGN; returns its slot.
inline size_t ResetToOneCard(const Bytes& signCertificate) {
  Reset();
  const size_t slot = AddSlot("Tolcard Reader 0", true);
  SetTokenModel(slot, "TCA01");
  AddPublicKey(slot, "AUTH");
  AddPublicKey(slot, "SIGN");
  AddCertificate(slot, "SIGN", signCertificate);
  return slot;
}

}  // namespace TolcardSim
