/*
 * Converts text between 8-bit code pages, UTF-8 and UTF-16 through Convert, which the public
 * functions call with two iconv names, the size of an input unit and the replacement for what does
 * not convert. iconv works on bytes, so UTF-16 text is packed into little-endian pairs before a
 * call or unpacked from them after it. Code page 0 stands for the process setting, an atomic that
 * takes its first value from the environment and that SetACP can change later.
 */
#include "platform/core/CodePage.h"

#include <iconv.h>
#include <string.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

unsigned InitialCodePage() {
  const char* env = std::getenv("QX_ANSI_CODEPAGE");
  if (env != nullptr && *env != '\0') {
    char* end = nullptr;
    const unsigned long cp = std::strtoul(env, &end, 10);
    // The whole value must be a known number: "1252" is taken, while "1252x", "0" and "abc" fall
    // back to the default.
    if (end != env && *end == '\0' && cp != 0 && !CodePageName(static_cast<unsigned>(cp)).empty()) {
      return static_cast<unsigned>(cp);
    }
  }
  return kDefaultAnsiCodePage;
}

// A function-local static reads the environment once, at the first request, even when several
// threads ask together.
std::atomic<unsigned>& AcpSetting() {
  static std::atomic<unsigned> acp{InitialCodePage()};
  return acp;
}

// Must run before CodePageName, which has no name for 0.
unsigned Resolve(unsigned codePage) { return codePage == CP_ACP ? GetACP() : codePage; }

// One conversion through iconv. Input that does not convert is replaced
// one unit at a time, so nothing is lost past a bad byte.
// A secret conversion wipes each output buffer that it outgrows.
std::string Convert(const char* from, const char* to, const char* in, size_t inLen, size_t unit,
                    const char* replacement, size_t replacementLen, bool secret = false) {
  std::string out;
  if (inLen == 0) return out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  // A first guess that seldom needs to grow: 10 input bytes get 56 bytes of output.
  out.resize(inLen * 4 + 16);
  char* src = const_cast<char*>(in);
  size_t srcLeft = inLen;
  size_t used = 0;
  while (srcLeft > 0) {
    char* dst = out.data() + used;
    size_t dstLeft = out.size() - used;
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // iconv advances src, dst and both counts even when it stops early, so the next round resumes
    // exactly where this one ended.
    used = out.size() - dstLeft;
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      if (secret) {
        // resize could free the old block with the secret still in it, so the copy is made by hand
        // and the old block wiped.
        std::string bigger(out.size() * 2, '\0');
        std::memcpy(bigger.data(), out.data(), used);
        WipeString(out);
        out.swap(bigger);
      } else {
        out.resize(out.size() * 2);
      }
      continue;
    }
    // EILSEQ or EINVAL: skip one input unit (a whole surrogate pair in
    // UTF-16) and put the replacement.
    size_t skip = srcLeft < unit ? srcLeft : unit;
    // In little-endian order the high byte comes second, hence src[1] and src[3]. A character
    // outside the code page that takes two units thus becomes one "?" and not two.
    if (unit == 2 && srcLeft >= 4 && (static_cast<unsigned char>(src[1]) & 0xFC) == 0xD8 &&
        (static_cast<unsigned char>(src[3]) & 0xFC) == 0xDC) {
      skip = 4;
    }
    src += skip;
    srcLeft -= skip;
    if (out.size() - used < replacementLen) {
      std::string bigger(out.size() * 2 + replacementLen, '\0');
      std::memcpy(bigger.data(), out.data(), used);
      if (secret) WipeString(out);
      out.swap(bigger);
    }
    std::memcpy(out.data() + used, replacement, replacementLen);
    used += replacementLen;
    // Puts the converter back in its initial state, so the skipped input cannot affect what
    // follows.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state.
  char* dst = out.data() + used;
  size_t dstLeft = out.size() - used;
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  used = out.size() - dstLeft;
  iconv_close(cd);
  out.resize(used);
  return out;
}

const char kUtf16Replacement[] = {static_cast<char>(0xFD), static_cast<char>(0xFF)};  // U+FFFD, LE
// The array also holds a terminating NUL, so callers pass a length of 3 where sizeof would give 4.
const char kUtf8Replacement[] = "\xEF\xBF\xBD";

std::u16string FromUtf16LeBytes(const std::string& bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    // The bytes 2D 4E become 0x4E2D. The unsigned casts keep a byte above 7F from being
    // sign-extended over the other half.
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return out;
}

std::string ToUtf16LeBytes(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

}  // namespace

std::string CodePageName(unsigned codePage) {
  switch (codePage) {
    case CP_UTF8: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 932: return "CP932";
    case 874: return "CP874";
    case 437: return "CP437";
    case 850: return "CP850";
    default: break;
  }
  // For example, 1252 gives "CP1252".
  if (codePage >= 1250 && codePage <= 1258) return "CP" + std::to_string(codePage);
  return {};
}

// Relaxed order is enough because no other data is published along with the number.
unsigned GetACP() { return AcpSetting().load(std::memory_order_relaxed); }

bool SetACP(unsigned codePage) {
  // 1200 has a name but is UTF-16, which cannot serve as an 8-bit encoding, so it is refused by
  // number.
  if (codePage == CP_ACP || codePage == 1200 || CodePageName(codePage).empty()) return false;
  AcpSetting().store(codePage, std::memory_order_relaxed);
  return true;
}

std::u16string AnsiToUtf16(std::string_view text, unsigned codePage) {
  const std::string name = CodePageName(Resolve(codePage));
  return FromUtf16LeBytes(Convert(name.c_str(), "UTF-16LE", text.data(), text.size(), 1,
                                  kUtf16Replacement, sizeof kUtf16Replacement));
}

std::string Utf16ToAnsi(std::u16string_view text, unsigned codePage) {
  const std::string name = CodePageName(Resolve(codePage));
  const std::string bytes = ToUtf16LeBytes(text);
  return Convert("UTF-16LE", name.c_str(), bytes.data(), bytes.size(), 2, "?", 1);
}

std::string Utf16ToAnsiSecret(std::u16string_view text, unsigned codePage) {
  const std::string name = CodePageName(Resolve(codePage));
  std::string bytes = ToUtf16LeBytes(text);
  std::string out = Convert("UTF-16LE", name.c_str(), bytes.data(), bytes.size(), 2, "?", 1, true);
  // The UTF-16 byte copy holds the secret as well; the caller's own text is left untouched.
  WipeString(bytes);
  return out;
}

void WipeString(std::string& text) {
  // Covering the capacity also clears bytes beyond the current length, left there by a longer
  // earlier value.
  if (text.capacity() > 0) ::explicit_bzero(text.data(), text.capacity());
  text.clear();
}

std::string AnsiToUtf8(std::string_view text, unsigned codePage) {
  const unsigned cp = Resolve(codePage);
  // UTF-8 input is not passed through unchecked: converting it to itself turns malformed bytes
  // into U+FFFD.
  if (cp == CP_UTF8) return Convert("UTF-8", "UTF-8", text.data(), text.size(), 1, kUtf8Replacement, 3);
  return Convert(CodePageName(cp).c_str(), "UTF-8", text.data(), text.size(), 1, kUtf8Replacement, 3);
}

std::string Utf8ToAnsi(std::string_view text, unsigned codePage) {
  // Through UTF-16 so that an unmappable character is replaced as a whole,
  // not byte by byte.
  return Utf16ToAnsi(Utf8ToUtf16(text), codePage);
}

std::u16string Utf8ToUtf16(std::string_view text) { return AnsiToUtf16(text, CP_UTF8); }

std::string Utf16ToUtf8(std::u16string_view text) {
  const std::string bytes = ToUtf16LeBytes(text);
  return Convert("UTF-16LE", "UTF-8", bytes.data(), bytes.size(), 2, kUtf8Replacement, 3);
}

}  // namespace platform
