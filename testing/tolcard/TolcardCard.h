#pragma once
// The simulated citizen card itself: its files, its PIN and its answers to
// card commands, and what the cards of the tests and the demo hold. One
// definition serves both the card behind the simulated vendor library's own
// PC/SC stand-in and the virtual card that a real PC/SC reader holds
// (testing/tolcard-virtual), so the two answer alike.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TolcardCard {

using Bytes = std::vector<unsigned char>;

// Files of the PKCS#15 application that hold the two CA certificates.
inline constexpr uint16_t kRootCaFile = 0x4602;
inline constexpr uint16_t kCaFile = 0x4603;
// Reference of the user PIN in VERIFY (P2).
inline constexpr unsigned char kUserPinReference = 0x81;
inline constexpr int kPinTries = 3;

class Card {
 public:
  void SetFile(uint16_t id, Bytes content) { m_files[id] = std::move(content); }
  void RemoveFile(uint16_t id) { m_files.erase(id); }
  // A new PIN starts with all its tries.
  void SetPin(std::string pin);
  // Power-up or reset: no application or file selected.
  void Reset();
  // The response (data, then SW1 SW2) to one command.
  Bytes Answer(const Bytes& command);

 private:
  Bytes Verify(const Bytes& command);

  std::map<uint16_t, Bytes> m_files;
  bool m_applicationSelected = false;
  std::optional<uint16_t> m_selectedFile;
  std::string m_pin = "123456";
  int m_triesLeft = kPinTries;
};

// The card's answer to reset: T=1, with a check byte.
Bytes Atr();

// What one card holds: the token the vendor library reports and the files
// and PIN of the card behind it.
struct Content {
  std::string model;                 // a model beginning with "G" also keeps its CA certificates as files
  std::string serial;                // the 16 characters reported
  std::string pin;
  std::vector<std::string> publicKeys;                       // CKA_ID, in the token's order
  std::vector<std::pair<std::string, Bytes>> certificates;   // CKA_ID and value
  std::map<uint16_t, Bytes> files;
};

// The citizen card of a holder, "mine" or "other": the same CA certificates
// (as objects, and as files for a "G" model), a signing certificate of the
// holder's own (type 2), PIN 123456. Another holder name is refused with
// std::invalid_argument.
Content CitizenCard(const std::string& holder, const std::string& model);

// The card of this content, freshly powered.
Card CardOf(const Content& content);

}  // namespace TolcardCard
