#pragma once
// String values under HKEY_CLASSES_ROOT, as COM registration reads and writes them.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class ComRegistry {
 public:
  // Creates the key as needed and stores the value (empty name: the default value).
  static bool SetString(std::string_view keyPath, std::string_view valueName, std::string_view value);
  static std::optional<std::string> GetString(std::string_view keyPath, std::string_view valueName = {});
  // Deletes the key and all beneath it; a missing key is no failure.
  static bool DeleteTree(std::string_view keyPath);
  static bool KeyExists(std::string_view keyPath);
};

}  // namespace platform
