/*
 * Turns a file mapping error code into the exception's message: -1 to -3 have fixed texts, and
 * another code, say -7, is appended to a general one.
 */
#include "foundation/io/ShareMenException.h"

namespace UFC {

std::string ShareMenException::TextOf(int code) {
  switch (code) {
    case -1: return "File mapping error: Create mapping file error.";
    case -2: return "File mapping error: Create file mapping object error.";
    case -3: return "File mapping error: Map view Of file error.";
    default: return "Unknown File mapping error, code:" + std::to_string(code);
  }
}

ShareMenException::ShareMenException(int code) : Exception(TextOf(code)) {}

}  // namespace UFC
