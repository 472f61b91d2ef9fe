#pragma once
// The registry's storage: one SQLite database per hive in the folder named by
// the environment variable QX_REGISTRY_DIR (default: $XDG_CONFIG_HOME, else
// ~/.config, followed by "qunx/registry"). Every change is one transaction, so
// several processes can share the hives; readers never see half a change.
#include "platform/registry/Registry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryHive { ClassesRoot, CurrentUser, LocalMachine };

// Key ids are never reused, so a handle to a deleted key stays invalid.
using RegistryKeyId = int64_t;
inline constexpr RegistryKeyId kRegistryRootKey = 0;

class RegistryStore {
 public:
  static RegistryStore& Instance();

  // The folder the hives live in, as the environment gives it now.
  static std::string HiveFolder();
  static std::string HiveFileName(RegistryHive hive);

  // Opens (or with create, creates) the key at a backslash-separated path below parent.
  LSTATUS OpenKey(RegistryHive hive, RegistryKeyId parent, std::string_view path, bool create, RegistryKeyId& id,
                  bool* created = nullptr);
  LSTATUS SetValue(RegistryHive hive, RegistryKeyId key, std::string_view name, uint32_t type,
                   std::string_view data);
  LSTATUS GetValue(RegistryHive hive, RegistryKeyId key, std::string_view name, uint32_t& type, std::string& data);
  LSTATUS DeleteValue(RegistryHive hive, RegistryKeyId key, std::string_view name);
  // Without tree, a key that has subkeys is refused with ERROR_ACCESS_DENIED.
  LSTATUS DeleteKey(RegistryHive hive, RegistryKeyId parent, std::string_view path, bool tree);
  // Deletes every subkey and value of the key, keeping the key.
  LSTATUS ClearKey(RegistryHive hive, RegistryKeyId key);
  LSTATUS EnumKey(RegistryHive hive, RegistryKeyId key, uint32_t index, std::string& name);
  LSTATUS EnumValue(RegistryHive hive, RegistryKeyId key, uint32_t index, std::string& name, uint32_t& type,
                    std::string& data);

  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

 private:
  class Hive;
  RegistryStore();
  ~RegistryStore();
  Hive& HiveOf(RegistryHive hive);

  std::mutex mutex_;  // guards hives_ (each Hive guards its own connection)
  std::unique_ptr<Hive> hives_[3];
};

}  // namespace platform
