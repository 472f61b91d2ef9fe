/*
 * Makes a uniquely named folder with mkdtemp and deletes it recursively on destruction.
 */
#include "cardmods/common/tests/TemporaryFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelpkcs11-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp replaces the X characters in place, so it needs a writable, terminated copy.
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr)
    throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
  m_path = buffer.data();
}

TemporaryFolder::~TemporaryFolder() {
  // With an error_code remove_all reports failure without throwing from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}
