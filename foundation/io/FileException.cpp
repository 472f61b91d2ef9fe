/*
 * Both constructors pass the message on; Exception turns null into empty text.
 */
#include "foundation/io/FileException.h"

namespace UFC {

FileException::FileException(const char* message) : Exception(message) {}
FileException::FileException(const std::string& message) : Exception(message) {}

}  // namespace UFC
