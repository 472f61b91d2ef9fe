/*
 * Exercises the basic COM value types: GUID text, length-prefixed strings, UTF-8 and UTF-16
 * conversion, variants and the error record. Most checks concern edges where ownership or memory
 * could go wrong, such as embedded NULs, conversion in place, references that point at themselves
 * and strings freed by their holder. Number conversions are driven by tables, where a row gives
 * the input, the target type and the expected result.
 */
#include "platform/com/Bstr.h"
#include "platform/com/ComString.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Guid.h"
#include "platform/com/Variant.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>

using namespace platform;

TEST(Guid, TextFormsRoundTrip) {
  constexpr GUID g = MakeGuid("{4C3ACC93-9EC6-44E5-BFC2-883EED3A05DA}");
  EXPECT_EQ(g.Data1, 0x4C3ACC93u);
  EXPECT_EQ(g.Data2, 0x9EC6u);
  // The last eight bytes follow the order of the text, so BF opens the fourth group and DA ends
  // the fifth.
  EXPECT_EQ(g.Data4[0], 0xBF);
  EXPECT_EQ(g.Data4[7], 0xDA);
  EXPECT_EQ(GuidToString(g), "{4C3ACC93-9EC6-44E5-BFC2-883EED3A05DA}");
  EXPECT_EQ(ParseGuid("4c3acc93-9ec6-44e5-bfc2-883eed3a05da"), g);  // bare and lower case

  // The text takes 38 characters, 32 digits with 4 hyphens and 2 braces, and the terminator makes
  // 39. The return value counts the terminator too.
  OLECHAR buf[39];
  EXPECT_EQ(StringFromGUID2(g, buf, 39), 39);
  EXPECT_EQ(StringFromGUID2(g, buf, 38), 0);  // no room for the terminator
  CLSID back{};
  EXPECT_EQ(CLSIDFromString(buf, &back), S_OK);
  EXPECT_EQ(back, g);
}

TEST(Guid, MalformedTextIsRefused) {
  // The rows break one rule at a time: no text, either brace missing, a letter that is no hex
  // digit, a misplaced hyphen, one digit too few and one too many. The hyphen row keeps the
  // correct total length, so a length check alone would let it pass.
  const char* bad[] = {"",
                       "{4C3ACC93-9EC6-44E5-BFC2-883EED3A05DA",
                       "4C3ACC93-9EC6-44E5-BFC2-883EED3A05DA}",
                       "{4C3ACC93-9EC6-44E5-BFC2-883EED3A05DG}",
                       "{4C3ACC939EC6-44E5-BFC2-883EED3A05DA0}",
                       "{4C3ACC93-9EC6-44E5-BFC2-883EED3A05D}",
                       "{4C3ACC93-9EC6-44E5-BFC2-883EED3A05DAA}"};
  for (const char* text : bad) EXPECT_FALSE(ParseGuid(text).has_value()) << text;
  CLSID out{};
  // The same bad text gives a different error code from each function, and callers can tell them
  // apart.
  EXPECT_EQ(CLSIDFromString(u"{nonsense}", &out), CO_E_CLASSSTRING);
  EXPECT_EQ(IIDFromString(u"{nonsense}", &out), E_INVALIDARG);
}

TEST(Bstr, LengthPrefixAndEdges) {
  // Empty text gives a real allocation of length 0, unlike a null source, which gives null.
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], 0);
  SysFreeString(empty);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);  // no effect

  const OLECHAR withNul[] = {u'a', 0, u'b'};
  BSTR s = SysAllocStringLen(withNul, 3);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(SysStringByteLen(s), 6u);
  EXPECT_EQ(s[2], u'b');
  EXPECT_EQ(s[3], 0);  // always terminated
  EXPECT_EQ(BstrView(s), std::u16string_view(withNul, 3));

  // Reallocating from the string's own text must copy before freeing.
  ASSERT_TRUE(SysReAllocString(&s, s + 2));
  // s + 2 pointed at the b, with the terminator right after it, so the new string holds that one
  // character.
  EXPECT_EQ(BstrView(s), u"b");
  SysFreeString(s);

  // A null source still yields a string of the requested length, which the caller can fill in.
  BSTR zero = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(zero), 4u);
  EXPECT_EQ(zero[0], 0);
  SysFreeString(zero);
}

// Two NUL bytes follow every payload, odd byte lengths included, in memory
// that malloc hands out full of a non-zero pattern.
TEST(Bstr, BothTerminatingNulBytesFollowThePayload) {
  // Without the pattern, fresh memory is often zero already and a missing terminator would go
  // unnoticed.
  mallopt(M_PERTURB, 0x5A);  // fresh blocks come filled with 0xA5
  const char data[] = "abcdefghij";
  // Odd lengths are the hard ones. With 3 bytes, the NULs belong at offsets 3 and 4. Storing one
  // 16-bit zero at character index 3 / 2 = 1 would cover offsets 2 and 3, wiping the last payload
  // byte and leaving offset 4 unset.
  for (UINT bytes = 0; bytes <= 9; ++bytes) {
    BSTR b = SysAllocStringByteLen(data, bytes);
    ASSERT_NE(b, nullptr);
    const auto* payload = reinterpret_cast<const unsigned char*>(b);
    EXPECT_EQ(SysStringByteLen(b), bytes);
    EXPECT_EQ(payload[bytes], 0) << bytes << " bytes";
    EXPECT_EQ(payload[bytes + 1], 0) << bytes << " bytes";
    SysFreeString(b);
  }
  for (UINT length = 0; length <= 4; ++length) {
    BSTR b = SysAllocStringLen(u"wxyz", length);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[length], 0) << length << " characters";
    SysFreeString(b);
  }
  // The setting is process-wide, so it is switched off for the tests that follow.
  mallopt(M_PERTURB, 0);
}

TEST(ComString, Utf8Utf16Edges) {
  EXPECT_EQ(Utf16FromUtf8("a\xE4\xB8\xAD\xF0\x9F\x98\x80"), u"a\u4E2D\U0001F600");
  EXPECT_EQ(Utf8FromUtf16(u"a\u4E2D\U0001F600"), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
  // Each byte of a broken sequence gets its own U+FFFD, so two bad bytes give two marks.
  EXPECT_EQ(Utf16FromUtf8("\xE4\xB8"), u"\uFFFD\uFFFD");  // truncated sequence, no overread
  EXPECT_EQ(Utf16FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(Utf8FromUtf16(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Variant, ClearFreesOwnedButNeverByRef) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"owned");
  EXPECT_EQ(VariantClear(&v), S_OK);  // freed (ASan reports a leak otherwise)
  EXPECT_EQ(v.vt, VT_EMPTY);

  BSTR kept = SysAllocString(u"kept");
  v.vt = VT_BYREF | VT_BSTR;
  v.pbstrVal = &kept;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(BstrView(kept), u"kept");  // still alive
  SysFreeString(kept);

  int payload = 7;
  v.vt = VT_BYREF;  // a bare pointer, as Instance hands out
  v.byref = &payload;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(payload, 7);

  // A type the function does not know is an error and is not treated as empty.
  v.vt = 0x0FFF;
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
}

TEST(Variant, CopyDuplicatesBstr) {
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  a.vt = VT_BSTR;
  a.bstrVal = SysAllocString(u"x");
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  // The copies must be separate strings, because each variant is cleared below and a shared one
  // would be freed twice.
  EXPECT_NE(a.bstrVal, b.bstrVal);
  EXPECT_EQ(BstrView(b.bstrVal), u"x");
  VariantClear(&a);
  VariantClear(&b);
}

// One row of the conversion table. make is a plain function pointer, so its lambdas cannot
// capture; it builds a fresh source, which the loop then clears.
struct Coercion {
  VARIANT (*make)();
  VARTYPE to;
  HRESULT expected;
  double value;  // compared after reading the result as a double
};

VARIANT I4(LONG v) { return VariantOfI4(v); }
VARIANT R8(double d) { return VariantOfR8(d); }

// VT_BOOL gives its raw value, so true reads as -1. An unexpected type gives NaN, which equals
// nothing, and the comparison fails.
double AsDouble(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_UI1: return v.bVal;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_BOOL: return v.boolVal;
    default: return NAN;
  }
}

TEST(Variant, NumericCoercionTable) {
  // The overflow rows lie just or far outside the target: 3e10 is above 2147483647, 40000 above
  // 32767, and -1 below the unsigned byte's 0. Any nonzero number becomes the boolean true, stored
  // as -1, as the row with 2 shows.
  const Coercion cases[] = {
      {[] { return I4(5); }, VT_R8, S_OK, 5.0},
      {[] { return R8(2.5); }, VT_I4, S_OK, 2.0},  // half to even
      {[] { return R8(3.5); }, VT_I4, S_OK, 4.0},
      {[] { return R8(-2.5); }, VT_I4, S_OK, -2.0},
      {[] { return R8(3e10); }, VT_I4, DISP_E_OVERFLOW, 0},
      {[] { return I4(40000); }, VT_I2, DISP_E_OVERFLOW, 0},
      {[] { return I4(-1); }, VT_UI1, DISP_E_OVERFLOW, 0},
      {[] { return I4(255); }, VT_UI1, S_OK, 255},
      {[] { return I4(2); }, VT_BOOL, S_OK, -1},
      {[] { return R8(NAN); }, VT_I4, DISP_E_OVERFLOW, 0},
      {[] { return R8(1e300); }, VT_R4, DISP_E_OVERFLOW, 0},
      {[] {
         VARIANT x;
         VariantInit(&x);
         x.vt = VT_BOOL;
         x.boolVal = VARIANT_TRUE;
         return x;
       },
       VT_I2, S_OK, -1},
      {[] {
         VARIANT x;
         VariantInit(&x);
         x.vt = VT_BSTR;
         x.bstrVal = SysAllocString(u" 42 ");
         return x;
       },
       VT_I4, S_OK, 42},
      {[] {
         VARIANT x;
         VariantInit(&x);
         x.vt = VT_BSTR;
         x.bstrVal = SysAllocString(u"101.5");
         return x;
       },
       VT_R8, S_OK, 101.5},
      {[] {
         VARIANT x;
         VariantInit(&x);
         x.vt = VT_BSTR;
         x.bstrVal = SysAllocString(u"TXF");
         return x;
       },
       VT_I4, DISP_E_TYPEMISMATCH, 0},
      {[] {
         VARIANT x;
         VariantInit(&x);
         x.vt = VT_NULL;
         return x;
       },
       VT_I4, DISP_E_TYPEMISMATCH, 0},
  };
  // Text is read as automation reads it: words such as inf and nan are not
  // numbers, a number beyond the double range overflows.
  const struct {
    const char16_t* text;
    HRESULT expected;
  } texts[] = {
      {u"inf", DISP_E_TYPEMISMATCH},       {u"-Infinity", DISP_E_TYPEMISMATCH}, {u"+INF", DISP_E_TYPEMISMATCH},
      {u"nan", DISP_E_TYPEMISMATCH},       {u"NaN(1)", DISP_E_TYPEMISMATCH},    {u"-nan", DISP_E_TYPEMISMATCH},
      {u"1e999", DISP_E_OVERFLOW},         {u"-1.5e3", S_OK},                   {u"+-5", DISP_E_TYPEMISMATCH},
      {u"+", DISP_E_TYPEMISMATCH},         {u"+-1.5e3", DISP_E_TYPEMISMATCH},
  };
  for (const auto& t : texts) {
    // Each text must give the same result for all three targets. This works because -1500 fits
    // each of them exactly and 1e999 is too large even for a double.
    for (const VARTYPE to : {VT_R8, VT_R4, VT_I4}) {
      VARIANT src;
      VariantInit(&src);
      src.vt = VT_BSTR;
      src.bstrVal = SysAllocString(t.text);
      VARIANT dst;
      VariantInit(&dst);
      EXPECT_EQ(VariantChangeType(&dst, &src, 0, to), t.expected)
          << "text " << Utf8FromUtf16(t.text) << " to type " << to;
      if (SUCCEEDED(t.expected)) {
        // The one text expected to succeed is -1.5e3. Another successful row would need its own
        // expected value.
        EXPECT_EQ(AsDouble(dst), -1500.0);
      }
      VariantClear(&src);
      VariantClear(&dst);
    }
  }

  int row = 0;
  for (const Coercion& c : cases) {
    VARIANT src = c.make();
    VARIANT dst;
    VariantInit(&dst);
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, c.to), c.expected) << "row " << row;
    // After a failed conversion the destination's content is not examined, only cleared.
    if (SUCCEEDED(c.expected)) {
      EXPECT_EQ(dst.vt, c.to) << "row " << row;
      EXPECT_EQ(AsDouble(dst), c.value) << "row " << row;
    }
    VariantClear(&src);
    VariantClear(&dst);
    ++row;
  }
}

TEST(Variant, ChangeTypeReadsThroughByRefAndToText) {
  LONG target = 17;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &target;
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(BstrView(out.bstrVal), u"17");
  VariantClear(&out);

  VARIANT d = R8(0.1);
  // Source and destination are the same variant, so the number has to be read before the string
  // overwrites it in their shared storage.
  ASSERT_EQ(VariantChangeType(&d, &d, 0, VT_BSTR), S_OK);  // in place
  EXPECT_EQ(BstrView(d.bstrVal), u"0.1");
  VariantClear(&d);

  // An empty variant reads as the empty text (and as 0 only as a number).
  VARIANT empty;
  VariantInit(&empty);
  ASSERT_EQ(VariantChangeType(&out, &empty, 0, VT_BSTR), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_NE(out.bstrVal, nullptr);
  EXPECT_EQ(BstrView(out.bstrVal), u"");
  VariantClear(&out);
}

// A variant reference may point at a value or a typed reference; one that
// points at a variant reference, itself included, is refused.
TEST(Variant, ByRefVariantNestsOneLevelOnly) {
  // The chains grow step by step: once leads to typed and on to 17, twice puts another variant
  // reference in front, and self leads back to itself, so following references without a limit
  // would never end.
  LONG target = 17;
  VARIANT typed;
  VariantInit(&typed);
  typed.vt = VT_BYREF | VT_I4;
  typed.plVal = &target;
  VARIANT once;
  VariantInit(&once);
  once.vt = VT_BYREF | VT_VARIANT;
  once.pvarVal = &typed;
  VARIANT twice;
  VariantInit(&twice);
  twice.vt = VT_BYREF | VT_VARIANT;
  twice.pvarVal = &once;
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_BYREF | VT_VARIANT;
  self.pvarVal = &self;

  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeType(&out, &once, 0, VT_I4), S_OK);
  EXPECT_EQ(out.lVal, 17);
  ASSERT_EQ(VariantCopyInd(&out, &once), S_OK);
  // The copy holds the plain value, with no reference to target left in its type.
  EXPECT_EQ(out.vt, VT_I4);
  for (VARIANT* bad : {&twice, &self}) {
    EXPECT_EQ(VariantChangeType(&out, bad, 0, VT_I4), E_INVALIDARG);
    EXPECT_EQ(VariantCopyInd(&out, bad), E_INVALIDARG);
  }

  // A reference to an array holds no single value: neither one that points
  // back at itself nor one whose pointer would be read as a text.
  VARIANT arraySelf;
  VariantInit(&arraySelf);
  arraySelf.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
  arraySelf.pvarVal = &arraySelf;
  // This is plain text without a length prefix. Code that ignored VT_ARRAY would take the pointer
  // for a BSTR and read a length from the memory before it.
  const char16_t* notText = u"ab";
  VARIANT arrayOfText;
  VariantInit(&arrayOfText);
  arrayOfText.vt = VT_BYREF | VT_ARRAY | VT_BSTR;
  arrayOfText.byref = &notText;
  for (VARIANT* bad : {&arraySelf, &arrayOfText}) {
    EXPECT_EQ(VariantChangeType(&out, bad, 0, VT_BSTR), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopyInd(&out, bad), DISP_E_BADVARTYPE);
  }
  // Reached through a variant reference, the same array reference gives E_INVALIDARG instead of
  // the DISP_E_BADVARTYPE it gives directly.
  once.pvarVal = &arraySelf;
  EXPECT_EQ(VariantChangeType(&out, &once, 0, VT_I4), E_INVALIDARG);
  VariantClear(&out);
}

TEST(ErrorInfo, PerThreadAndTakenOnce) {
  ASSERT_EQ(SetErrorInfoText(GUID_NULL, u"Src", u"went wrong"), S_OK);
  IErrorInfo* info = nullptr;
  // The caller receives a reference to release, and the strings read from it are the caller's to
  // free.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR desc = nullptr, src = nullptr;
  info->GetDescription(&desc);
  info->GetSource(&src);
  EXPECT_EQ(BstrView(desc), u"went wrong");
  EXPECT_EQ(BstrView(src), u"Src");
  SysFreeString(desc);
  SysFreeString(src);
  info->Release();
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);  // taken by the first read
}
