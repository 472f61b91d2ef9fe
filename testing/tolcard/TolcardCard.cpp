#include "testing/tolcard/TolcardCard.h"

#include <algorithm>
#include <stdexcept>

namespace TolcardCard {
namespace {

constexpr unsigned char kPkcs15Aid[] = {0xA0, 0x00, 0x00, 0x00, 0x63, 0x50,
                                        0x4B, 0x43, 0x53, 0x2D, 0x31, 0x35};

Bytes Status(uint16_t sw) { return {static_cast<unsigned char>(sw >> 8), static_cast<unsigned char>(sw)}; }

// A SEQUENCE of `total` bytes, header included, whose content bytes follow
// from `seed`, so that every certificate is recognisable.
Bytes Der(size_t total, unsigned char seed) {
  const size_t content = total - 4;
  Bytes der = {0x30, 0x82, static_cast<unsigned char>(content >> 8),
               static_cast<unsigned char>(content & 0xFF)};
  for (size_t i = der.size(); i < total; ++i) der.push_back(static_cast<unsigned char>(seed + i * 13));
  return der;
}

}  // namespace

void Card::SetPin(std::string pin) {
  m_pin = std::move(pin);
  m_triesLeft = kPinTries;
}

void Card::Reset() {
  m_applicationSelected = false;
  m_selectedFile.reset();
}

// VERIFY of the user PIN: without data it reports the tries left; a wrong
// PIN uses one up, the last one locks the PIN.
Bytes Card::Verify(const Bytes& c) {
  if (c[2] != 0x00 || c[3] != kUserPinReference) return Status(0x6A88);
  if (c.size() == 4) return Status(m_triesLeft == 0 ? 0x6983 : 0x63C0 | m_triesLeft);
  if (c.size() != 5u + c[4] || c[4] == 0) return Status(0x6700);
  if (m_triesLeft == 0) return Status(0x6983);
  const bool matches = std::string(c.begin() + 5, c.end()) == m_pin;
  if (matches) {
    m_triesLeft = kPinTries;
    return Status(0x9000);
  }
  --m_triesLeft;
  return Status(m_triesLeft == 0 ? 0x6983 : 0x63C0 | m_triesLeft);
}

Bytes Card::Answer(const Bytes& c) {
  if (c.size() < 4) return Status(0x6700);
  if (c[0] != 0x00) return Status(0x6E00);
  if (c[1] == 0x20) return Verify(c);
  if (c[1] == 0xA4 && c[2] == 0x04) {  // SELECT by name
    if (c.size() < 5 || c.size() != 5u + c[4]) return Status(0x6700);
    if (c[4] != sizeof kPkcs15Aid || !std::equal(kPkcs15Aid, kPkcs15Aid + sizeof kPkcs15Aid, c.begin() + 5)) {
      return Status(0x6A82);
    }
    m_applicationSelected = true;
    m_selectedFile.reset();
    return Status(0x9000);
  }
  if (c[1] == 0xA4 && c[2] == 0x00) {  // SELECT FILE by ID
    if (c.size() != 7 || c[4] != 2) return Status(0x6700);
    const uint16_t id = static_cast<uint16_t>(c[5] << 8 | c[6]);
    const auto it = m_files.find(id);
    if (!m_applicationSelected || it == m_files.end()) return Status(0x6A82);
    m_selectedFile = id;
    const size_t size = it->second.size();
    // FCP with the file size at bytes 4 and 5.
    return {0x62, 0x04, 0x80, 0x02, static_cast<unsigned char>(size >> 8),
            static_cast<unsigned char>(size), 0x90, 0x00};
  }
  if (c[1] == 0xB0) {  // READ BINARY
    if (c.size() != 5) return Status(0x6700);
    if (!m_selectedFile) return Status(0x6986);
    const Bytes& file = m_files[*m_selectedFile];
    const size_t offset = static_cast<size_t>(c[2] << 8 | c[3]);
    if (offset > file.size()) return Status(0x6B00);
    const size_t wanted = c[4] == 0 ? 256 : c[4];
    const size_t count = std::min(wanted, file.size() - offset);
    Bytes answer(file.begin() + offset, file.begin() + offset + count);
    // Short read: a Le of 0 means "up to 256"; an explicit Le past the end warns.
    const uint16_t sw = (count < wanted && c[4] != 0) ? 0x6282 : 0x9000;
    const Bytes status = Status(sw);
    answer.insert(answer.end(), status.begin(), status.end());
    return answer;
  }
  return Status(0x6D00);
}

Bytes Atr() {
  // TS, T0 (TD1 follows, 8 historical bytes), TD1 (T=1, nothing follows).
  Bytes atr = {0x3B, 0x88, 0x01, 0x80, 'T', 'O', 'L', 'C', 'A', 'R', 'D'};
  unsigned char check = 0;
  for (size_t i = 1; i < atr.size(); ++i) check ^= atr[i];
  atr.push_back(check);
  return atr;
}

Content CitizenCard(const std::string& holder, const std::string& model) {
  unsigned char fill = 0;
  std::string serial;
  if (holder == "mine") {
    fill = 0x11;
    serial = "TW00000000000001";
  } else if (holder == "other") {
    fill = 0x22;
    serial = "TW00000000000002";
  } else {
    throw std::invalid_argument("no citizen card of holder \"" + holder + "\"");
  }
  // The holder's signing certificate: 1000 bytes whose content is the fill.
  Bytes sign = {0x30, 0x82, 0x03, 0xE4};
  sign.insert(sign.end(), 996, fill);
  // The root CA certificate needs three whole chunks and one byte; the CA
  // certificate one whole chunk and a part.
  const Bytes rootCa = Der(757, 0x5A);
  const Bytes ca = Der(300, 0xC3);

  Content content;
  content.model = model;
  content.serial = serial;
  content.pin = "123456";
  content.publicKeys = {"AUTH", "SIGN"};
  content.certificates = {{"SIGN", sign}, {"ROOTCACert", rootCa}, {"CACert", ca}};
  if (!model.empty() && model[0] == 'G') content.files = {{kRootCaFile, rootCa}, {kCaFile, ca}};
  return content;
}

Card CardOf(const Content& content) {
  Card card;
  for (const auto& [id, bytes] : content.files) card.SetFile(id, bytes);
  card.SetPin(content.pin);
  return card;
}

}  // namespace TolcardCard
