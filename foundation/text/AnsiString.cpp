/*
 * Implements a length-limited string that owns one malloc block. Empty is held as a null buffer
 * with length 0, and otherwise the block ends in a NUL at buffer_[length_]; every change must keep
 * this pair in step. Most new text goes through Assign, while appending, growing and reading from
 * a stream build their own block and install it once it is filled. The + operators gather their
 * text in a PStringBuffer, whose ceiling is lower than the string's own.
 */
#include "foundation/text/AnsiString.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/io/Exception.h"
#include "foundation/system/NetInt32.h"
#include "foundation/io/PStream.h"
#include "foundation/text/PStringBuffer.h"
#include "platform/core/CLocale.h"

namespace UFC {

namespace {

// Without the cut, the later cast to uint16_t would wrap: 70000 would become 4464.
size_t ClipLength(size_t n) { return n > static_cast<size_t>(AnsiString::kMaxLength) ? AnsiString::kMaxLength : n; }

// The accepted number form: [-][+]digits[.digits], at least one digit, the
// whole text consumed.
bool IsPlainNumber(const char* p) {
  // The signs are tested in this order, so "-+3" passes while "+-3" fails.
  if (*p == '-') ++p;
  if (*p == '+') ++p;
  if (*p == '\0') return false;
  bool digit = false;
  while (*p >= '0' && *p <= '9') {
    digit = true;
    ++p;
  }
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') {
      digit = true;
      ++p;
    }
  }
  return digit && *p == '\0';
}

const char kNul[1] = {'\0'};

}  // namespace

AnsiString::AnsiString(const char* text) {
  if (text != nullptr) Assign(text, ClipLength(std::strlen(text)));
}

// Reads at most count characters and stops at an earlier NUL, so text needs no terminator within
// count. A null text or a count of zero or less gives the empty string.
AnsiString::AnsiString(const char* text, int count) {
  if (text != nullptr && count > 0) Assign(text, ClipLength(strnlen(text, static_cast<size_t>(count))));
}

AnsiString::AnsiString(int value) {
  // The longest result, "-2147483648", takes 11 characters and a NUL.
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%d", value);
  Assign(digits, static_cast<size_t>(n));
}

AnsiString::AnsiString(const AnsiString& other) { Assign(other.buffer_, other.length_); }

// Takes the block over and leaves other as a valid empty string. Being noexcept lets std::vector
// move elements instead of copying them when it grows.
AnsiString::AnsiString(AnsiString&& other) noexcept
    : buffer_(std::exchange(other.buffer_, nullptr)), length_(std::exchange(other.length_, 0)) {}

AnsiString::~AnsiString() { Free(); }

void AnsiString::Free() {
  std::free(buffer_);
  buffer_ = nullptr;
  length_ = 0;
}

// Copies count characters into a new buffer; a failed allocation leaves the
// empty string. The text may lie inside the old buffer.
void AnsiString::Assign(const char* text, size_t count) {
  char* fresh = nullptr;
  if (text != nullptr && count > 0) {
    fresh = static_cast<char*>(std::malloc(count + 1));
    if (fresh != nullptr) {
      std::memcpy(fresh, text, count);
      fresh[count] = '\0';
    }
  }
  // Must follow the copy, because text may point into the block released here. The old value is
  // lost even when the allocation failed. Callers keep count within 65535, so the cast below
  // cannot wrap.
  Free();
  if (fresh != nullptr) {
    buffer_ = fresh;
    length_ = static_cast<uint16_t>(count);
  }
}

AnsiString& AnsiString::operator=(const char* text) {
  if (text == buffer_) return *this;
  if (text == nullptr || *text == '\0') {
    Free();
    return *this;
  }
  const size_t n = ClipLength(std::strlen(text));
  // No capacity is stored, so the current length serves as the known room. After "hello world"
  // shrinks to "world", a six-character text gets a new block although the old one would hold it.
  // memmove is needed because text may overlap the buffer, as in s = s.c_str() + 6.
  if (buffer_ != nullptr && length_ >= n) {
    std::memmove(buffer_, text, n);
    buffer_[n] = '\0';
    length_ = static_cast<uint16_t>(n);
  } else {
    Assign(text, n);
  }
  return *this;
}

AnsiString& AnsiString::operator=(const AnsiString& other) {
  if (this == &other) return *this;
  if (buffer_ != nullptr && other.length_ > 0 && length_ >= other.length_) {
    // Fits in the buffer held: no allocation (records reassign their values all the time).
    std::memcpy(buffer_, other.buffer_, other.length_);
    buffer_[other.length_] = '\0';
    length_ = other.length_;
  } else {
    Assign(other.buffer_, other.length_);
  }
  return *this;
}

AnsiString& AnsiString::operator=(AnsiString&& other) noexcept {
  if (this != &other) {
    Free();
    buffer_ = std::exchange(other.buffer_, nullptr);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

AnsiString& AnsiString::operator+=(const char* text) {
  if (text == nullptr || *text == '\0') return *this;
  const size_t add = ClipLength(std::strlen(text));
  // With 65000 characters held and 1000 to add, total is 65535 and just the first 535 are
  // appended.
  const size_t total = ClipLength(static_cast<size_t>(length_) + add);  // cut, never wrapped
  if (total == length_) return *this;
  char* fresh = static_cast<char*>(std::malloc(total + 1));
  // Unlike Assign, a failed allocation here keeps the old text.
  if (fresh == nullptr) return *this;
  if (length_ > 0) std::memcpy(fresh, buffer_, length_);
  std::memcpy(fresh + length_, text, total - length_);
  fresh[total] = '\0';
  // Released after both copies, so text may point into this string's own buffer.
  std::free(buffer_);
  buffer_ = fresh;
  length_ = static_cast<uint16_t>(total);
  return *this;
}

AnsiString& AnsiString::operator+=(const AnsiString& other) {
  if (&other == this) {
    const AnsiString copy(other);
    return *this += copy.buffer_;
  }
  // Goes through the character form: a null buffer adds nothing, and a NUL inside other ends the
  // appended part.
  return *this += other.buffer_;
}

AnsiString& AnsiString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
  return *this;
}

AnsiString& AnsiString::FormatV(const char* format, va_list args) {
  if (format == nullptr) {
    Free();
    return *this;
  }
  char work[kFormatBufferSize];
  int n = platform::VsnprintfC(work, sizeof work, format, args);
  // Covers both a formatting error and empty output; either leaves the null form.
  if (n <= 0) {
    Free();
    return *this;
  }
  // n counts the whole output, not what fitted: 20000 characters are cut to 12287. Formatting into
  // work first also lets an argument point into this string, since the old buffer is released
  // later, in Assign.
  if (n >= kFormatBufferSize) n = kFormatBufferSize - 1;
  Assign(work, static_cast<size_t>(n));
  return *this;
}

char AnsiString::operator[](int index) const {
  if (index < 0 || index >= length_) return '\0';
  return buffer_[index];
}

// Never returns null: an empty string yields kNul, and an index out of range, negative ones
// included, yields the terminator.
const char* AnsiString::At(int index) const {
  if (buffer_ == nullptr) return kNul;
  if (index < 0 || index >= length_) return buffer_ + length_;
  return buffer_ + index;
}

char AnsiString::LastChar() const { return length_ == 0 ? '\0' : buffer_[length_ - 1]; }

int AnsiString::Find(const char* text) const {
  if (buffer_ == nullptr || text == nullptr) return -1;
  // strstr stops at the first NUL, whereas the single-character Find searches all length_ bytes.
  // An empty search text is found at 0, except in an empty string, which gives -1.
  const char* hit = std::strstr(buffer_, text);
  return hit == nullptr ? -1 : static_cast<int>(hit - buffer_);
}

int AnsiString::Find(char c) const {
  if (buffer_ == nullptr) return -1;
  const void* hit = std::memchr(buffer_, c, length_);
  return hit == nullptr ? -1 : static_cast<int>(static_cast<const char*>(hit) - buffer_);
}

AnsiString AnsiString::SubString(uint16_t position, uint16_t count) const {
  if (position >= length_) return AnsiString();
  // The count is cut to what is left: for "abcdef", position 4 and count 100 leave 2, giving "ef".
  const int rest = length_ - position;
  return AnsiString(buffer_ + position, count < rest ? count : rest);
}

// Multiplies by 5 and adds, modulo 2^32: "ab" gives 97 * 5 + 98 = 583. The explicit signed char
// keeps the result the same where plain char is unsigned.
uint32_t AnsiString::Hash() const {
  uint32_t h = 0;
  for (int i = 0; i < length_; ++i) {
    // Each byte counts as signed: 0x80 and above are negative.
    h = h * 5u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(buffer_[i])));
  }
  return h;
}

int AnsiString::ToInt() const {
  if (buffer_ == nullptr) return 0;
  errno = 0;
  // Parses in 64 bits so that the value can be clamped to int below. Leading digits suffice:
  // "42abc" gives 42, and text without a number gives 0.
  const long long v = std::strtoll(buffer_, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

int64_t AnsiString::ToInt64() const {
  if (buffer_ == nullptr) return 0;
  return std::strtoll(buffer_, nullptr, 10);
}

double AnsiString::ToDouble() const {
  // The whole text must be a number, unlike in ToInt: "1e5", " 1" and "12,5" all give 0.
  if (buffer_ == nullptr || !IsPlainNumber(buffer_)) return 0.0;
  return platform::StrToDoubleC(buffer_, nullptr);
}

// Grows into a new block padded with fill, or shortens through SetLength. If the allocation fails,
// the string keeps its old length, so check Length() where the size matters.
void AnsiString::Resize(int length, char fill) {
  if (length < 0) length = 0;
  if (length > kMaxLength) length = kMaxLength;
  if (length == length_) return;
  if (length < length_) {
    SetLength(length);
    return;
  }
  char* fresh = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (fresh == nullptr) return;
  if (length_ > 0) std::memcpy(fresh, buffer_, length_);
  std::memset(fresh + length_, fill, static_cast<size_t>(length - length_));
  fresh[length] = '\0';
  std::free(buffer_);
  buffer_ = fresh;
  length_ = static_cast<uint16_t>(length);
}

void AnsiString::SetLength(int length) {
  // Can shorten only; a negative, equal or larger length is ignored.
  if (length < 0 || length >= length_) return;
  // Length 0 must release the block, or an empty string would have a non-null pointer and compare
  // unequal to another empty one.
  if (length == 0) {
    Free();
    return;
  }
  buffer_[length] = '\0';
  length_ = static_cast<uint16_t>(length);
}

void AnsiString::TrimLeft() {
  int i = 0;
  while (i < length_ && (buffer_[i] == ' ' || buffer_[i] == '\t')) ++i;
  if (i == 0) return;
  if (i == length_) {
    Free();
    return;
  }
  // The extra byte moves the terminator along with the text.
  std::memmove(buffer_, buffer_ + i, static_cast<size_t>(length_ - i) + 1);
  length_ = static_cast<uint16_t>(length_ - i);
}

void AnsiString::TrimRight() {
  int n = length_;
  while (n > 0 && (buffer_[n - 1] == ' ' || buffer_[n - 1] == '\t' || buffer_[n - 1] == '\r' ||
                   buffer_[n - 1] == '\n')) {
    --n;
  }
  if (n == 0) {
    Free();
    return;
  }
  SetLength(n);
}

int AnsiString::Compare(const char* text) const {
  // strcmp stops at a NUL inside the text. Below, the null form sorts before any text, even before
  // "".
  if (buffer_ != nullptr && text != nullptr) return std::strcmp(buffer_, text);
  if (buffer_ == nullptr && text == nullptr) return 0;
  return buffer_ != nullptr ? 1 : -1;
}

void AnsiString::WriteTo(PStream& stream) const {
  unsigned char length[4];
  if (length_ == 0) {
    EncodeInt32(length, 0);
    stream.Write(length, 4);
    return;
  }
  // The sum is computed as int, so 65535 + 1 gives 65536 and does not wrap.
  EncodeInt32(length, length_ + 1);
  stream.Write(length, 4);
  stream.Write(buffer_, length_ + 1);
}

void AnsiString::ReadFrom(PStream& stream) {
  // Emptied first, so that every throw below leaves the empty string.
  Free();
  unsigned char bytes[4];
  if (stream.Read(bytes, 4) != 4) throw Exception("String read failed: stream ended before the length.");
  // Taken as unsigned, a negative length becomes a huge one, and the limit check refuses it before
  // anything is allocated.
  const uint32_t wireLength = static_cast<uint32_t>(DecodeInt32(bytes));
  if (wireLength == 0) return;
  if (wireLength > static_cast<uint32_t>(kMaxLength) + 1) {
    throw Exception("String read failed: length " + std::to_string(wireLength) + " above 65536.");
  }
  char* fresh = static_cast<char*>(std::malloc(wireLength));
  if (fresh == nullptr) throw Exception("String read failed: out of memory.");
  if (stream.Read(fresh, static_cast<int>(wireLength)) != static_cast<int>(wireLength)) {
    std::free(fresh);
    throw Exception("String read failed: stream ended inside the text.");
  }
  // The last byte is the terminator whatever it holds.
  fresh[wireLength - 1] = '\0';
  // A lone terminator is an empty text too, so it returns to the null form.
  if (wireLength == 1) {
    std::free(fresh);
    return;
  }
  buffer_ = fresh;
  length_ = static_cast<uint16_t>(wireLength - 1);
}

AnsiString operator+(const AnsiString& left, const AnsiString& right) {
  // Returning left directly also keeps a text longer than PStringBuffer's 65504 characters whole;
  // past this point the result is cut there.
  if (right.Length() == 0) return left;
  PStringBuffer buffer(left);
  buffer.Append(right);
  return AnsiString(buffer.Data(), buffer.Length());
}

AnsiString operator+(const AnsiString& left, const char* right) {
  if (right == nullptr || *right == '\0') return left;
  PStringBuffer buffer(left);
  buffer.Append(right);
  return AnsiString(buffer.Data(), buffer.Length());
}

AnsiString operator+(const char* left, const AnsiString& right) {
  PStringBuffer buffer;
  // A null left is ignored by Append, so the result is then just right.
  buffer.Append(left);
  buffer.Append(right);
  return AnsiString(buffer.Data(), buffer.Length());
}

}  // namespace UFC
