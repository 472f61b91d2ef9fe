/*
 * Reads and writes text and boolean values under one open key at a time. OpenKey has to succeed
 * first; without an open key, reads answer empty or false and writes fail.
 */
#include "platform/vcl/TRegistry.h"

#include <string>

namespace Vcl {

using namespace platform;

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
  // The old key is closed before the attempt, so a failed open leaves no key open rather than the
  // previous one.
  CloseKey();
  QString path = key;
  while (path.startsWith('\\')) path.remove(0, 1);
  while (path.endsWith('\\')) path.chop(1);
  const std::string bytes = path.toStdString();
  HKEY opened = nullptr;
  const LSTATUS rc = canCreate ? RegCreateKeyExA(RootKey, bytes.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                 KEY_ALL_ACCESS, nullptr, &opened, nullptr)
                               : RegOpenKeyExA(RootKey, bytes.c_str(), 0, KEY_ALL_ACCESS, &opened);
  if (rc != ERROR_SUCCESS) return false;
  FKey = opened;
  return true;
}

void TRegistry::CloseKey() {
  if (FKey) RegCloseKey(FKey);
  // Cleared so that a second call, or the destructor, does not close the same handle again.
  FKey = nullptr;
}

bool TRegistry::ValueExists(const QString& name) const {
  if (!FKey) return false;
  return RegQueryValueExA(FKey, name.toStdString().c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

QString TRegistry::ReadString(const QString& name) const {
  if (!FKey) return QString();
  const std::string n = name.toStdString();
  uint32_t type = 0, size = 0;
  // The first call asks only for the type and the byte count, which sizes the buffer for the
  // second.
  if (RegQueryValueExA(FKey, n.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return QString();
  if (type != REG_SZ && type != REG_EXPAND_SZ) return QString();
  std::string data(size, '\0');
  if (RegQueryValueExA(FKey, n.c_str(), nullptr, &type, reinterpret_cast<uint8_t*>(data.data()), &size) !=
      ERROR_SUCCESS)
    return QString();
  // The stored size normally counts the closing zero: "abc" comes back as 4 bytes and is trimmed
  // to 3. Text stored without a zero is kept whole.
  data.resize(size);
  while (!data.empty() && data.back() == '\0') data.pop_back();
  return QString::fromStdString(data);
}

bool TRegistry::ReadBool(const QString& name) const {
  if (!FKey) return false;
  uint32_t type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExA(FKey, name.toStdString().c_str(), nullptr, &type, reinterpret_cast<uint8_t*>(&value), &size) !=
      ERROR_SUCCESS)
    return false;
  // Only a DWORD counts, so the string "1" reads as false.
  return type == REG_DWORD && value != 0;
}

bool TRegistry::WriteString(const QString& name, const QString& value) {
  if (!FKey) return false;
  const std::string data = value.toStdString();
  // The extra byte is the closing zero that REG_SZ data includes.
  return RegSetValueExA(FKey, name.toStdString().c_str(), 0, REG_SZ, reinterpret_cast<const uint8_t*>(data.c_str()),
                        static_cast<uint32_t>(data.size() + 1)) == ERROR_SUCCESS;
}

bool TRegistry::WriteBool(const QString& name, bool value) {
  if (!FKey) return false;
  const uint32_t v = value ? 1 : 0;
  return RegSetValueExA(FKey, name.toStdString().c_str(), 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&v),
                        sizeof v) == ERROR_SUCCESS;
}

}  // namespace Vcl
