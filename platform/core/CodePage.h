#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The process-wide ANSI code page: the 8-bit encoding of every text inside
// the libraries. 950 (Traditional Chinese, Big5) unless the environment
// variable QX_ANSI_CODEPAGE names another number when first asked.
constexpr unsigned kDefaultAnsiCodePage = 950;
constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_UTF8 = 65001;

unsigned GetACP();
// Changes the process-wide setting; 0 or an unknown code page is refused
// (returns false and keeps the old one).
bool SetACP(unsigned codePage);
// The iconv name of a code page ("CP950", "UTF-8"); empty when unknown.
std::string CodePageName(unsigned codePage);

// Conversions between the ANSI code page (codePage 0 = the process setting)
// and UTF-16 / UTF-8. They never fail: bytes that do not decode become
// U+FFFD, characters that the code page lacks become its default character
// ("?"). Input stops at the given length, not at a NUL.
std::u16string AnsiToUtf16(std::string_view text, unsigned codePage = CP_ACP);
std::string Utf16ToAnsi(std::u16string_view text, unsigned codePage = CP_ACP);
std::string AnsiToUtf8(std::string_view text, unsigned codePage = CP_ACP);
std::string Utf8ToAnsi(std::string_view text, unsigned codePage = CP_ACP);
// As Utf16ToAnsi, for a password or PIN: every buffer that held the text on
// the way is wiped before its memory goes back. The caller wipes the result.
std::string Utf16ToAnsiSecret(std::u16string_view text, unsigned codePage = CP_ACP);
// Overwrites the text's bytes (all of its capacity) with zeros, where the
// compiler cannot leave the stores out, and empties it.
void WipeString(std::string& text);
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace platform
