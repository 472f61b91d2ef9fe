#pragma once
#include <cstdint>

namespace UFC {

class AnsiString;

// Growable character buffer that builds the string concatenations. The
// capacity grows in steps of 128 bytes up to 65504; text past that is cut.
class PStringBuffer {
 public:
  static constexpr int kStep = 128;
  static constexpr int kMaxCapacity = 65504;

  PStringBuffer();
  explicit PStringBuffer(const AnsiString& text);
  PStringBuffer(const PStringBuffer&) = delete;
  PStringBuffer& operator=(const PStringBuffer&) = delete;
  ~PStringBuffer();

  PStringBuffer& Append(const char* text);
  PStringBuffer& Append(const AnsiString& text);
  PStringBuffer& Append(const char* text, int count);

  const char* Data() const { return data_; }
  int Length() const { return length_; }
  int Capacity() const { return capacity_; }

 private:
  // Makes room for n bytes (characters and NUL); false when n is past the ceiling.
  void Reserve(int bytes);

  char* data_ = nullptr;
  uint16_t length_ = 0;
  uint16_t capacity_ = 0;
};

}  // namespace UFC
