/*
 * Translates Win32 registry calls into calls on RegistryStore. Apart from RegCloseKey, a call
 * first turns its HKEY into a hive and a key id, then checks its arguments, and finally maps the
 * store's answer onto the caller's buffers. A handle is only a heap-allocated pair made by
 * OpenOrCreate and freed by RegCloseKey; it caches nothing of the key. String values are stored
 * without their terminator and get it back on reading, so the setter and both readers have to
 * agree on that.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/RegistryStore.h"

#include <cstring>
#include <new>
#include <string>

namespace platform {

// An open key: its hive and its id in the hive's store.
struct HKEY__ {
  RegistryHive hive;
  RegistryKeyId id;
};

namespace {

// The predefined roots are compared first because they are plain numbers cast to pointers and must
// not be dereferenced. Any other non-null key is dereferenced, so it must be a handle that is
// still open.
bool Resolve(HKEY key, RegistryHive& hive, RegistryKeyId& id) {
  if (key == HKEY_CLASSES_ROOT) {
    hive = RegistryHive::ClassesRoot;
    id = kRegistryRootKey;
  } else if (key == HKEY_CURRENT_USER) {
    hive = RegistryHive::CurrentUser;
    id = kRegistryRootKey;
  } else if (key == HKEY_LOCAL_MACHINE) {
    hive = RegistryHive::LocalMachine;
    id = kRegistryRootKey;
  } else if (key == nullptr) {
    return false;
  } else {
    hive = key->hive;
    id = key->id;
  }
  return true;
}

bool IsPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// A string_view must not be built from a null pointer; null becomes the empty name, which means
// the default value or, as a subkey, the key itself.
std::string_view NameOf(const char* name) { return name ? std::string_view(name) : std::string_view(); }

// Clears *result before anything else can fail, so the caller sees a handle only on success. Each
// success allocates a new handle, even for a key already open, and each needs its own RegCloseKey.
LSTATUS OpenOrCreate(HKEY hKey, const char* subKey, bool create, PHKEY result, uint32_t* disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegistryHive hive;
  RegistryKeyId parent;
  if (!Resolve(hKey, hive, parent)) return ERROR_INVALID_HANDLE;
  RegistryKeyId id = 0;
  bool created = false;
  const LSTATUS st = RegistryStore::Instance().OpenKey(hive, parent, NameOf(subKey), create, id, &created);
  if (st != ERROR_SUCCESS) return st;
  auto* handle = new (std::nothrow) HKEY__{hive, id};
  if (handle == nullptr) return ERROR_OUTOFMEMORY;
  *result = handle;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

}  // namespace

// The reserved, class, options, access and security arguments are ignored.
LSTATUS RegCreateKeyExA(HKEY hKey, const char* lpSubKey, uint32_t, char*, uint32_t, REGSAM, void*, PHKEY phkResult,
                        uint32_t* lpdwDisposition) {
  return OpenOrCreate(hKey, lpSubKey, true, phkResult, lpdwDisposition);
}

LSTATUS RegOpenKeyExA(HKEY hKey, const char* lpSubKey, uint32_t, REGSAM, PHKEY phkResult) {
  return OpenOrCreate(hKey, lpSubKey, false, phkResult, nullptr);
}

LSTATUS RegCloseKey(HKEY hKey) {
  if (hKey == nullptr) return ERROR_INVALID_HANDLE;
  // The roots were never allocated, so closing one does nothing and still succeeds.
  if (!IsPredefined(hKey)) delete hKey;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY hKey, const char* lpValueName, uint32_t, uint32_t dwType, const uint8_t* lpData,
                       uint32_t cbData) {
  RegistryHive hive;
  RegistryKeyId id;
  if (!Resolve(hKey, hive, id)) return ERROR_INVALID_HANDLE;
  // Null data with length 0 is allowed and stores an empty value.
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  if (dwType == REG_DWORD && cbData != 4) return ERROR_INVALID_PARAMETER;
  std::string_view data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
  if (dwType == REG_SZ || dwType == REG_EXPAND_SZ) {
    // Stored without the terminator, which the caller may or may not have counted.
    const auto nul = data.find('\0');
    // Text ends at the first NUL: "ab" passed with cbData 2 or 3 is stored as the same two bytes,
    // and bytes after an embedded NUL are dropped.
    if (nul != std::string_view::npos) data = data.substr(0, nul);
  }
  return RegistryStore::Instance().SetValue(hive, id, NameOf(lpValueName), dwType, data);
}

LSTATUS RegQueryValueExA(HKEY hKey, const char* lpValueName, uint32_t*, uint32_t* lpType, uint8_t* lpData,
                         uint32_t* lpcbData) {
  RegistryHive hive;
  RegistryKeyId id;
  if (!Resolve(hKey, hive, id)) return ERROR_INVALID_HANDLE;
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  uint32_t type = REG_NONE;
  std::string data;
  const LSTATUS st = RegistryStore::Instance().GetValue(hive, id, NameOf(lpValueName), type, data);
  if (st != ERROR_SUCCESS) return st;
  // Added before the size is taken, so a stored "ab" reports and needs 3 bytes.
  if (type == REG_SZ || type == REG_EXPAND_SZ) data.push_back('\0');
  // Written before the buffer is checked, so the type is delivered even with ERROR_MORE_DATA.
  if (lpType) *lpType = type;
  if (lpcbData == nullptr) return ERROR_SUCCESS;
  const auto size = static_cast<uint32_t>(data.size());
  if (lpData == nullptr) {
    *lpcbData = size;
    return ERROR_SUCCESS;
  }
  if (*lpcbData < size) {
    *lpcbData = size;
    return ERROR_MORE_DATA;
  }
  std::memcpy(lpData, data.data(), size);
  *lpcbData = size;
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueA(HKEY hKey, const char* lpValueName) {
  RegistryHive hive;
  RegistryKeyId id;
  if (!Resolve(hKey, hive, id)) return ERROR_INVALID_HANDLE;
  return RegistryStore::Instance().DeleteValue(hive, id, NameOf(lpValueName));
}

LSTATUS RegDeleteKeyA(HKEY hKey, const char* lpSubKey) {
  RegistryHive hive;
  RegistryKeyId id;
  if (!Resolve(hKey, hive, id)) return ERROR_INVALID_HANDLE;
  // An empty subkey passes this test but is refused by the store with the same code, so hKey
  // itself cannot be deleted here.
  if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
  return RegistryStore::Instance().DeleteKey(hive, id, lpSubKey, false);
}

LSTATUS RegDeleteTreeA(HKEY hKey, const char* lpSubKey) {
  RegistryHive hive;
  RegistryKeyId id;
  if (!Resolve(hKey, hive, id)) return ERROR_INVALID_HANDLE;
  // An empty subkey counts as null: the contents of hKey go, while the key and its handles stay
  // usable.
  if (lpSubKey == nullptr || *lpSubKey == '\0') return RegistryStore::Instance().ClearKey(hive, id);
  return RegistryStore::Instance().DeleteKey(hive, id, lpSubKey, true);
}

LSTATUS RegEnumKeyExA(HKEY hKey, uint32_t dwIndex, char* lpName, uint32_t* lpcchName, uint32_t*, char*, uint32_t*,
                      void*) {
  RegistryHive hive;
  RegistryKeyId id;
  if (!Resolve(hKey, hive, id)) return ERROR_INVALID_HANDLE;
  if (lpName == nullptr || lpcchName == nullptr) return ERROR_INVALID_PARAMETER;
  std::string name;
  const LSTATUS st = RegistryStore::Instance().EnumKey(hive, id, dwIndex, name);
  if (st != ERROR_SUCCESS) return st;
  // The count includes the terminator on the way in but not on the way out: "Run" needs room for 4
  // and returns 3. When the room is short the count is left as it was.
  if (*lpcchName < name.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(lpName, name.c_str(), name.size() + 1);
  *lpcchName = static_cast<uint32_t>(name.size());
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueA(HKEY hKey, uint32_t dwIndex, char* lpValueName, uint32_t* lpcchValueName, uint32_t*,
                      uint32_t* lpType, uint8_t* lpData, uint32_t* lpcbData) {
  RegistryHive hive;
  RegistryKeyId id;
  if (!Resolve(hKey, hive, id)) return ERROR_INVALID_HANDLE;
  if (lpValueName == nullptr || lpcchValueName == nullptr) return ERROR_INVALID_PARAMETER;
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  std::string name;
  std::string data;
  uint32_t type = REG_NONE;
  const LSTATUS st = RegistryStore::Instance().EnumValue(hive, id, dwIndex, name, type, data);
  if (st != ERROR_SUCCESS) return st;
  if (type == REG_SZ || type == REG_EXPAND_SZ) data.push_back('\0');
  // Both size checks come before any copying, so a short buffer never leaves a name without its
  // data. A short name buffer changes nothing; a short data buffer only receives the needed size
  // in *lpcbData.
  if (*lpcchValueName < name.size() + 1) return ERROR_MORE_DATA;
  const auto size = static_cast<uint32_t>(data.size());
  if (lpData != nullptr && *lpcbData < size) {
    *lpcbData = size;
    return ERROR_MORE_DATA;
  }
  std::memcpy(lpValueName, name.c_str(), name.size() + 1);
  *lpcchValueName = static_cast<uint32_t>(name.size());
  if (lpType) *lpType = type;
  if (lpData) std::memcpy(lpData, data.data(), size);
  if (lpcbData) *lpcbData = size;
  return ERROR_SUCCESS;
}

}  // namespace platform
