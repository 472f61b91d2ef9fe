/*
 * Converts text between the windows' QString and the byte forms used inside the tool, and
 * overwrites secrets before they are released. Paths go through QFile's name encoding, code-page
 * text through Vcl, and printf formats are UTF-8.
 */
#include "tool/forms/FormText.h"

#include <QFile>
#include <cstdio>
#include <cstring>

#include "foundation/io/Exception.h"
#include "foundation/io/FileException.h"
#include "platform/vcl/AnsiText.h"

QString DisplayPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromAnsi(const UFC::AnsiString& text) { return Vcl::AnsiToUnicode(UFC::SafeStr(text)); }

QString WithCode(const char* utf8Format, uint32_t code) {
  char text[256];
  std::snprintf(text, sizeof text, utf8Format, code);
  return QString::fromUtf8(text);
}

QString ExceptionText(const UFC::Exception& e) {
  // Tested on the dynamic type, so a caller that catches the UFC::Exception base still gets a file
  // error decoded as UTF-8.
  if (dynamic_cast<const UFC::FileException*>(&e)) return QString::fromUtf8(e.what());
  return Vcl::AnsiToUnicode(e.what());
}

void Wipe(std::string& secret) {
  // volatile keeps the compiler from dropping these writes as dead stores ahead of clear().
  volatile char* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

void Wipe(QString& secret) {
  if (!secret.isEmpty()) {
    // Callers drop the other references first (the edit is cleared), so
    // this is the only copy and data() does not detach.
    QChar* p = secret.data();
    volatile char16_t* q = reinterpret_cast<char16_t*>(p);
    for (qsizetype i = 0; i < secret.size(); ++i) q[i] = 0;
  }
  secret.clear();
}
