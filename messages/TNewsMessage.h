#pragma once
#include "messages/TMDBaseMessage.h"

// A news item, or one part of a news item sent in several parts.
class TNewsMessage : public TMDBaseMessage {
 public:
  void SetHeadline(const char* v) { SetString("148", v); }
  const char* GetHeadline() const { return GetString("148"); }
  void SetText(const char* v) { SetString("58", v); }
  const char* GetText() const { return GetString("58"); }
  void SetID(int32_t v) { SetInt("NUID", v); }
  int32_t GetID() const { return GetIntDefault("NUID", 0); }
  void SetMsgCount(int32_t v) { SetInt("MCNT", v); }
  int32_t GetMsgCount() const { return GetIntDefault("MCNT", 1); }
  void SetMsgNum(int32_t v) { SetInt("MIDX", v); }
  int32_t GetMsgNum() const { return GetIntDefault("MIDX", 1); }
};
