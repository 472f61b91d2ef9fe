#include "foundation/io/PStream.h"

namespace UFC {

PStream::~PStream() = default;

}  // namespace UFC
