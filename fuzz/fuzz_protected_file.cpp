// Restores arbitrary bytes as a protected file against a scripted card.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tool/ProtectedFile.h"
#include "tool/tests/FakeCard.h"
#include "tool/tests/MessageRecorder.h"

namespace {
std::string TempBase() {
  static const std::string base = "/tmp/fuzz-qv-" + std::to_string(getpid());
  return base;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The certificate the seeds were stored with: 16 bytes of 0x30, 0x0e, 0x41...
  std::vector<unsigned char> certificate(16, 0x41);
  certificate[0] = 0x30;
  certificate[1] = 0x0e;
  fakecard::Reset(certificate);
  CachedCertificateSize = 0;
  RecordedMessages().clear();

  const std::string in = TempBase() + ".qv";
  const std::string out = TempBase() + ".out";
  FILE* f = std::fopen(in.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  DecodeFile(in.c_str(), out.c_str());
  std::remove(out.c_str());
  std::remove(in.c_str());
  return 0;
}
