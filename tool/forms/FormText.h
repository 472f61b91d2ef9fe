#pragma once
// Texts between the tool's inside (the ANSI code page, file-system bytes)
// and its windows (UTF-16).
#include <QString>
#include <cstdint>
#include <string>

#include "foundation/text/AnsiString.h"

namespace UFC {
class Exception;
}

// A file-system path as a person reads it; the path itself stays bytes.
QString DisplayPath(const std::string& path);
// The bytes of a path a window gave.
std::string PathBytes(const QString& path);
QString FromAnsi(const UFC::AnsiString& text);
// A printf-style text written in UTF-8 with one code ("%x").
QString WithCode(const char* utf8Format, uint32_t code);
// An exception's message for a box: a file stream's carries a path (UTF-8),
// the others are texts of the code page.
QString ExceptionText(const UFC::Exception& e);
// Overwrites a copy of a secret before it is freed.
void Wipe(std::string& secret);
void Wipe(QString& secret);
