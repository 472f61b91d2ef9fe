// Byte 0 picks the road (odd: the card-command road of a "G" model, even: a
// PKCS#11 certificate value), bytes 1-2 the caller's capacity (0 asks for
// the size); the rest is the certificate value, or the card's answers, each
// one length byte and that many bytes, to the commands in order.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cardmods/Vexfold/GpkiCard.h"
#include "testing/tolcard/TolcardSim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static GpkiCard card;
  TolcardSim::Reset();
  const size_t slot = TolcardSim::AddSlot("Fuzz Reader", true);
  const bool byCard = (data[0] & 1) != 0;
  const int capacity = (data[1] << 8) | data[2];
  data += 3;
  size -= 3;
  if (byCard) {
    TolcardSim::SetTokenModel(slot, "GFUZZ");
    TolcardSim::SetCardFile(slot, 0x4602, TolcardSim::Bytes(64, 0x30));
    for (size_t index = 0; size > 0 && index < 64; ++index) {
      const size_t n = data[0] < size - 1 ? data[0] : size - 1;
      TolcardSim::InjectCardAnswer(index, TolcardSim::Bytes(data + 1, data + 1 + n));
      data += 1 + n;
      size -= 1 + n;
    }
  } else {
    TolcardSim::AddPublicKey(slot, "K");
    TolcardSim::AddCertificate(slot, "K", TolcardSim::Bytes(data, data + size));
  }
  std::vector<unsigned char> buffer(static_cast<size_t>(capacity));
  int len = capacity;
  card.GetCertificate(byCard ? 10 : 1, capacity > 0 ? buffer.data() : nullptr, &len, nullptr);
  card.Close();
  return 0;
}
