/*
 * Stores the message in std::logic_error, which must not be given a null pointer.
 */
#include "foundation/io/Exception.h"

namespace UFC {

Exception::Exception(const char* message) : std::logic_error(message != nullptr ? message : "") {}
Exception::Exception(const std::string& message) : std::logic_error(message) {}
Exception::~Exception() = default;

}  // namespace UFC
