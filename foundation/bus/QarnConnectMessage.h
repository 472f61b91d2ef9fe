/*
 * A frame that carries one text, built either from a given string or from the body of a received
 * frame.
 */
#pragma once
#include "foundation/text/AnsiString.h"
#include "foundation/bus/FerkHeader.h"

namespace UFC {

// Act 69: one string.
class QarnConnectMessage : public FerkHeader {
 public:
  QarnConnectMessage(int id, const AnsiString& text);
  QarnConnectMessage(int id, int sender, MemoryStream& body);

  void WriteTo(PStream& stream) override;
  const AnsiString& Text() const { return text_; }

 private:
  AnsiString text_;
};

}  // namespace UFC
