#pragma once
#include <string>
#include <utility>
#include <vector>

// What the tool's message boxes were asked to show, as UTF-8 (title, text).
std::vector<std::pair<std::string, std::string>>& RecordedMessages();
