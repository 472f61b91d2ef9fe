#pragma once
// The registry as the VCL's TRegistry offers it, over the registry layer.
// Strings are kept in UTF-8, booleans as DWORD 0 or 1.
#include <QString>

#include "platform/registry/Registry.h"

namespace Vcl {

class TRegistry {
 public:
  TRegistry() = default;
  ~TRegistry() { CloseKey(); }
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  platform::HKEY RootKey = platform::HKEY_CURRENT_USER;
  // Opens a key below the root ("\Software\Maker\App\" or without the
  // backslashes), creating it when allowed; false when it cannot.
  bool OpenKey(const QString& key, bool canCreate);
  void CloseKey();
  bool ValueExists(const QString& name) const;
  // A missing or non-string value reads as the empty text.
  QString ReadString(const QString& name) const;
  // A missing value reads as false.
  bool ReadBool(const QString& name) const;
  // False when the value could not be written.
  bool WriteString(const QString& name, const QString& value);
  bool WriteBool(const QString& name, bool value);

 private:
  platform::HKEY FKey = nullptr;
};

}  // namespace Vcl
