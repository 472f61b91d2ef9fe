/*
 * Reads, writes and deletes text values under HKEY_CLASSES_ROOT. Each method copies its
 * string_view arguments into std::string first, because the registry calls expect null-terminated
 * text and a view need not end in a null. A key that is opened here is closed before the method
 * returns, so no handle or other state passes from one call to the next.
 */
#include "platform/com/ComRegistry.h"

#include "platform/registry/Registry.h"

#include <string>

namespace platform {

bool ComRegistry::SetString(std::string_view keyPath, std::string_view valueName, std::string_view value) {
  HKEY key = nullptr;
  const std::string path(keyPath);
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  const std::string name(valueName);
  const std::string data(value);
  // The size counts the terminating null, as is usual for REG_SZ: "abc" is written with size 4.
  const LSTATUS st = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const uint8_t*>(data.c_str()),
                                    static_cast<uint32_t>(data.size() + 1));
  RegCloseKey(key);
  return st == ERROR_SUCCESS;
}

std::optional<std::string> ComRegistry::GetString(std::string_view keyPath, std::string_view valueName) {
  HKEY key = nullptr;
  const std::string path(keyPath);
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  const std::string name(valueName);
  uint32_t type = 0;
  uint32_t size = 0;
  std::optional<std::string> out;
  // Without a buffer this call reports just type and size, so a value of another type is turned
  // away before anything is allocated.
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::string data(size, '\0');
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<uint8_t*>(data.data()), &size) ==
        ERROR_SUCCESS) {
      // The second call sets size to what it really wrote. Stored text may or may not carry its
      // null, so trailing nulls are dropped: 4 bytes "abc\0" give "abc".
      data.resize(size);
      while (!data.empty() && data.back() == '\0') data.pop_back();
      out = std::move(data);
    }
  }
  RegCloseKey(key);
  return out;
}

bool ComRegistry::DeleteTree(std::string_view keyPath) {
  const std::string path(keyPath);
  const LSTATUS st = RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
  return st == ERROR_SUCCESS || st == ERROR_FILE_NOT_FOUND;
}

bool ComRegistry::KeyExists(std::string_view keyPath) {
  HKEY key = nullptr;
  const std::string path(keyPath);
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace platform
