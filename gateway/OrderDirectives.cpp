/*
 * Turns free text into an OrderDirectives by looking up each item's name in a table of small
 * parsing rules. Parse splits the text at ";", trims each item, cuts it at the first "=" and
 * passes the value to the rule of that name. A rule checks its whole value before it writes to the
 * struct, so a bad directive leaves earlier settings as they were. Items apply from left to right
 * and the last good one of a name wins. Contradictory directives, such as NOFILL with FILLS, are
 * both recorded; nothing here weighs them against each other.
 */
#include "gateway/OrderDirectives.h"

#include <cctype>
#include <functional>
#include <map>

namespace gateway {

namespace {

constexpr size_t kMaxFills = 20;

// Returns a view into the same characters, so the caller's text must outlive it. The casts are
// needed because isspace is undefined for negative char values.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool IsTwoDigits(std::string_view s) {
  return s.size() == 2 && std::isdigit(static_cast<unsigned char>(s[0])) &&
         std::isdigit(static_cast<unsigned char>(s[1]));
}

// A decimal number of at most 9 digits in [low, high].
bool Number(std::string_view s, int low, int high, int* out) {
  // Nine digits at most keep the sum below, up to 999999999, inside a 32-bit int. Leading zeros
  // count too, and *out is untouched on failure.
  if (s.empty() || s.size() > 9) return false;
  int value = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return false;
  *out = value;
  return true;
}

// Keeps empty parts and returns at least one: "2//3" gives "2", "" and "3", and empty text gives
// one empty part. Callers may therefore read parts[0] unchecked.
std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(separator, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// One directive: true when the value was good (or none was needed).
using Rule = std::function<bool(OrderDirectives&, std::string_view value, bool hasValue)>;

// A flag takes no value, so NOFILL=1 is a bad directive, as is NOFILL= with nothing after it.
bool Flag(bool OrderDirectives::*member, OrderDirectives& d, bool hasValue) {
  if (hasValue) return false;
  d.*member = true;
  return true;
}

// Built on the first call and only read afterwards. The string_view keys point at literals, which
// live as long as the program.
const std::map<std::string_view, Rule>& Rules() {
  static const std::map<std::string_view, Rule> rules = {
      {"REFUSE",
       [](OrderDirectives& d, std::string_view v, bool has) {
         if (!has) return false;
         const size_t slash = v.find('/');
         const std::string_view code = v.substr(0, slash);
         if (!IsTwoDigits(code)) return false;
         d.refuse = true;
         d.refuseStatus = std::string(code);
         // Only the first slash separates, so REFUSE=91/A/B gives status 91 and text "A/B".
         // Without a slash the text is cleared, also when an earlier REFUSE had set one.
         d.refuseText = slash == std::string_view::npos ? std::string() : std::string(v.substr(slash + 1));
         return true;
       }},
      {"ACCEPT",
       [](OrderDirectives& d, std::string_view v, bool has) {
         if (!has || (v != "00" && v != "31" && v != "32")) return false;
         d.acceptStatus = std::string(v);
         return true;
       }},
      {"NOCONFIRM", [](OrderDirectives& d, std::string_view, bool has) { return Flag(&OrderDirectives::noConfirm, d, has); }},
      {"NOFILL", [](OrderDirectives& d, std::string_view, bool has) { return Flag(&OrderDirectives::noFill, d, has); }},
      {"ZEROFILL", [](OrderDirectives& d, std::string_view, bool has) { return Flag(&OrderDirectives::zeroFill, d, has); }},
      {"COMBO", [](OrderDirectives& d, std::string_view, bool has) { return Flag(&OrderDirectives::combo, d, has); }},
      {"DUP", [](OrderDirectives& d, std::string_view, bool has) { return Flag(&OrderDirectives::duplicate, d, has); }},
      {"LEAVES0", [](OrderDirectives& d, std::string_view, bool has) { return Flag(&OrderDirectives::leavesZero, d, has); }},
      {"NEWSBARE", [](OrderDirectives& d, std::string_view, bool has) { return Flag(&OrderDirectives::newsBare, d, has); }},
      {"FILLS",
       [](OrderDirectives& d, std::string_view v, bool has) {
         if (!has) return false;
         std::vector<int> quantities;
         for (auto part : Split(v, '/')) {
           int q = 0;
           // One bad part drops the whole list, an empty one included. The count is tested before
           // the push, so the 20th quantity still goes in and a 21st rejects the directive.
           if (!Number(part, 0, 99999999, &q) || quantities.size() >= kMaxFills) return false;
           quantities.push_back(q);
         }
         d.fills = std::move(quantities);
         return true;
       }},
      {"CHANGE",
       [](OrderDirectives& d, std::string_view v, bool has) {
         if (!has) return false;
         const auto parts = Split(v, '/');
         if (parts.size() > 3 || parts[0].size() != 1 || !std::isdigit(static_cast<unsigned char>(parts[0][0])))
           return false;
         // Filled locally and stored only once all parts are good. CHANGE=5/31 gives code 5 and
         // status 31, and keeps the default kind 3.
         OrderDirectives::Change change;
         change.transCode = parts[0][0];
         if (parts.size() > 1) {
           if (!IsTwoDigits(parts[1])) return false;
           change.status = std::string(parts[1]);
         }
         if (parts.size() > 2) {
           if (parts[2] != "3" && parts[2] != "4") return false;
           change.kind = parts[2][0];
         }
         d.change = change;
         return true;
       }},
      {"TMP",
       [](OrderDirectives& d, std::string_view v, bool has) {
         int n = 91;
         // A bare TMP keeps 91, while TMP= has an empty value, which Number rejects.
         if (has && !Number(v, 0, 91, &n)) return false;
         d.tmpLength = n;
         return true;
       }},
      {"RPTSEQ",
       [](OrderDirectives& d, std::string_view v, bool has) {
         int n = 0;
         if (!has || !Number(v, 0, 999999999, &n)) return false;
         d.rptSeq = n;
         return true;
       }},
      {"CKEY",
       [](OrderDirectives& d, std::string_view v, bool has) {
         if (!has) return false;
         // An empty value is accepted: CKEY= stores an empty string, which differs from no CKEY at
         // all. The text may hold "=", but a ";" ends it.
         d.ckey = std::string(v);
         return true;
       }},
      {"SUB",
       [](OrderDirectives& d, std::string_view v, bool has) {
         if (!has || !IsTwoDigits(v)) return false;
         d.subSystem = std::string(v);
         return true;
       }},
      {"FUNC",
       [](OrderDirectives& d, std::string_view v, bool has) {
         if (!has || !IsTwoDigits(v)) return false;
         d.functionCode = std::string(v);
         return true;
       }},
      {"MT",
       [](OrderDirectives& d, std::string_view v, bool has) {
         if (!has || !IsTwoDigits(v)) return false;
         d.messageType = std::string(v);
         return true;
       }},
      {"TRUNC",
       [](OrderDirectives& d, std::string_view v, bool has) {
         int n = 0;
         if (!has || !Number(v, 0, 200, &n)) return false;
         // TRUNC=0 sets the optional to 0, which is not the same as leaving it unset.
         d.truncConfirm = n;
         return true;
       }},
      {"TRUNCFILL",
       [](OrderDirectives& d, std::string_view v, bool has) {
         int n = 0;
         if (!has || !Number(v, 0, 200, &n)) return false;
         d.truncFill = n;
         return true;
       }},
      {"DELAY",
       [](OrderDirectives& d, std::string_view v, bool has) {
         int n = 0;
         if (!has || !Number(v, 0, 60000, &n)) return false;
         d.delay = std::chrono::milliseconds(n);
         return true;
       }},
      {"NEWS",
       [](OrderDirectives& d, std::string_view v, bool has) {
         int n = 0;
         if (!has || !Number(v, 0, 100, &n)) return false;
         d.newsCount = n;
         return true;
       }},
  };
  return rules;
}

}  // namespace

OrderDirectives OrderDirectives::Parse(std::string_view text) {
  OrderDirectives d;
  for (auto raw : Split(text, ';')) {
    const std::string_view item = Trim(raw);
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    // Without "=" eq is npos and substr takes the whole item. Blanks around the "=" are not
    // trimmed, so "DELAY =5" looks up "DELAY " and is skipped as client text.
    const std::string_view name = item.substr(0, eq);
    const auto rule = Rules().find(name);
    if (rule == Rules().end()) continue;  // the client's own text
    const bool hasValue = eq != std::string_view::npos;
    const std::string_view value = hasValue ? item.substr(eq + 1) : std::string_view();
    // For "DELAY=100;DELAY=x" the delay stays 100, with the first item in applied and the second
    // in invalid. Both lists hold copies, so the result does not depend on the caller's text.
    if (rule->second(d, value, hasValue))
      d.applied.emplace_back(item);
    else
      d.invalid.emplace_back(item);
  }
  return d;
}

}  // namespace gateway
