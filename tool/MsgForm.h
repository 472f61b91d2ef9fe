#pragma once
#include <string>

#include "foundation/text/AnsiString.h"

// The tool's message boxes. Texts are in the ANSI code page, like every text
// inside the tool; the boxes convert them for display.
void ShowTitledMessageForm(const UFC::AnsiString& title, const UFC::AnsiString& text);
// The same for a text that carries a file name: Linux names are UTF-8
// bytes, so such a text (a file stream's error) is shown as UTF-8.
void ShowTitledMessageFormUtf8(const UFC::AnsiString& title, const std::string& utf8Text);
