#pragma once
#include <initializer_list>

#include "foundation/text/AnsiString.h"
#include "orderconn/records/TFixedFormat.h"
#include "orderconn/records/TRecord.h"

namespace UFC {

// Guards around the fixed-format engine for what the connection sends and
// reads. The engine cuts long values on the right and gives a field past the
// end of a short line its default; both are fine for a layout file and wrong
// for an order or a report, so the connection asks these first.

// The value cut to at most `width` bytes without splitting a double-byte
// character of code page 950: a lead byte that would lose its trail byte is
// left out too (the renderer pads the field with a blank).
AnsiString FitText950(const AnsiString& value, int width);

// A client's value as a refusal's reason shows it: cut to at most `max`
// bytes as FitText950 cuts and then marked "...", control characters
// (below 0x20, and 0x7F) and a backslash written as \xNN, so that the reason
// stays one short line in an error description and in the debug log, and no
// escape can be forged. A double-byte character stays whole, also one whose
// trail byte reads as a backslash.
AnsiString ShownValue950(const AnsiString& value, int max);

// The name of the first numeric field whose value needs more characters than
// its width (the engine would keep only the leading digits: 1000 in three
// places becomes 100); empty when every number fits.
AnsiString FirstTooWideNumber(const TFixedFormat& format, const TRecord& record);

// The name of the first of the named text fields whose value (trailing
// blanks aside) is wider than the field: cut, it would name another order,
// broker, symbol or account. Numeric fields and names the layout lacks are
// skipped; empty when every one fits.
AnsiString FirstTooWideText(const TFixedFormat& format, const TRecord& record, std::initializer_list<const char*> names);

// True for the empty text and for decimal digits alone, blanks around them
// aside: what an account number may be.
bool IsDigitsOrEmpty(const AnsiString& value);

// Start + size of a named field; -1 when the layout has no such field.
int FieldEnd(const TFixedFormat& format, const AnsiString& name);

// True when a line of `length` characters holds the whole named field; false
// also when the layout lacks it.
bool LineHoldsField(const TFixedFormat& format, const AnsiString& name, int length);

// True when a value would split a name/value body: "|", "=", CR or LF.
bool HoldsNameValueSeparator(const AnsiString& value);

}  // namespace UFC
