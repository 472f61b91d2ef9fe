/*
 * Encodes and decodes registration frames: header, flag, pair count, then the subject and object
 * of each pair in order. The receiving constructor and WriteTo mirror each other, so they must
 * change together.
 */
#include "foundation/bus/RegistMessage.h"

#include <string>

#include "foundation/io/Exception.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/system/NetInt32.h"

namespace UFC {

namespace {
// The smallest pair on the wire: two empty strings.
constexpr int kMinPairBytes = 8;

// Moves the position on by four bytes; a shorter rest raises instead of giving a partial number.
int32_t ReadInt32(MemoryStream& s) {
  unsigned char b[4];
  if (s.Read(b, 4) != 4) throw Exception("Registration body ends early");
  return DecodeInt32(b);
}
}  // namespace

RegistMessage::RegistMessage(int id, int flag) : FerkHeader(kRegist, id, 0), flag_(flag) {}

RegistMessage::RegistMessage(int id, const AnsiString& subject, const AnsiString& object, int flag)
    : FerkHeader(kRegist, id, 0), flag_(flag) {
  Add(subject, object);
}

RegistMessage::RegistMessage(int id, int sender, MemoryStream& body) : FerkHeader(kRegist, id, sender) {
  flag_ = ReadInt32(body);
  const int32_t count = ReadInt32(body);
  // Dividing the bytes left, not multiplying the count, keeps a huge count from overflowing. With
  // 16 bytes left a count of 2 passes and 3 raises, before reserve can ask for memory.
  if (count < 0 || count > (body.Size() - body.Position()) / kMinPairBytes)
    throw Exception("Registration pair count " + std::to_string(count) + " does not fit the body");
  pairs_.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    Pair p;
    p.first.ReadFrom(body);
    p.second.ReadFrom(body);
    pairs_.push_back(std::move(p));
  }
}

void RegistMessage::WriteTo(PStream& stream) {
  WriteHeader(stream);
  NetInt32(flag_).WriteTo(stream);
  NetInt32(Count()).WriteTo(stream);
  for (const Pair& p : pairs_) {
    p.first.WriteTo(stream);
    p.second.WriteTo(stream);
  }
}

void RegistMessage::Add(const AnsiString& subject, const AnsiString& object) { pairs_.emplace_back(subject, object); }

int RegistMessage::Remove(const AnsiString& subject, const AnsiString& object) {
  for (size_t i = 0; i < pairs_.size(); ++i) {
    if (pairs_[i].first == subject && pairs_[i].second == object) {
      pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(i));
      // The index is the one held before the erase; later pairs have moved down by one.
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace UFC
