#include "cardmods/Vexfold/GpkiCard.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "cardmods/Vexfold/Vexfold.h"

namespace {

// SELECT of the PKCS#15 application by name, no response data.
constexpr unsigned char kSelectPkcs15[] = {0x00, 0xA4, 0x04, 0x0C, 0x0C, 0xA0, 0x00, 0x00, 0x00,
                                           0x63, 0x50, 0x4B, 0x43, 0x53, 0x2D, 0x31, 0x35};
// Larger files are read in chunks of this size.
constexpr size_t kReadChunk = 252;
constexpr CK_ULONG kMaxIdLength = 256;

bool IsCertType(int certType) {
  return (certType >= 1 && certType <= 6) || certType == 10 || certType == 11;
}

// The card file that holds the certificate of a type, 0 for none.
uint16_t CardFileOf(int certType) {
  switch (certType) {
    case 1: return 0x4604;
    case 2: return 0x4605;
    case 3: return 0x4606;
    case 10: return 0x4602;
    case 11: return 0x4603;
    default: return 0;
  }
}

// The DER length (header included) of the data, or false when the header
// cannot be read within the data or does not fit an int.
bool DerLength(const unsigned char* data, size_t dataLength, uint64_t* length) {
  if (dataLength < 2) return false;
  if (data[1] < 0x80) {
    *length = uint64_t{data[1]} + 2;
    return true;
  }
  const size_t n = data[1] - 0x80;
  if (n == 0 || n > 4 || 2 + n > dataLength) return false;
  uint64_t value = 0;
  for (size_t i = 0; i < n; ++i) value = (value << 8) | data[2 + i];
  *length = value + n + 2;
  return *length <= INT_MAX;
}

}  // namespace

GpkiCard::GpkiCard(std::string libraryName) : m_libraryName(std::move(libraryName)) {}

// The vendor library stays loaded and initialised until the process ends.
GpkiCard::~GpkiCard() = default;

uint32_t GpkiCard::LoadLibrary() {
  if (m_loaded) return GPKI_STATUS_OK;
  if (m_library == nullptr) {
    m_library = dlopen(m_libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_library == nullptr) return GPKI_ERR_LOAD_LIBRARY;
  }
  auto getFunctionList =
      reinterpret_cast<CK_C_GetFunctionList>(dlsym(m_library, "C_GetFunctionList"));
  if (getFunctionList == nullptr) return GPKI_ERR_INITIALIZE;
  CK_FUNCTION_LIST* functions = nullptr;
  if (getFunctionList(&functions) != CKR_OK || functions == nullptr) return GPKI_ERR_INITIALIZE;
  m_functions = functions;
  m_loaded = true;
  return GPKI_STATUS_OK;
}

CK_RV GpkiCard::InitializeLibrary() {
  CK_C_INITIALIZE_ARGS args{};
  args.flags = CKF_OS_LOCKING_OK;
  return Call(&CK_FUNCTION_LIST::C_Initialize, static_cast<void*>(&args));
}

// Both calls of C_GetSlotList (tokens present only); more slots than the
// table holds count as a failure, like a list that changed between the calls.
CK_RV GpkiCard::ReadSlotList(CK_ULONG* count) {
  CK_ULONG n = 0;
  CK_RV rv = Call(&CK_FUNCTION_LIST::C_GetSlotList, CK_BBOOL{CK_TRUE}, CK_SLOT_ID_PTR{nullptr}, &n);
  if (rv != CKR_OK) return rv;
  if (n > kMaxSlots) return CKR_BUFFER_TOO_SMALL;
  rv = Call(&CK_FUNCTION_LIST::C_GetSlotList, CK_BBOOL{CK_TRUE}, m_slots.data(), &n);
  if (rv != CKR_OK) return rv;
  *count = std::min<CK_ULONG>(n, kMaxSlots);
  return CKR_OK;
}

uint32_t GpkiCard::FindSlots(const char* readerName) {
  return readerName != nullptr ? FindSlotByReaderName(readerName) : FindTokenSlots();
}

uint32_t GpkiCard::FindTokenSlots() {
  if (!m_loaded) {
    const uint32_t rc = LoadLibrary();
    if (rc != GPKI_STATUS_OK) return rc;
    InitializeLibrary();  // the default search does not look at this answer
  }
  CK_ULONG n = 0;
  if (ReadSlotList(&n) != CKR_OK) {
    m_selectedSlot = 0;
    return GPKI_STATUS_OK;
  }
  m_slotCount = n;
  m_selectedSlot = n;  // the last slot that holds a token
  return GPKI_STATUS_OK;
}

uint32_t GpkiCard::FindSlotByReaderName(const char* readerName) {
  const uint32_t rc = LoadLibrary();
  if (rc != GPKI_STATUS_OK) return rc;
  // Initialised on every search; an earlier search's initialisation is fine.
  const CK_RV init = InitializeLibrary();
  if (init != CKR_OK && init != CKR_CRYPTOKI_ALREADY_INITIALIZED) return GPKI_ERR_INITIALIZE;
  CK_INFO info{};
  if (Call(&CK_FUNCTION_LIST::C_GetInfo, &info) != CKR_OK) return GPKI_ERR_INITIALIZE;
  if (info.libraryVersion.major < 3 || info.libraryVersion.minor < 1) {
    return GPKI_ERR_LIBRARY_VERSION;
  }
  CK_ULONG n = 0;
  if (ReadSlotList(&n) != CKR_OK) return GPKI_ERR_SLOT_LIST;
  m_slotCount = n;
  const size_t nameLength = std::strlen(readerName);
  for (size_t i = 0; i < m_slotCount; ++i) {
    CK_SLOT_INFO slotInfo{};
    if (Call(&CK_FUNCTION_LIST::C_GetSlotInfo, m_slots[i], &slotInfo) != CKR_OK) {
      return GPKI_ERR_SLOT_INFO;
    }
    if (nameLength <= sizeof slotInfo.slotDescription &&
        std::memcmp(slotInfo.slotDescription, readerName, nameLength) == 0) {
      m_selectedSlot = i + 1;
      return GPKI_STATUS_OK;
    }
  }
  return GPKI_ERR_READER_NOT_FOUND;
}

uint32_t GpkiCard::OpenCardSession() {
  if (m_selectedSlot == 0 || m_selectedSlot > m_slotCount) return GPKI_ERR_OPEN_SESSION;
  const CK_SLOT_ID slotId = m_slots[m_selectedSlot - 1];
  CK_SESSION_HANDLE handle = 0;
  if (Call(&CK_FUNCTION_LIST::C_OpenSession, slotId, CK_FLAGS{CKF_SERIAL_SESSION | CKF_RW_SESSION},
           static_cast<void*>(nullptr), CK_NOTIFY{nullptr}, &handle) != CKR_OK) {
    return GPKI_ERR_OPEN_SESSION;
  }
  // The session held before stays open on the card until the next close,
  // which closes every session of its slot.
  m_session = std::make_unique<CardSession>(CardSession{slotId, handle});
  return GPKI_STATUS_OK;
}

uint32_t GpkiCard::CloseCardSession() {
  if (m_session == nullptr) return GPKI_ERR_NO_SESSION;
  Call(&CK_FUNCTION_LIST::C_CloseAllSessions, m_session->slotId);
  m_session.reset();
  return GPKI_STATUS_OK;
}

CK_RV GpkiCard::FindObjectHandles(CK_ATTRIBUTE* objectTemplate, CK_ULONG count,
                                  std::array<CK_OBJECT_HANDLE, kMaxHandles>& handles,
                                  size_t* found) {
  const CK_SESSION_HANDLE session = m_session->handle;
  *found = 0;
  Call(&CK_FUNCTION_LIST::C_FindObjectsInit, session, objectTemplate, count);
  while (*found < handles.size()) {
    CK_OBJECT_HANDLE handle = 0;
    CK_ULONG returned = 0;
    if (Call(&CK_FUNCTION_LIST::C_FindObjects, session, &handle, CK_ULONG{1}, &returned) != CKR_OK ||
        returned == 0) {
      break;
    }
    handles[(*found)++] = handle;
  }
  return Call(&CK_FUNCTION_LIST::C_FindObjectsFinal, session);
}

uint32_t GpkiCard::ReadCertificate(int certType, unsigned char* buffer, int* len,
                                   size_t* dataLength) {
  if (m_session == nullptr) return GPKI_ERR_NO_SESSION;
  const CK_SESSION_HANDLE session = m_session->handle;
  CK_SLOT_INFO slotInfo{};
  if (Call(&CK_FUNCTION_LIST::C_GetSlotInfo, m_session->slotId, &slotInfo) != CKR_OK) {
    return GPKI_ERR_SLOT_INFO;
  }
  CK_TOKEN_INFO tokenInfo{};
  if (Call(&CK_FUNCTION_LIST::C_GetTokenInfo, m_session->slotId, &tokenInfo) != CKR_OK) {
    return GPKI_ERR_TOKEN_INFO;
  }
  // Cards of the "G" models keep their two CA certificates as plain files.
  if (tokenInfo.model[0] == 'G' && (certType == 10 || certType == 11)) {
    return ReadCertificateByApdu(slotInfo, certType, buffer, len, dataLength);
  }
  if (!IsCertType(certType)) return GPKI_ERR_CERT_TYPE;

  std::vector<unsigned char> wantedId;
  std::array<CK_OBJECT_HANDLE, kMaxHandles> handles{};
  size_t found = 0;
  if (certType <= 6) {
    CK_OBJECT_CLASS keyClass = CKO_PUBLIC_KEY;
    CK_ATTRIBUTE keyTemplate[] = {{CKA_CLASS, &keyClass, sizeof keyClass}};
    if (FindObjectHandles(keyTemplate, 1, handles, &found) != CKR_OK ||
        found < static_cast<size_t>(certType)) {
      return GPKI_ERR_NO_PUBLIC_KEY;
    }
    const CK_OBJECT_HANDLE key = handles[certType - 1];
    CK_ATTRIBUTE idTemplate[] = {{CKA_CLASS, nullptr, 0}, {CKA_ID, nullptr, 0}};
    if (Call(&CK_FUNCTION_LIST::C_GetAttributeValue, session, key, idTemplate, CK_ULONG{2}) !=
            CKR_OK ||
        idTemplate[1].ulValueLen > kMaxIdLength) {
      return GPKI_ERR_ATTRIBUTE;
    }
    CK_OBJECT_CLASS idClass = 0;
    wantedId.resize(idTemplate[1].ulValueLen);
    idTemplate[0] = {CKA_CLASS, &idClass, sizeof idClass};
    idTemplate[1] = {CKA_ID, wantedId.data(), wantedId.size()};
    if (Call(&CK_FUNCTION_LIST::C_GetAttributeValue, session, key, idTemplate, CK_ULONG{2}) !=
            CKR_OK ||
        idTemplate[1].ulValueLen > wantedId.size()) {
      return GPKI_ERR_ATTRIBUTE;
    }
    wantedId.resize(idTemplate[1].ulValueLen);
    static constexpr unsigned char kSign[] = {'S', 'I', 'G', 'N'};
    if (certType == 3 && wantedId.size() == sizeof kSign &&
        std::equal(wantedId.begin(), wantedId.end(), kSign)) {
      wantedId = {'S', 'I', 'G', 'N', '0', '2'};
    }
  } else {
    const char* id = certType == 10 ? "ROOTCACert" : "CACert";
    wantedId.assign(id, id + std::strlen(id));
  }

  CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
  CK_ATTRIBUTE certTemplate[] = {{CKA_CLASS, &certClass, sizeof certClass},
                                 {CKA_ID, wantedId.data(), wantedId.size()}};
  if (FindObjectHandles(certTemplate, 2, handles, &found) != CKR_OK || found == 0) {
    return GPKI_ERR_CERT_NOT_FOUND;
  }
  const CK_OBJECT_HANDLE cert = handles[0];
  CK_ATTRIBUTE value = {CKA_VALUE, nullptr, 0};
  if (Call(&CK_FUNCTION_LIST::C_GetAttributeValue, session, cert, &value, CK_ULONG{1}) != CKR_OK ||
      value.ulValueLen > INT_MAX) {
    return GPKI_ERR_ATTRIBUTE;
  }
  const int size = static_cast<int>(value.ulValueLen);
  if (buffer == nullptr) {
    *len = size;
    return GPKI_STATUS_OK;
  }
  if (*len < size) {
    *len = size;
    return GPKI_ERR_BUFFER_TOO_SMALL;
  }
  value = {CKA_VALUE, buffer, static_cast<CK_ULONG>(*len)};
  if (Call(&CK_FUNCTION_LIST::C_GetAttributeValue, session, cert, &value, CK_ULONG{1}) != CKR_OK ||
      value.ulValueLen > static_cast<CK_ULONG>(*len)) {
    return GPKI_ERR_ATTRIBUTE;
  }
  *len = static_cast<int>(value.ulValueLen);
  *dataLength = value.ulValueLen;
  return GPKI_STATUS_OK;
}

uint32_t GpkiCard::ReadCertificateByApdu(const CK_SLOT_INFO& slotInfo, int certType,
                                         unsigned char* buffer, int* len, size_t* dataLength) {
  // The vendor library hands out its PC/SC card handle this way: seeded with
  // the slot information (up to its first zero byte), the next 4 random
  // bytes are the handle. Both answers are ignored, as the vendor's are.
  unsigned char seed[sizeof(CK_SLOT_INFO)];
  std::memcpy(seed, &slotInfo, sizeof seed);
  const void* zero = std::memchr(seed, 0, sizeof seed);
  const CK_ULONG seedLength =
      zero != nullptr ? static_cast<const unsigned char*>(zero) - seed : sizeof seed;
  Call(&CK_FUNCTION_LIST::C_SeedRandom, m_session->handle, seed, seedLength);
  unsigned char handleBytes[4] = {};
  Call(&CK_FUNCTION_LIST::C_GenerateRandom, m_session->handle, handleBytes, CK_ULONG{4});
  uint32_t handle32 = 0;
  std::memcpy(&handle32, handleBytes, sizeof handle32);
  const auto card = static_cast<SCARDHANDLE>(handle32);

  const uint32_t rc = TransmitApdu(card, kSelectPkcs15, sizeof kSelectPkcs15);
  if (rc != GPKI_STATUS_OK) return rc;
  const uint16_t fileId = CardFileOf(certType);
  if (fileId == 0) return GPKI_ERR_APDU_CERT_TYPE;
  return ReadCardFile(card, fileId, buffer, len, dataLength);
}

uint32_t GpkiCard::ReadCardFile(SCARDHANDLE card, uint16_t fileId, unsigned char* buffer,
                                int* len, size_t* dataLength) {
  const unsigned char select[] = {0x00, 0xA4, 0x00, 0x00, 0x02,
                                  static_cast<unsigned char>(fileId >> 8),
                                  static_cast<unsigned char>(fileId & 0xFF)};
  uint32_t rc = TransmitApdu(card, select, sizeof select);
  if (rc != GPKI_STATUS_OK) return rc;
  if (m_receiveLength < 6 + 2) return GPKI_ERR_SHORT_RESPONSE;  // no room for the size
  const int size = (m_receive[4] << 8) | m_receive[5];
  if (buffer == nullptr) {
    *len = size;
    return GPKI_STATUS_OK;
  }
  if (*len < size) {
    *len = size;
    return GPKI_ERR_BUFFER_TOO_SMALL;
  }

  // Every chunk must arrive whole and with 0x9000: a file read with a gap is
  // a corrupted certificate.
  auto readChunk = [&](size_t offset, size_t count, unsigned char le) -> uint32_t {
    const unsigned char readBinary[] = {0x00, 0xB0, static_cast<unsigned char>(offset >> 8),
                                        static_cast<unsigned char>(offset & 0xFF), le};
    const uint32_t answer = TransmitApdu(card, readBinary, sizeof readBinary);
    if (answer != GPKI_STATUS_OK) return answer;
    if (m_receiveLength - 2 < count) return GPKI_ERR_SHORT_RESPONSE;
    std::memcpy(buffer + offset, m_receive.data(), count);
    return GPKI_STATUS_OK;
  };
  const size_t total = static_cast<size_t>(size);
  if (total < kReadChunk + 1) {
    rc = readChunk(0, total, 0x00);
  } else {
    size_t offset = 0;
    rc = GPKI_STATUS_OK;
    while (rc == GPKI_STATUS_OK && total - offset >= kReadChunk + 1) {
      rc = readChunk(offset, kReadChunk, static_cast<unsigned char>(kReadChunk));
      offset += kReadChunk;
    }
    if (rc == GPKI_STATUS_OK) {
      const size_t rest = total - offset;
      rc = readChunk(offset, rest, static_cast<unsigned char>(rest));
    }
  }
  if (rc == GPKI_STATUS_OK) *dataLength = total;
  return rc;
}

uint32_t GpkiCard::TransmitApdu(SCARDHANDLE card, const unsigned char* command, size_t length) {
  m_receive.fill(0);
  DWORD received = m_receive.size();
  const LONG rv = SCardTransmit(card, SCARD_PCI_T1, command, static_cast<DWORD>(length), nullptr,
                                m_receive.data(), &received);
  if (rv != SCARD_S_SUCCESS) {
    m_receiveLength = 0;
    return static_cast<uint32_t>(rv);
  }
  m_receiveLength = std::min<size_t>(received, m_receive.size());
  if (m_receiveLength < 2) return GPKI_ERR_SHORT_RESPONSE;
  const unsigned sw1 = m_receive[m_receiveLength - 2];
  const unsigned sw2 = m_receive[m_receiveLength - 1];
  if (sw1 == 0x61) return GPKI_STATUS_OK;  // more data waiting: the command itself worked
  return sw1 * 256 + sw2;
}

uint32_t GpkiCard::LoginUser(const char* pin) {
  if (m_session == nullptr) return GPKI_ERR_NO_SESSION;
  if (pin == nullptr) return GPKI_ERR_ARGUMENTS;
  const CK_SESSION_HANDLE session = m_session->handle;
  auto login = [&] {
    return Call(&CK_FUNCTION_LIST::C_Login, session, CK_USER_TYPE{CKU_USER},
                reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(pin)),
                static_cast<CK_ULONG>(std::strlen(pin)));
  };
  CK_RV rv = login();
  if (rv == CKR_OK) return GPKI_STATUS_OK;
  if (rv == CKR_USER_ALREADY_LOGGED_IN) {
    Call(&CK_FUNCTION_LIST::C_Logout, session);
    rv = login();
    return rv == CKR_OK ? GPKI_STATUS_OK : MapPinError(rv);
  }
  if (rv == CKR_PIN_INCORRECT || rv == CKR_PIN_LOCKED) return MapPinError(rv);
  return static_cast<uint32_t>(rv);
}

// The card's own status for a refused PIN (such as 0x63Cx, tries left) is
// more telling than the PKCS#11 code, when the library reports one.
uint32_t GpkiCard::MapPinError(CK_RV code) {
  CK_SESSION_INFO info{};
  if (Call(&CK_FUNCTION_LIST::C_GetSessionInfo, m_session->handle, &info) == CKR_OK &&
      (info.ulDeviceError & 0x6000) == 0x6000) {
    return static_cast<uint32_t>(info.ulDeviceError);
  }
  return static_cast<uint32_t>(code);
}

uint32_t GpkiCard::ReadTokenSerial(char* dst) {
  if (m_session == nullptr) return GPKI_ERR_NO_SESSION;
  if (dst == nullptr) return GPKI_ERR_ARGUMENTS;
  CK_TOKEN_INFO tokenInfo{};
  if (Call(&CK_FUNCTION_LIST::C_GetTokenInfo, m_session->slotId, &tokenInfo) != CKR_OK) {
    return GPKI_ERR_TOKEN_INFO;
  }
  // Copied as the library reports it, padding included.
  std::memcpy(dst, tokenInfo.serialNumber, sizeof tokenInfo.serialNumber);
  dst[sizeof tokenInfo.serialNumber] = '\0';
  return GPKI_STATUS_OK;
}

uint32_t GpkiCard::GetCertificate(int certType, unsigned char* dst, int* len,
                                  const char* readerName) {
  if (len == nullptr || (*len > 0 && dst == nullptr)) return GPKI_ERR_ARGUMENTS;
  uint32_t rc = FindSlots(readerName);
  if (rc != GPKI_STATUS_OK) return rc;
  rc = OpenCardSession();
  if (rc != GPKI_STATUS_OK) return rc;

  size_t dataLength = 0;
  if (*len == 0) {
    // The size query returns without closing, whatever the read answered:
    // its session stays held for the caller's next call.
    rc = ReadCertificate(certType, nullptr, len, &dataLength);
    return rc == GPKI_STATUS_OK ? GPKI_CERT_SIZE_RETURNED : rc;
  }

  // The capacity is *len; the spare byte keeps data() a real buffer even for
  // a capacity of 0 or less, which must not turn into a size query.
  std::vector<unsigned char> work(static_cast<size_t>(std::max(*len, 0)) + 1);
  rc = ReadCertificate(certType, work.data(), len, &dataLength);
  if (rc != GPKI_STATUS_OK) {
    CloseCardSession();
    return rc;
  }
  uint64_t derLength = 0;
  if (!DerLength(work.data(), dataLength, &derLength)) {
    CloseCardSession();
    return GPKI_ERR_BAD_CERTIFICATE;
  }
  // Only the bytes actually read count: a header claiming more means the
  // certificate is longer than what we have.
  if (derLength > dataLength) {
    *len = static_cast<int>(derLength);
    CloseCardSession();
    return GPKI_CERT_SIZE_RETURNED;
  }
  *len = static_cast<int>(derLength);
  std::memcpy(dst, work.data(), derLength);
  rc = CloseCardSession();
  return rc == GPKI_STATUS_OK ? 0 : rc;
}

uint32_t GpkiCard::Initialize(const char* readerName) {
  uint32_t rc = FindSlots(readerName);
  if (rc != GPKI_STATUS_OK) return rc;
  rc = OpenCardSession();
  return rc == GPKI_STATUS_OK ? 0 : rc;
}

uint32_t GpkiCard::Close() {
  return CloseCardSession() == GPKI_STATUS_OK ? 0 : GPKI_ERR_NO_SESSION;
}

uint32_t GpkiCard::VerifyUserPin(const char* pin) {
  const uint32_t rc = LoginUser(pin);
  return rc == GPKI_STATUS_OK ? 0 : rc;
}

uint32_t GpkiCard::ReadCardId(char* dst) { return ReadTokenSerial(dst); }
