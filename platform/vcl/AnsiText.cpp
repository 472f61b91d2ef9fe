#include "platform/vcl/AnsiText.h"

#include <QList>
#include <iconv.h>

#include <cerrno>
#include <vector>

namespace Vcl {

namespace {
constexpr const char* kCodePage = "CP950";

// Converts through iconv, replacing what cannot be converted one input
// unit at a time; never reads past the input.
std::string Convert(const char* to, const char* from, const char* in, size_t len, size_t unit,
                    const std::string& replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out;
  std::vector<char> buf(4 * len + 16);
  char* src = const_cast<char*>(in);
  size_t left = len;
  while (left > 0) {
    char* dst = buf.data();
    size_t room = buf.size();
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf.data(), static_cast<size_t>(dst - buf.data()));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: skip one unit and mark it.
    out += replacement;
    size_t skip = std::min(unit, left);
    src += skip;
    left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}
}  // namespace

QString AnsiToUnicode(const std::string& text) {
  if (text.empty()) return QString();
  std::string utf8 = Convert("UTF-8", kCodePage, text.data(), text.size(), 1, "\xEF\xBF\xBD");
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string UnicodeToAnsi(const QString& text) {
  if (text.isEmpty()) return std::string();
  const QList<uint> ucs4 = text.toUcs4();
  return Convert(kCodePage, "UTF-32LE", reinterpret_cast<const char*>(ucs4.constData()),
                 static_cast<size_t>(ucs4.size()) * 4, 4, "?");
}

}  // namespace Vcl
