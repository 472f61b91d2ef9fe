#pragma once
// A temporary folder and registry per test, a scripted card and the
// simulated PIN library reset.
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/sigvane/SigvaneSim.h"
#include "tool/ProtectedFile.h"
#include "tool/tests/FakeCard.h"

// Present only in the programs that script the card themselves; those
// that run the real card library have the simulated vendor card instead.
namespace fakecard {
__attribute__((weak)) void Reset(std::vector<unsigned char> certificate);
}

struct TempSetup {
  std::filesystem::path root;
  TempSetup() {
    char pattern[] = "/tmp/valtrove-gui-XXXXXX";
    if (mkdtemp(pattern)) root = pattern;
    std::filesystem::create_directories(root / "registry");
    ::setenv("QX_REGISTRY_DIR", (root / "registry").c_str(), 1);
    if (&fakecard::Reset) fakecard::Reset(std::vector<unsigned char>(700, 0x5A));
    CachedCertificateSize = 0;
    SigvaneSim::Reset();
  }
  ~TempSetup() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};
