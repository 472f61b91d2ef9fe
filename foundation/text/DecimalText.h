#pragma once
// Integers written as printf's "%d" writes them, for fixed formats on busy
// paths where the format machinery would cost more than the work.

namespace UFC {

// The most a PutDecimal writes beyond its width: a sign and ten digits.
constexpr int kMaxDecimalChars = 11;

// Writes value right-aligned in at least width characters, no terminator,
// and returns the end: padded with zeros after the sign as "%0*d" pads, or
// with spaces before it as "%*d" does. out must hold the larger of width and
// kMaxDecimalChars characters.
char* PutDecimal(char* out, int value, int width = 0, bool zeros = true);

}  // namespace UFC
