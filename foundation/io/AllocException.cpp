/*
 * Carries one fixed message, whatever the size that was asked for.
 */
#include "foundation/io/AllocException.h"

namespace UFC {

AllocException::AllocException() : Exception("Alloc memory failed") {}

}  // namespace UFC
