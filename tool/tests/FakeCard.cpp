/*
 * Answers the certificate call from one shared script, which tests change through Card and start
 * afresh with Reset. A call with *len at 0 is a size query and is counted; other calls copy the
 * certificate.
 */
#include "tool/tests/FakeCard.h"

#include <cstring>

#include "cardmods/Vexfold/Vexfold.h"

namespace fakecard {
namespace {
Script script;
int sizeQueries = 0;
}  // namespace

Script& Card() { return script; }
void Reset(std::vector<unsigned char> certificate) {
  script = Script{};
  script.certificate = std::move(certificate);
  sizeQueries = 0;
}
int SizeQueries() { return sizeQueries; }

}  // namespace fakecard

extern "C" uint32_t GetCertificateFromGPKICard(int certType, unsigned char* dst, int* len, const char* readerName) {
  using fakecard::script;
  if (certType != 2 || readerName != nullptr || len == nullptr) return GPKI_ERR_ARGUMENTS;
  if (!script.present) return GPKI_ERR_READER_NOT_FOUND;
  const int size = static_cast<int>(script.certificate.size());
  if (*len == 0) {
    ++fakecard::sizeQueries;
    *len = script.sizeLength != 0 ? script.sizeLength : size;
    return script.sizeAnswer;
  }
  // A larger buffer is fine: with *len at 2048 and a certificate of 1187 bytes, *len comes back as
  // 1187.
  if (*len < size) return GPKI_ERR_BUFFER_TOO_SMALL;
  std::memcpy(dst, script.certificate.data(), script.certificate.size());
  *len = size;
  return 0;
}
