// The simulated card-vendor PKCS#11 library and its cards. Only what the card
// library calls is implemented; the other entries of the function list are
// empty.
#include "testing/tolcard/TolcardSim.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace TolcardSim {
namespace {

// Slot i gets the simulated handle base + i, so slot 2 answers to 0x5C4D0002; Transmit subtracts
// the base to find the slot again.
constexpr SCARDHANDLE kCardHandleBase = 0x5C4D0000;

// An object's position in its slot's vector is part of its PKCS#11 handle, so new objects may only
// be appended. Value is filled for certificates and left empty for public keys.
struct Object {
  CK_OBJECT_CLASS objectClass;
  Bytes id;
  Bytes value;
};

struct Slot {
  std::string description;
  // Scripted presence. In PC/SC mode false still hides the token, whatever the reader holds.
  bool tokenPresent = true;
  std::string model = "TOLCARD CHIP";
  // Copied into the token info as it is, without blank padding, so the string must bring its own
  // padding to 16 bytes.
  std::string serial = "0000000000000000";
  std::string userPin = "1234";
  std::vector<Object> objects;
  // Answers the commands that reach Transmit. C_Login on a slot without a reader compares userPin
  // instead and never asks this card.
  TolcardCard::Card card;
  // PC/SC mode: the reader whose card this slot stands for, and the card
  // handle held on it (0 for none).
  std::optional<std::string> reader;
  SCARDHANDLE pcscCard = 0;
};

// Slot is a position in State::slots, not a slot ID.
struct Session {
  size_t slot;
  CK_FLAGS flags;
  // Snapshot of the matches taken by C_FindObjectsInit; foundPosition is the next one to hand out.
  std::vector<CK_OBJECT_HANDLE> found;
  size_t foundPosition = 0;
  bool finding = false;
  Bytes seed;
};

// Skip is the number of calls let through, counted from the last Reset and not from the moment the
// failure was set.
struct Failure {
  CK_RV rv;
  unsigned skip;
};

// Both fields can be set for one command, since the two injectors share the map entry; Transmit
// then lets the error win.
struct CardAnswer {
  std::optional<Bytes> response;
  LONG error = SCARD_S_SUCCESS;
};

struct State {
  CK_RV getFunctionListResult = CKR_OK;
  CK_VERSION version{3, 1};
  bool initialized = false;
  CK_FLAGS initializeFlags = 0;
  bool initializeHadMutexes = false;
  std::map<Call, Failure> failures;
  std::map<Call, unsigned> callCounts;
  // Pointers and references into this vector last only until the next AddSlot, which may move the
  // elements.
  std::vector<Slot> slots;
  std::map<CK_SESSION_HANDLE, Session> sessions;
  CK_SESSION_HANDLE nextSession = 0x2000;
  CK_FLAGS lastSessionFlags = 0;
  // Login belongs to the slot, so all sessions on it share it. A scripted CKR_OK can add a slot
  // twice; logout and closing the sessions remove every copy.
  std::vector<size_t> loggedInSlots;
  std::vector<CK_RV> loginScript;
  CK_ULONG deviceError = 0;
  // Keyed by the command's index in cardCommands. An index comes up once between resets, so a used
  // entry needs no removal.
  std::map<size_t, CardAnswer> cardAnswers;
  std::vector<std::string> callLog;
  std::vector<Bytes> cardCommands;
  std::vector<LoginRecord> logins;
  Bytes lastSeed;
  std::optional<SCARDCONTEXT> pcscContext;
  // Only failures are written here; a later success leaves the value standing until Reset.
  LONG lastPcscError = SCARD_S_SUCCESS;
};

// Built on first use, so the order of static initialisation does not matter. Reset assigns to this
// same object, which keeps references to the state itself valid.
State& S() {
  static State state;
  return state;
}

// These strings are what CallLog returns. C_Finalize has no enumerator: it is logged directly and
// cannot be made to fail.
const char* NameOf(Call call) {
  switch (call) {
    case Call::Initialize: return "C_Initialize";
    case Call::GetInfo: return "C_GetInfo";
    case Call::GetSlotList: return "C_GetSlotList";
    case Call::GetSlotInfo: return "C_GetSlotInfo";
    case Call::GetTokenInfo: return "C_GetTokenInfo";
    case Call::OpenSession: return "C_OpenSession";
    case Call::CloseAllSessions: return "C_CloseAllSessions";
    case Call::GetSessionInfo: return "C_GetSessionInfo";
    case Call::Login: return "C_Login";
    case Call::Logout: return "C_Logout";
    case Call::FindObjectsInit: return "C_FindObjectsInit";
    case Call::FindObjects: return "C_FindObjects";
    case Call::FindObjectsFinal: return "C_FindObjectsFinal";
    case Call::GetAttributeValue: return "C_GetAttributeValue";
    case Call::SeedRandom: return "C_SeedRandom";
    case Call::GenerateRandom: return "C_GenerateRandom";
  }
  return "?";
}

// Logs the call and answers an injected failure, if one is due.
std::optional<CK_RV> Enter(Call call) {
  State& s = S();
  s.callLog.emplace_back(NameOf(call));
  // The count is that of earlier calls, and failed calls count too. With skip 1 the first call
  // sees 0 and passes, the second sees 1 and fails, and so does each one after it.
  const unsigned count = s.callCounts[call]++;
  const auto it = s.failures.find(call);
  if (it != s.failures.end() && count >= it->second.skip) return it->second.rv;
  return std::nullopt;
}

// Slots 0, 1 and 2 get the IDs 0x31, 0x38 and 0x3F, so a caller that takes a list position for an
// ID finds no slot.
CK_SLOT_ID IdOfSlot(size_t slot) { return 0x31 + 7 * slot; }

// Returns null for an unknown ID and then leaves index untouched.
Slot* FindSlot(CK_SLOT_ID id, size_t* index = nullptr) {
  State& s = S();
  for (size_t i = 0; i < s.slots.size(); ++i) {
    if (IdOfSlot(i) == id) {
      if (index != nullptr) *index = i;
      return &s.slots[i];
    }
  }
  return nullptr;
}

// Null for an unknown or closed handle. The pointer stays good while other sessions come and go,
// because map nodes do not move.
Session* FindSession(CK_SESSION_HANDLE handle) {
  const auto it = S().sessions.find(handle);
  return it == S().sessions.end() ? nullptr : &it->second;
}

// ---- PC/SC mode: slots that stand for a reader of the PC/SC service ----

// Keeps a failed PC/SC answer for LastPcscError; true on success.
bool PcscOk(LONG rv) {
  if (rv != SCARD_S_SUCCESS) S().lastPcscError = rv;
  return rv == SCARD_S_SUCCESS;
}

// Card handles belong to the context, so they are disconnected before it is released. They are
// zeroed in any case, as they mean nothing without it. SCARD_LEAVE_CARD ends the connection
// without resetting the card.
void DropPcscState(State& s) {
  for (Slot& slot : s.slots) {
    if (slot.pcscCard != 0 && s.pcscContext) SCardDisconnect(slot.pcscCard, SCARD_LEAVE_CARD);
    slot.pcscCard = 0;
  }
  if (s.pcscContext) SCardReleaseContext(*s.pcscContext);
  s.pcscContext.reset();
}

// The library's one context, established on first use (and tried again
// while that fails).
std::optional<SCARDCONTEXT> PcscContext() {
  State& s = S();
  // A context goes stale when the PC/SC service restarts. It is then dropped along with the card
  // handles obtained through it, and a new one is established.
  if (s.pcscContext && SCardIsValidContext(*s.pcscContext) == SCARD_S_SUCCESS) return s.pcscContext;
  DropPcscState(s);
  SCARDCONTEXT context = 0;
  if (!PcscOk(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context))) {
    return std::nullopt;
  }
  s.pcscContext = context;
  return context;
}

// Whether the reader holds a card; nothing when the service cannot be asked.
std::optional<bool> ReaderHoldsCard(const std::string& reader) {
  const auto context = PcscContext();
  if (!context) return std::nullopt;
  SCARD_READERSTATE state{};
  state.szReader = reader.c_str();
  // UNAWARE together with a zero timeout makes the call report the present state at once instead
  // of waiting for a change.
  state.dwCurrentState = SCARD_STATE_UNAWARE;
  const LONG rv = SCardGetStatusChange(*context, 0, &state, 1);
  // An unplugged reader is a definite no, not a service failure, so it is tested before PcscOk and
  // leaves LastPcscError alone.
  if (rv == SCARD_E_UNKNOWN_READER) return false;
  if (!PcscOk(rv)) return std::nullopt;
  // A card that is inserted but does not respond (mute) counts as absent.
  return (state.dwEventState & SCARD_STATE_PRESENT) != 0 &&
         (state.dwEventState & SCARD_STATE_MUTE) == 0;
}

// A reader's slot holds a token while its reader holds a card. When the
// service cannot be asked the slot keeps its scripted state, so that the
// caller's own card commands meet the service's error.
bool TokenPresent(const Slot& slot) {
  if (!slot.tokenPresent) return false;
  return !slot.reader || ReaderHoldsCard(*slot.reader).value_or(true);
}

// The card handle of a reader's slot: the one held while it still works,
// else a new connection. When none can be made the stale handle (or 0) is
// handed out, and the caller meets the reader's own answer to it.
SCARDHANDLE PcscCardOf(Slot& slot) {
  // Must come before the look at slot.pcscCard: replacing a stale context sets that handle to 0.
  const auto context = PcscContext();
  if (!context) return 0;
  if (slot.pcscCard != 0) {
    char name[MAX_READERNAME];
    DWORD nameLength = sizeof name, state = 0, protocol = 0;
    BYTE atr[MAX_ATR_SIZE];
    DWORD atrLength = sizeof atr;
    // Only the return code matters; the call is a probe of whether the handle still works. A
    // failure is kept for LastPcscError even when the reconnect below succeeds.
    if (PcscOk(SCardStatus(slot.pcscCard, name, &nameLength, &state, &protocol, atr, &atrLength))) {
      return slot.pcscCard;
    }
  }
  SCARDHANDLE fresh = 0;
  DWORD protocol = 0;
  // Shared mode lets other connections to the same card exist beside this one. T=1 is the only
  // protocol asked for, matching the SCARD_PCI_T1 that LoginOnCard sends with.
  if (!PcscOk(SCardConnect(*context, slot.reader->c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1,
                           &fresh, &protocol))) {
    return slot.pcscCard;
  }
  // The old handle is given up only once a new one exists, because the failure path above still
  // returns it.
  if (slot.pcscCard != 0) SCardDisconnect(slot.pcscCard, SCARD_LEAVE_CARD);
  slot.pcscCard = fresh;
  return fresh;
}

// C_Login of a reader's slot: VERIFY on the card, its status word kept as
// the session's device error.
CK_RV LoginOnCard(CK_SESSION_HANDLE handle, const Session& session, CK_USER_TYPE userType,
                  const CK_UTF8CHAR* pin, CK_ULONG pinLength) {
  State& s = S();
  Slot& slot = s.slots[session.slot];
  // Checked before anything is sent, so a repeated login puts no VERIFY on the card.
  if (std::find(s.loggedInSlots.begin(), s.loggedInSlots.end(), session.slot) !=
      s.loggedInSlots.end()) {
    return CKR_USER_ALREADY_LOGGED_IN;
  }
  // The length must fit the command's single length byte. An empty PIN is refused because VERIFY
  // without data does not present a PIN. Neither case is added to the login records.
  if (pin == nullptr || pinLength == 0 || pinLength > 255) return CKR_PIN_LEN_RANGE;
  // Header bytes, PIN reference and length, then the PIN: for 1234 the command ends in 04 31 32 33
  // 34.
  Bytes verify = {0x00, 0x20, 0x00, TolcardCard::kUserPinReference,
                  static_cast<unsigned char>(pinLength)};
  verify.insert(verify.end(), pin, pin + pinLength);
  // Room for 256 data bytes and the 2-byte status word.
  BYTE response[258];
  DWORD responseLength = sizeof response;
  const LONG rv = SCardTransmit(PcscCardOf(slot), SCARD_PCI_T1, verify.data(),
                                static_cast<DWORD>(verify.size()), nullptr, response,
                                &responseLength);
  std::fill(verify.begin(), verify.end(), 0);
  // Without a status word there is no device error to report, so it is cleared, and the attempt is
  // recorded as not matched. A missing card is told apart from other failures.
  if (!PcscOk(rv) || responseLength < 2) {
    s.deviceError = 0;
    s.logins.push_back({handle, userType, pinLength, false});
    return rv == SCARD_W_REMOVED_CARD || rv == SCARD_E_NO_SMARTCARD ? CKR_DEVICE_REMOVED
                                                                     : CKR_DEVICE_ERROR;
  }
  // The status word is the last two bytes, high byte first: 63 C2 becomes 0x63C2.
  const uint16_t sw = static_cast<uint16_t>(response[responseLength - 2] << 8 |
                                            response[responseLength - 1]);
  s.deviceError = sw == 0x9000 ? 0 : sw;
  s.logins.push_back({handle, userType, pinLength, sw == 0x9000});
  if (sw == 0x9000) {
    s.loggedInSlots.push_back(session.slot);
    return CKR_OK;
  }
  // The low digit carries the tries left, so it is masked off: 0x63C2, with two tries left, and
  // 0x63C0 both mean a wrong PIN. The caller can still read the digit through the session's device
  // error.
  if ((sw & 0xFFF0) == 0x63C0) return CKR_PIN_INCORRECT;
  if (sw == 0x6983 || sw == 0x6984) return CKR_PIN_LOCKED;
  if (sw == 0x6700) return CKR_PIN_LEN_RANGE;
  return CKR_DEVICE_ERROR;
}

// PKCS#11 text fields are filled with blanks and have no terminator. Longer text is cut to the
// field: "Tolcard" in a 32-byte field is followed by 25 blanks.
void Pad(unsigned char* field, size_t size, const std::string& text) {
  std::memset(field, ' ', size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Object handles encode slot and position so that sessions of one slot see
// that slot's objects only.
CK_OBJECT_HANDLE HandleOf(size_t slot, size_t object) { return 0x10000 * (slot + 1) + object; }

// Undoes HandleOf: 0x20001 is object 1 of slot 1. A handle from another slot gives null, and so
// does 0, since its slot part can never equal slot + 1.
Object* FindObject(const Session& session, CK_OBJECT_HANDLE handle) {
  if (handle / 0x10000 != session.slot + 1) return nullptr;
  auto& objects = S().slots[session.slot].objects;
  const size_t index = handle % 0x10000;
  return index < objects.size() ? &objects[index] : nullptr;
}

// Follows the PKCS#11 two-call pattern: a null buffer asks for the size, and a short one gets the
// unavailable marker as its length with nothing copied.
CK_RV SetAttribute(CK_ATTRIBUTE& attribute, const void* data, size_t size) {
  if (attribute.pValue == nullptr) {
    attribute.ulValueLen = size;
    return CKR_OK;
  }
  if (attribute.ulValueLen < size) {
    attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
    return CKR_BUFFER_TOO_SMALL;
  }
  // An empty vector may have a null data pointer, which must not reach memcpy.
  if (size > 0) std::memcpy(attribute.pValue, data, size);
  attribute.ulValueLen = size;
  return CKR_OK;
}

// Every attribute of the template has to match, so an empty template matches all objects. Only
// class and ID can be searched for; any other type matches nothing.
bool Matches(const Object& object, const CK_ATTRIBUTE* attributes, CK_ULONG count) {
  for (CK_ULONG i = 0; i < count; ++i) {
    const CK_ATTRIBUTE& a = attributes[i];
    const auto* bytes = static_cast<const unsigned char*>(a.pValue);
    if (a.type == CKA_CLASS) {
      // The length is compared first, so that memcmp never reads past a shorter value.
      if (a.ulValueLen != sizeof(CK_OBJECT_CLASS) ||
          std::memcmp(a.pValue, &object.objectClass, sizeof(CK_OBJECT_CLASS)) != 0) {
        return false;
      }
    } else if (a.type == CKA_ID) {
      if (Bytes(bytes, bytes + a.ulValueLen) != object.id) return false;
    } else {
      return false;
    }
  }
  return true;
}

// ---- PKCS#11 entries ----

CK_RV SimInitialize(void* initArgs) {
  // As in the other entries, an injected failure returns before anything else is looked at, so it
  // changes only the call log and the count.
  if (auto rv = Enter(Call::Initialize)) return *rv;
  State& s = S();
  if (s.initialized) return CKR_CRYPTOKI_ALREADY_INITIALIZED;
  if (initArgs != nullptr) {
    const auto* args = static_cast<const CK_C_INITIALIZE_ARGS*>(initArgs);
    s.initializeFlags = args->flags;
    // A non-null pReserved counts as well, not just the four mutex callbacks. Null initArgs leave
    // the earlier records unchanged.
    s.initializeHadMutexes = args->CreateMutex != nullptr || args->DestroyMutex != nullptr ||
                             args->LockMutex != nullptr || args->UnlockMutex != nullptr ||
                             args->pReserved != nullptr;
  }
  s.initialized = true;
  return CKR_OK;
}

CK_RV SimFinalize(void*) {
  S().callLog.emplace_back("C_Finalize");
  S().initialized = false;
  return CKR_OK;
}

CK_RV SimGetInfo(CK_INFO* info) {
  if (auto rv = Enter(Call::GetInfo)) return *rv;
  *info = CK_INFO{};
  info->cryptokiVersion = {2, 20};
  Pad(info->manufacturerID, sizeof info->manufacturerID, "Tolcard simulated");
  Pad(info->libraryDescription, sizeof info->libraryDescription, "Tolcard PKCS#11 stand-in");
  info->libraryVersion = S().version;
  return CKR_OK;
}

CK_RV SimGetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID* list, CK_ULONG* count) {
  if (auto rv = Enter(Call::GetSlotList)) return *rv;
  std::vector<CK_SLOT_ID> ids;
  for (size_t i = 0; i < S().slots.size(); ++i) {
    // For a slot bound to a reader this asks the PC/SC service on every call, so the list can
    // change between the size query and the call that fetches it.
    if (!tokenPresent || TokenPresent(S().slots[i])) ids.push_back(IdOfSlot(i));
  }
  if (list == nullptr) {
    *count = ids.size();
    return CKR_OK;
  }
  // Covers a list that grew since the size query: the caller gets the new count and can try again
  // with a larger buffer.
  if (*count < ids.size()) {
    *count = ids.size();
    return CKR_BUFFER_TOO_SMALL;
  }
  std::copy(ids.begin(), ids.end(), list);
  *count = ids.size();
  return CKR_OK;
}

CK_RV SimGetSlotInfo(CK_SLOT_ID id, CK_SLOT_INFO* info) {
  if (auto rv = Enter(Call::GetSlotInfo)) return *rv;
  const Slot* slot = FindSlot(id);
  if (slot == nullptr) return CKR_SLOT_ID_INVALID;
  *info = CK_SLOT_INFO{};
  Pad(info->slotDescription, sizeof info->slotDescription, slot->description);
  Pad(info->manufacturerID, sizeof info->manufacturerID, "Tolcard");
  info->flags = CKF_REMOVABLE_DEVICE | CKF_HW_SLOT | (TokenPresent(*slot) ? CKF_TOKEN_PRESENT : 0);
  return CKR_OK;
}

CK_RV SimGetTokenInfo(CK_SLOT_ID id, CK_TOKEN_INFO* info) {
  if (auto rv = Enter(Call::GetTokenInfo)) return *rv;
  const Slot* slot = FindSlot(id);
  if (slot == nullptr) return CKR_SLOT_ID_INVALID;
  if (!TokenPresent(*slot)) return CKR_TOKEN_NOT_PRESENT;
  *info = CK_TOKEN_INFO{};
  Pad(info->label, sizeof info->label, "CITIZEN CARD");
  Pad(info->manufacturerID, sizeof info->manufacturerID, "Tolcard");
  Pad(info->model, sizeof info->model, slot->model);
  // Not padded, unlike the fields above: a serial shorter than 16 bytes leaves zero bytes behind
  // it, and a longer one is cut.
  std::memcpy(info->serialNumber, slot->serial.data(),
              std::min(sizeof info->serialNumber, slot->serial.size()));
  info->flags = CKF_TOKEN_INITIALIZED | CKF_USER_PIN_INITIALIZED | CKF_LOGIN_REQUIRED;
  return CKR_OK;
}

CK_RV SimOpenSession(CK_SLOT_ID id, CK_FLAGS flags, void*, CK_NOTIFY, CK_SESSION_HANDLE* handle) {
  if (auto rv = Enter(Call::OpenSession)) return *rv;
  size_t index = 0;
  Slot* slot = FindSlot(id, &index);
  if (slot == nullptr) return CKR_SLOT_ID_INVALID;
  if (!TokenPresent(*slot)) return CKR_TOKEN_NOT_PRESENT;
  // PKCS#11 requires this flag on every session. Flags refused here do not show up in
  // LastSessionFlags.
  if ((flags & CKF_SERIAL_SESSION) == 0) return CKR_SESSION_PARALLEL_NOT_SUPPORTED;
  State& s = S();
  s.lastSessionFlags = flags;
  *handle = s.nextSession++;
  s.sessions[*handle] = Session{index, flags, {}, 0, false, {}};
  return CKR_OK;
}

CK_RV SimCloseAllSessions(CK_SLOT_ID id) {
  if (auto rv = Enter(Call::CloseAllSessions)) return *rv;
  size_t index = 0;
  if (FindSlot(id, &index) == nullptr) return CKR_SLOT_ID_INVALID;
  State& s = S();
  // Closing a slot's sessions also ends its login, as PKCS#11 prescribes, hence the erase from
  // loggedInSlots that follows. Other slots keep theirs.
  std::erase_if(s.sessions, [&](const auto& entry) { return entry.second.slot == index; });
  std::erase(s.loggedInSlots, index);
  return CKR_OK;
}

CK_RV SimGetSessionInfo(CK_SESSION_HANDLE handle, CK_SESSION_INFO* info) {
  if (auto rv = Enter(Call::GetSessionInfo)) return *rv;
  const Session* session = FindSession(handle);
  if (session == nullptr) return CKR_SESSION_HANDLE_INVALID;
  *info = CK_SESSION_INFO{};
  info->slotID = IdOfSlot(session->slot);
  info->state = CKS_RW_PUBLIC_SESSION;
  info->flags = session->flags;
  // One value for the whole library, set by SetDeviceError or by the last VERIFY on a reader's
  // card, whichever slot the session belongs to.
  info->ulDeviceError = S().deviceError;
  return CKR_OK;
}

CK_RV SimLogin(CK_SESSION_HANDLE handle, CK_USER_TYPE userType, CK_UTF8CHAR* pin,
               CK_ULONG pinLength) {
  if (auto rv = Enter(Call::Login)) return *rv;
  const Session* session = FindSession(handle);
  if (session == nullptr) return CKR_SESSION_HANDLE_INVALID;
  State& s = S();
  // A reader's slot leaves here, so neither the login script nor userPin has a say in it.
  if (s.slots[session->slot].reader) return LoginOnCard(handle, *session, userType, pin, pinLength);
  const std::string& expected = s.slots[session->slot].userPin;
  const bool matched = pin != nullptr && pinLength == expected.size() &&
                       std::memcmp(pin, expected.data(), pinLength) == 0;
  // Recorded before the script is consulted, so pinMatched tells whether the PIN was right even
  // when a scripted answer says otherwise.
  s.logins.push_back({handle, userType, pinLength, matched});
  if (!s.loginScript.empty()) {
    // Each login uses up one scripted answer. A scripted CKR_OK logs the slot in whatever the PIN
    // was; once the script is empty the checks below decide.
    const CK_RV rv = s.loginScript.front();
    s.loginScript.erase(s.loginScript.begin());
    if (rv == CKR_OK) s.loggedInSlots.push_back(session->slot);
    return rv;
  }
  if (std::find(s.loggedInSlots.begin(), s.loggedInSlots.end(), session->slot) !=
      s.loggedInSlots.end()) {
    return CKR_USER_ALREADY_LOGGED_IN;
  }
  if (!matched) return CKR_PIN_INCORRECT;
  s.loggedInSlots.push_back(session->slot);
  return CKR_OK;
}

CK_RV SimLogout(CK_SESSION_HANDLE handle) {
  if (auto rv = Enter(Call::Logout)) return *rv;
  const Session* session = FindSession(handle);
  if (session == nullptr) return CKR_SESSION_HANDLE_INVALID;
  std::erase(S().loggedInSlots, session->slot);
  return CKR_OK;
}

CK_RV SimFindObjectsInit(CK_SESSION_HANDLE handle, CK_ATTRIBUTE* attributes, CK_ULONG count) {
  if (auto rv = Enter(Call::FindObjectsInit)) return *rv;
  Session* session = FindSession(handle);
  if (session == nullptr) return CKR_SESSION_HANDLE_INVALID;
  // A session runs one search at a time; C_FindObjectsFinal must end it before another can start.
  if (session->finding) return CKR_OPERATION_ACTIVE;
  session->found.clear();
  session->foundPosition = 0;
  const auto& objects = S().slots[session->slot].objects;
  for (size_t i = 0; i < objects.size(); ++i) {
    if (Matches(objects[i], attributes, count)) session->found.push_back(HandleOf(session->slot, i));
  }
  session->finding = true;
  return CKR_OK;
}

CK_RV SimFindObjects(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE* objects, CK_ULONG maxCount,
                     CK_ULONG* count) {
  if (auto rv = Enter(Call::FindObjects)) return *rv;
  Session* session = FindSession(handle);
  if (session == nullptr) return CKR_SESSION_HANDLE_INVALID;
  if (!session->finding) return CKR_OPERATION_NOT_INITIALIZED;
  *count = 0;
  // Continues where the last call stopped. With three matches and maxCount 2, successive calls
  // return 2, 1 and 0 handles, and 0 with CKR_OK tells the caller that the search is exhausted.
  while (*count < maxCount && session->foundPosition < session->found.size()) {
    objects[(*count)++] = session->found[session->foundPosition++];
  }
  return CKR_OK;
}

CK_RV SimFindObjectsFinal(CK_SESSION_HANDLE handle) {
  if (auto rv = Enter(Call::FindObjectsFinal)) return *rv;
  Session* session = FindSession(handle);
  if (session == nullptr) return CKR_SESSION_HANDLE_INVALID;
  if (!session->finding) return CKR_OPERATION_NOT_INITIALIZED;
  session->finding = false;
  return CKR_OK;
}

CK_RV SimGetAttributeValue(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE objectHandle,
                           CK_ATTRIBUTE* attributes, CK_ULONG count) {
  if (auto rv = Enter(Call::GetAttributeValue)) return *rv;
  const Session* session = FindSession(handle);
  if (session == nullptr) return CKR_SESSION_HANDLE_INVALID;
  const Object* object = FindObject(*session, objectHandle);
  if (object == nullptr) return CKR_OBJECT_HANDLE_INVALID;
  CK_RV result = CKR_OK;
  // All attributes are processed even after one fails, so each gets its own length or unavailable
  // marker. The last failure becomes the result.
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_ATTRIBUTE& a = attributes[i];
    CK_RV rv = CKR_OK;
    if (a.type == CKA_CLASS) {
      rv = SetAttribute(a, &object->objectClass, sizeof object->objectClass);
    } else if (a.type == CKA_ID) {
      // Below this, CKA_VALUE is served for certificates only; asked of a public key it counts as
      // an invalid attribute type.
      rv = SetAttribute(a, object->id.data(), object->id.size());
    } else if (a.type == CKA_VALUE && object->objectClass == CKO_CERTIFICATE) {
      rv = SetAttribute(a, object->value.data(), object->value.size());
    } else {
      a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
      rv = CKR_ATTRIBUTE_TYPE_INVALID;
    }
    if (rv != CKR_OK) result = rv;
  }
  return result;
}

// The vendor's card-handle convention: a seed that starts with the session's
// slot description makes the next 4 random bytes that slot's PC/SC handle.
CK_RV SimSeedRandom(CK_SESSION_HANDLE handle, CK_BYTE* seed, CK_ULONG length) {
  if (auto rv = Enter(Call::SeedRandom)) return *rv;
  Session* session = FindSession(handle);
  if (session == nullptr) return CKR_SESSION_HANDLE_INVALID;
  // A new seed replaces the former one instead of mixing with it. The library-wide copy exists
  // because C_GenerateRandom clears the session's.
  session->seed.assign(seed, seed + length);
  S().lastSeed = session->seed;
  return CKR_OK;
}

CK_RV SimGenerateRandom(CK_SESSION_HANDLE handle, CK_BYTE* data, CK_ULONG length) {
  if (auto rv = Enter(Call::GenerateRandom)) return *rv;
  Session* session = FindSession(handle);
  if (session == nullptr) return CKR_SESSION_HANDLE_INVALID;
  unsigned char description[64];
  Pad(description, sizeof description, S().slots[session->slot].description);
  // The description is compared in its blank-padded 64-byte form, the same bytes C_GetSlotInfo
  // reports. A seed may go on after it, but a shorter one never matches.
  const bool armed = session->seed.size() >= sizeof description &&
                     std::memcmp(session->seed.data(), description, sizeof description) == 0;
  // A seed serves one request only, whatever its length; the next card handle needs a new seed.
  session->seed.clear();
  // A fixed pattern makes results repeatable: the first bytes are A5, A4, A7, A6.
  for (CK_ULONG i = 0; i < length; ++i) data[i] = static_cast<CK_BYTE>(0xA5 ^ i);
  if (armed && length == 4) {
    // In PC/SC mode the handle is a real one of the service; its handles
    // fit 31 bits, so the 4 bytes carry it whole.
    Slot& slot = S().slots[session->slot];
    // The bytes are in the host's order. On a little-endian machine slot 1 without a reader yields
    // 01 00 4D 5C for 0x5C4D0001.
    const auto card =
        static_cast<uint32_t>(slot.reader ? PcscCardOf(slot) : CardHandle(session->slot));
    std::memcpy(data, &card, 4);
  }
  return CKR_OK;
}

// The static list lets callers keep the pointer they get from C_GetFunctionList. Entries not
// assigned here stay null.
CK_FUNCTION_LIST& FunctionList() {
  static CK_FUNCTION_LIST list = [] {
    CK_FUNCTION_LIST l{};
    l.version = {2, 20};
    l.C_Initialize = SimInitialize;
    l.C_Finalize = SimFinalize;
    l.C_GetInfo = SimGetInfo;
    l.C_GetSlotList = SimGetSlotList;
    l.C_GetSlotInfo = SimGetSlotInfo;
    l.C_GetTokenInfo = SimGetTokenInfo;
    l.C_OpenSession = SimOpenSession;
    l.C_CloseAllSessions = SimCloseAllSessions;
    l.C_GetSessionInfo = SimGetSessionInfo;
    l.C_Login = SimLogin;
    l.C_Logout = SimLogout;
    l.C_FindObjectsInit = SimFindObjectsInit;
    l.C_FindObjects = SimFindObjects;
    l.C_FindObjectsFinal = SimFindObjectsFinal;
    l.C_GetAttributeValue = SimGetAttributeValue;
    l.C_SeedRandom = SimSeedRandom;
    l.C_GenerateRandom = SimGenerateRandom;
    return l;
  }();
  return list;
}

}  // namespace

void Reset() {
  // Has to precede the assignment, which would otherwise discard the open card handles and the
  // context without closing them.
  DropPcscState(S());
  S() = State{};
}
void SetGetFunctionListResult(CK_RV rv) { S().getFunctionListResult = rv; }
void SetLibraryVersion(CK_BYTE major, CK_BYTE minor) { S().version = {major, minor}; }
// Replaces an earlier failure set for the same call but does not restart its call count.
void FailCall(Call call, CK_RV rv, unsigned skip) { S().failures[call] = {rv, skip}; }

size_t AddSlot(const std::string& description, bool tokenPresent) {
  Slot slot;
  slot.description = description;
  slot.tokenPresent = tokenPresent;
  S().slots.push_back(std::move(slot));
  // This position is what the other control functions take as slot; C_ calls need SlotId's value
  // instead.
  return S().slots.size() - 1;
}

CK_SLOT_ID SlotId(size_t slot) { return IdOfSlot(slot); }
// As in the other setters that use at(), an unknown slot throws std::out_of_range.
void SetTokenModel(size_t slot, const std::string& model) { S().slots.at(slot).model = model; }
void SetTokenSerial(size_t slot, const std::string& serial) { S().slots.at(slot).serial = serial; }
void SetUserPin(size_t slot, const std::string& pin) { S().slots.at(slot).userPin = pin; }

void AddPublicKey(size_t slot, const std::string& id) {
  S().slots.at(slot).objects.push_back({CKO_PUBLIC_KEY, Bytes(id.begin(), id.end()), {}});
}

void AddCertificate(size_t slot, const std::string& id, const Bytes& value) {
  S().slots.at(slot).objects.push_back({CKO_CERTIFICATE, Bytes(id.begin(), id.end()), value});
}

// Replaces whatever is left of an earlier script.
void ScriptLoginAnswers(const std::vector<CK_RV>& answers) { S().loginScript = answers; }
void SetDeviceError(CK_ULONG deviceError) { S().deviceError = deviceError; }

size_t AddCard(const std::string& description, const TolcardCard::Content& content) {
  const size_t slot = AddSlot(description, true);
  // The reference stays valid through the calls below, since they add objects to the slot but no
  // slots.
  Slot& s = S().slots[slot];
  s.model = content.model;
  s.serial = content.serial;
  s.userPin = content.pin;
  for (const std::string& id : content.publicKeys) AddPublicKey(slot, id);
  for (const auto& [id, value] : content.certificates) AddCertificate(slot, id, value);
  s.card = TolcardCard::CardOf(content);
  return slot;
}

void BindSlotToReader(size_t slot, const std::string& reader) {
  Slot& s = S().slots.at(slot);
  // A held handle belongs to the former reader. Zeroing it makes PcscCardOf connect to the new one
  // on next use.
  if (s.pcscCard != 0) SCardDisconnect(s.pcscCard, SCARD_LEAVE_CARD);
  s.pcscCard = 0;
  s.reader = reader;
}

LONG LastPcscError() { return S().lastPcscError; }

void SetCardFile(size_t slot, uint16_t fileId, const Bytes& content) {
  S().slots.at(slot).card.SetFile(fileId, content);
}

void InjectCardAnswer(size_t commandIndex, const Bytes& response) {
  S().cardAnswers[commandIndex].response = response;
}

void InjectPcscError(size_t commandIndex, LONG error) { S().cardAnswers[commandIndex].error = error; }

std::vector<std::string> CallLog() { return S().callLog; }
std::vector<Bytes> CardCommands() { return S().cardCommands; }
std::vector<LoginRecord> Logins() { return S().logins; }
size_t OpenSessionCount() { return S().sessions.size(); }
CK_FLAGS LastSessionFlags() { return S().lastSessionFlags; }
CK_FLAGS LastInitializeFlags() { return S().initializeFlags; }
bool InitializeArgsHadMutexes() { return S().initializeHadMutexes; }
Bytes LastSeed() { return S().lastSeed; }
SCARDHANDLE CardHandle(size_t slot) { return kCardHandleBase + static_cast<SCARDHANDLE>(slot); }

LONG Transmit(SCARDHANDLE cardHandle, const SCARD_IO_REQUEST* sendPci, const BYTE* send,
              DWORD sendLength, SCARD_IO_REQUEST* recvPci, BYTE* recv, DWORD* recvLength) {
  State& s = S();
  const size_t index = s.cardCommands.size();
  // Recorded before any check, so a refused call also takes up an index for the injected answers.
  s.cardCommands.emplace_back(send, send + sendLength);
  if (recvLength == nullptr || recv == nullptr) return SCARD_E_INVALID_PARAMETER;
  // The protocol header is recognised by its address, so a caller must pass SCARD_PCI_T1 itself
  // and not a copy of it.
  if (sendPci != SCARD_PCI_T1 || recvPci != nullptr) return SCARD_E_PROTO_MISMATCH;
  const SCARDHANDLE slot = cardHandle - kCardHandleBase;
  // A handle below the base is refused first, before the difference can serve as an index. An
  // absent token is reported as an invalid handle too.
  if (cardHandle < kCardHandleBase || slot >= static_cast<SCARDHANDLE>(s.slots.size()) ||
      !s.slots[slot].tokenPresent) {
    return SCARD_E_INVALID_HANDLE;
  }
  // The card always acts on the command; an injected answer only replaces
  // what reaches the caller.
  Bytes answer = s.slots[slot].card.Answer(s.cardCommands.back());
  const auto injected = s.cardAnswers.find(index);
  if (injected != s.cardAnswers.end() && injected->second.error != SCARD_S_SUCCESS) {
    return injected->second.error;
  }
  if (injected != s.cardAnswers.end() && injected->second.response) {
    answer = *injected->second.response;
  }
  // The needed size is reported, but the card has already acted; a retry is a new command with the
  // next index.
  if (*recvLength < answer.size()) {
    *recvLength = answer.size();
    return SCARD_E_INSUFFICIENT_BUFFER;
  }
  std::copy(answer.begin(), answer.end(), recv);
  *recvLength = answer.size();
  return SCARD_S_SUCCESS;
}

}  // namespace TolcardSim

extern "C" TOLCARD_SIM_API CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list) {
  if (list == nullptr) return CKR_ARGUMENTS_BAD;
  // A scripted failure leaves the caller's list pointer unwritten.
  const CK_RV rv = TolcardSim::S().getFunctionListResult;
  if (rv != CKR_OK) return rv;
  *list = &TolcardSim::FunctionList();
  return CKR_OK;
}
