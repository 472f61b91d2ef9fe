/*
 * Keeps a message body in two forms: a list of "name=value" texts in order, which ToString writes
 * out, and a map from name to value, which Get reads. Set updates both, and Parse rebuilds both
 * from a received body. With the separator ";", setting a to 1, b to 2 and then a to 3 writes
 * "a=3;b=2;".
 */
#include "orderconn/records/NameValueMessage.h"

#include <memory>

namespace UFC {
namespace {

// Set also uses this to find an old pair in the list, so the text must be built the same way both
// times.
AnsiString PairText(const AnsiString& name, const AnsiString& value) {
  AnsiString text;
  text.Format("%s=%s", SafeStr(name), SafeStr(value));
  return text;
}

}  // namespace

NameValueMessage::NameValueMessage(const AnsiString& separator) : separator_(separator) {}

NameValueMessage::~NameValueMessage() { FreeValues(); }

void NameValueMessage::FreeValues() {
  for (const auto& entry : values_) delete entry.second;
  values_.Clear();
}

void NameValueMessage::Set(const AnsiString& name, const AnsiString& value) {
  // An empty value does not erase an earlier one; the name keeps what it had.
  if (name.Length() == 0 || value.Length() == 0) return;
  auto copy = std::make_unique<AnsiString>(value);
  AnsiString* old = values_.Get(name);
  const AnsiString pair = PairText(name, value);
  if (old == nullptr) {
    pairs_.Add(pair);
    values_.Put(name, copy.release());
    return;
  }
  // Replace the old pair text where it stands; PStringList has no setter,
  // so the list is rebuilt (bodies hold a few dozen pairs).
  const int at = pairs_.IndexOf(PairText(name, *old));
  if (at < 0) {
    pairs_.Add(pair);
  } else {
    PStringList rebuilt;
    for (int i = 0; i < pairs_.Count(); ++i) rebuilt.Add(i == at ? pair : pairs_.Item(i));
    pairs_ = rebuilt;
  }
  values_.Put(name, copy.release());
  // Deleted only after the map points at the new copy, so the map is not left with a dangling
  // pointer.
  delete old;
}

void NameValueMessage::SetInt(const AnsiString& name, int value) { Set(name, AnsiString(value)); }

void NameValueMessage::SetDouble(const AnsiString& name, double value) {
  AnsiString text;
  // Six decimals are written: 1.5 becomes "1.500000".
  text.Format("%lf", value);
  Set(name, text);
}

AnsiString NameValueMessage::ToString() const {
  const char end[2] = {separator_[0], '\0'};
  AnsiString body;
  for (int i = 0; i < pairs_.Count(); ++i) {
    body += pairs_.Item(i);
    // The separator follows the last pair too.
    body += end;
  }
  return body;
}

void NameValueMessage::Parse(const AnsiString& body) {
  Clear();
  pairs_.Split(body.c_str(), SafeStr(separator_));
  PStringList parts;
  for (int i = 0; i < pairs_.Count(); ++i) {
    parts.Split(pairs_.Item(i).c_str(), "=");
    // A text such as "a=b=c" has three parts: it stays in the list, so ToString still writes it,
    // but Get does not find it.
    if (parts.Count() != 2) continue;
    const AnsiString& name = parts.Item(0);
    if (values_.Get(name) != nullptr) continue;  // the first occurrence wins
    auto value = std::make_unique<AnsiString>(parts.Item(1));
    values_.Put(name, value.release());
  }
}

int NameValueMessage::Get(const AnsiString& name, AnsiString& out) const {
  if (name.Length() == 0) return 0;
  const AnsiString* value = values_.Get(name);
  if (value == nullptr) return 0;
  out = *value;
  return 1;
}

void NameValueMessage::Clear() {
  // Both forms are emptied together; otherwise ToString would write pairs that Get no longer
  // knows.
  pairs_.Clear();
  FreeValues();
}

}  // namespace UFC
