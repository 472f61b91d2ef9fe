#pragma once
#include "foundation/text/AnsiString.h"
#include "foundation/bus/FerkHeader.h"

namespace UFC {

// The first frame after the TCP connect: the application's name.
class ConnectMessage : public FerkHeader {
 public:
  // An empty name becomes "QarnApp".
  ConnectMessage(int id, const AnsiString& name);
  // Reads the name from a received body.
  ConnectMessage(int id, int sender, MemoryStream& body);

  void WriteTo(PStream& stream) override;
  const AnsiString& Name() const { return name_; }

 private:
  AnsiString name_;
};

}  // namespace UFC
