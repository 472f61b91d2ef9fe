#pragma once
#include "foundation/text/AnsiString.h"

namespace UFC {

class MTree;

// Receives the data messages of one subscription. The tree belongs to the
// bus client and lives only during the call.
class MessageListener {
 public:
  virtual void OnMessage(const AnsiString& subject, const AnsiString& object, MTree* tree) = 0;
  virtual ~MessageListener() = default;
};

}  // namespace UFC
