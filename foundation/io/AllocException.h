#pragma once
#include "foundation/io/Exception.h"

namespace UFC {

// A failed allocation of a list or stream array.
class AllocException : public Exception {
 public:
  AllocException();
};

}  // namespace UFC
