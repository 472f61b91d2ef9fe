/*
 * Stands in for the tool's message boxes by adding title and text to one list that lasts for the
 * whole program, so tests must clear it themselves.
 */
#include "tool/tests/MessageRecorder.h"

#include "platform/core/CodePage.h"
#include "tool/MsgForm.h"

std::vector<std::pair<std::string, std::string>>& RecordedMessages() {
  static std::vector<std::pair<std::string, std::string>> messages;
  return messages;
}

void ShowTitledMessageForm(const UFC::AnsiString& title, const UFC::AnsiString& text) {
  RecordedMessages().emplace_back(platform::AnsiToUtf8(UFC::SafeStr(title)), platform::AnsiToUtf8(UFC::SafeStr(text)));
}

// The text is UTF-8 already; only the title is converted.
void ShowTitledMessageFormUtf8(const UFC::AnsiString& title, const std::string& utf8Text) {
  RecordedMessages().emplace_back(platform::AnsiToUtf8(UFC::SafeStr(title)), utf8Text);
}
