#pragma once
#include "foundation/AnsiString.h"

// The tool's message boxes. Texts are in the ANSI code page, like every text
// inside the tool; the boxes convert them for display.
void ShowTitledMessageForm(const UFC::AnsiString& title, const UFC::AnsiString& text);
