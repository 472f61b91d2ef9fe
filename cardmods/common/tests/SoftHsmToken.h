#pragma once
#include <string>

#include "cardmods/common/tests/TemporaryFolder.h"

// One SoftHSM2 token, initialised with softhsm2-util in a temporary token
// folder with its own configuration, which SOFTHSM2_CONF points at for the
// rest of the process (each test case runs as its own process).
class SoftHsmToken {
 public:
  static constexpr const char* kLabel = "zel-test";
  static constexpr const char* kUserPin = "1234";
  static constexpr const char* kSoPin = "5678";

  SoftHsmToken();

  // The SoftHSM2 PKCS#11 module.
  static const char* ModulePath();

 private:
  TemporaryFolder m_folder;
};
