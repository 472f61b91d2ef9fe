#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace UFC {

class PStream;

// The foundation's 8-bit string: a heap buffer and a 16-bit length, so at
// most 65535 characters. Longer input is cut, never wrapped. The character
// pointer of the empty string is null: test it before handing it to a
// function that expects a text.
class AnsiString {
 public:
  static constexpr int kMaxLength = 65535;
  static constexpr int kFormatBufferSize = 12288;

  AnsiString() = default;
  AnsiString(const char* text);  // NOLINT: converts like the design's class
  AnsiString(const char* text, int count);
  explicit AnsiString(int value);
  AnsiString(const AnsiString& other);
  AnsiString(AnsiString&& other) noexcept;
  ~AnsiString();

  AnsiString& operator=(const char* text);
  AnsiString& operator=(const AnsiString& other);
  AnsiString& operator=(AnsiString&& other) noexcept;
  AnsiString& operator+=(const char* text);
  AnsiString& operator+=(const AnsiString& other);

  // printf-style; the output is cut to 12287 characters. Numbers are
  // formatted in the "C" locale whatever the process locale.
  AnsiString& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  AnsiString& FormatV(const char* format, va_list args);

  int Length() const { return length_; }
  const char* c_str() const { return buffer_; }
  bool IsEmpty() const { return length_ == 0; }

  char operator[](int index) const;
  const char* At(int index) const;
  char LastChar() const;
  int Find(const char* text) const;
  int Find(char c) const;
  AnsiString SubString(uint16_t position, uint16_t count) const;
  uint32_t Hash() const;
  int ToInt() const;
  int64_t ToInt64() const;
  double ToDouble() const;

  void Resize(int length, char fill = ' ');
  void SetLength(int length);
  void TrimLeft();
  void TrimRight();

  int Compare(const char* text) const;
  int Compare(const AnsiString& other) const { return Compare(other.buffer_); }
  bool operator==(const char* text) const { return Compare(text) == 0; }
  bool operator==(const AnsiString& other) const { return Compare(other) == 0; }
  bool operator!=(const char* text) const { return Compare(text) != 0; }
  bool operator!=(const AnsiString& other) const { return Compare(other) != 0; }

  // Wire form: 32-bit big-endian L (0 for empty, else length + 1), then the
  // characters and a NUL. ReadFrom raises Exception on a length above 65536
  // or a stream that ends early; the string is then empty.
  void WriteTo(PStream& stream) const;
  void ReadFrom(PStream& stream);

 private:
  void Assign(const char* text, size_t count);
  void Free();

  char* buffer_ = nullptr;
  uint16_t length_ = 0;
};

AnsiString operator+(const AnsiString& left, const AnsiString& right);
AnsiString operator+(const AnsiString& left, const char* right);
AnsiString operator+(const char* left, const AnsiString& right);

// Text that is safe for "%s" and puts: the empty string's null pointer becomes "".
inline const char* SafeStr(const AnsiString& s) { return s.c_str() != nullptr ? s.c_str() : ""; }
inline const char* SafeStr(const char* s) { return s != nullptr ? s : ""; }

}  // namespace UFC
