#include "foundation/PStream.h"

namespace UFC {

PStream::~PStream() = default;

}  // namespace UFC
