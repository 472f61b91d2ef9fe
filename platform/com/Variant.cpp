#include "platform/com/Variant.h"

#include "platform/com/ComString.h"
#include "platform/com/Dispatch.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace platform {

namespace {

// Expects a type without flags; a value with VT_ARRAY or VT_BYREF set matches no case. Clearing,
// copying and converting refuse types that are not listed here, such as VT_CY and VT_DECIMAL.
bool IsKnownBase(VARTYPE base) {
  switch (base) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_DATE:
    case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_VARIANT: case VT_UNKNOWN:
    case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// Reads a by-reference variant as the value it points to, without taking ownership.
HRESULT Deref(const VARIANT* src, VARIANT& out) {
  out = *src;
  if (!(src->vt & VT_BYREF)) return S_OK;
  // A reference to an array (or with any other flag) holds no value of its
  // base type: reading it as one would misread its pointer.
  if ((src->vt & ~(VT_BYREF | VT_TYPEMASK)) != 0) return DISP_E_BADVARTYPE;
  const VARTYPE base = src->vt & VT_TYPEMASK;
  if (src->byref == nullptr) return base == VT_EMPTY ? S_OK : E_POINTER;
  out.vt = base;
  // Wipes the pointer copied from src, so that a narrow value such as a VT_I2 does not leave
  // pointer bytes beside it.
  out.llVal = 0;
  switch (base) {
    case VT_I1: out.cVal = *src->pcVal; break;
    case VT_UI1: out.bVal = *src->pbVal; break;
    case VT_I2: out.iVal = *src->piVal; break;
    case VT_UI2: out.uiVal = *src->puiVal; break;
    case VT_I4: out.lVal = *src->plVal; break;
    case VT_UI4: out.ulVal = *src->pulVal; break;
    case VT_INT: out.intVal = *src->pintVal; break;
    case VT_UINT: out.uintVal = *src->puintVal; break;
    case VT_I8: out.llVal = *src->pllVal; break;
    case VT_UI8: out.ullVal = *src->pullVal; break;
    case VT_R4: out.fltVal = *src->pfltVal; break;
    case VT_R8: out.dblVal = *src->pdblVal; break;
    case VT_DATE: out.date = *src->pdate; break;
    case VT_BOOL: out.boolVal = *src->pboolVal; break;
    case VT_ERROR: out.scode = *src->pscode; break;
    case VT_BSTR: out.bstrVal = *src->pbstrVal; break;
    case VT_UNKNOWN: out.punkVal = *src->ppunkVal; break;
    case VT_DISPATCH: out.pdispVal = *src->ppdispVal; break;
    case VT_VARIANT:
      // One level, as automation allows: a variant reference may point at a
      // value or a typed reference, never at another variant reference (which
      // could lead back to itself).
      if ((src->pvarVal->vt & VT_BYREF) && (src->pvarVal->vt & VT_TYPEMASK) == VT_VARIANT) return E_INVALIDARG;
      return Deref(src->pvarVal, out);
    // Copies src again to restore the VT_BYREF flag removed above. VT_EMPTY is 0, so the type is
    // then exactly VT_BYREF, which VariantChangeType lets through.
    case VT_EMPTY: out = *src; break;  // a bare pointer has no value to read
    default: return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

// Tells which field of Number holds the value. UInt is used for VT_UI8 alone, as every other
// integer type here fits in int64_t.
enum class NumKind { Int, UInt, Real, None };

struct Number {
  NumKind kind = NumKind::None;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
};

// Tries the Boolean words if asked for, then a whole integer, then a real number. Blank text is a
// type mismatch, not 0.
HRESULT ParseText(BSTR text, USHORT flags, Number& n) {
  std::string s = Utf8FromUtf16(BstrView(text));
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return DISP_E_TYPEMISMATCH;
  // Spaces and tabs are cut at both ends: in "  7 " first and last are both 2, so one character
  // remains.
  s = s.substr(first, s.find_last_not_of(" \t") - first + 1);
  if (flags & VARIANT_ALPHABOOL) {
    std::string lower;
    for (char c : s) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    if (lower == "true" || lower == "false") {
      n.kind = NumKind::Int;
      // True is -1 in automation, the same value ReadNumber gives for a VT_BOOL.
      n.i = lower == "true" ? -1 : 0;
      return S_OK;
    }
  }
  const char* b = s.data();
  const char* e = b + s.size();
  // from_chars does not accept a leading plus, so it is skipped here. A lone "+" stays and fails
  // to parse.
  if (*b == '+' && e - b > 1 && b[1] != '-') ++b;  // "+-5" is no number
  int64_t iv = 0;
  auto r = std::from_chars(b, e, iv);
  // The whole text must be consumed. "1e3" stops at the "e" and "9223372036854775808" exceeds
  // int64_t, so both go on to the floating-point parse.
  if (r.ec == std::errc() && r.ptr == e) {
    n.kind = NumKind::Int;
    n.i = iv;
    return S_OK;
  }
  double dv = 0;
  r = std::from_chars(b, e, dv);
  // Leftover characters, as in "12abc", are a mismatch, whereas a well-formed number such as
  // "1e999" is an overflow.
  if (r.ptr != e || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) return DISP_E_TYPEMISMATCH;
  if (r.ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
  // "inf" and "nan" are words, not numbers, as automation reads them.
  if (!std::isfinite(dv)) return DISP_E_TYPEMISMATCH;
  n.kind = NumKind::Real;
  n.d = dv;
  return S_OK;
}

// Expects a value already read through Deref; a type that still carries a flag ends in the default
// case, as do VT_NULL and VT_ERROR.
HRESULT ReadNumber(const VARIANT& v, USHORT flags, Number& n) {
  switch (v.vt) {
    case VT_EMPTY: n.kind = NumKind::Int; n.i = 0; return S_OK;
    // Plain char may be unsigned on some platforms; the cast makes the byte 0xFF read as -1 on all
    // of them.
    case VT_I1: n.kind = NumKind::Int; n.i = static_cast<signed char>(v.cVal); return S_OK;
    case VT_UI1: n.kind = NumKind::Int; n.i = v.bVal; return S_OK;
    case VT_I2: n.kind = NumKind::Int; n.i = v.iVal; return S_OK;
    case VT_UI2: n.kind = NumKind::Int; n.i = v.uiVal; return S_OK;
    case VT_I4: n.kind = NumKind::Int; n.i = v.lVal; return S_OK;
    case VT_INT: n.kind = NumKind::Int; n.i = v.intVal; return S_OK;
    case VT_UI4: n.kind = NumKind::Int; n.i = v.ulVal; return S_OK;
    case VT_UINT: n.kind = NumKind::Int; n.i = v.uintVal; return S_OK;
    case VT_I8: n.kind = NumKind::Int; n.i = v.llVal; return S_OK;
    case VT_UI8: n.kind = NumKind::UInt; n.u = v.ullVal; return S_OK;
    case VT_BOOL: n.kind = NumKind::Int; n.i = v.boolVal ? -1 : 0; return S_OK;
    case VT_R4: n.kind = NumKind::Real; n.d = v.fltVal; return S_OK;
    case VT_R8: n.kind = NumKind::Real; n.d = v.dblVal; return S_OK;
    case VT_DATE: n.kind = NumKind::Real; n.d = v.date; return S_OK;
    case VT_BSTR: return ParseText(v.bstrVal, flags, n);
    default: return DISP_E_TYPEMISMATCH;
  }
}

// Fails with DISP_E_OVERFLOW instead of wrapping, and leaves out untouched when it does.
template <class T>
HRESULT ToInteger(const Number& n, T& out) {
  using L = std::numeric_limits<T>;
  if (n.kind == NumKind::Real) {
    // Must come first: comparisons with NaN are false, so NaN would pass the range tests and reach
    // an undefined cast.
    if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
    // Rounding precedes the range test, so for VT_I1 127.4 becomes 127 and fits, while 127.6
    // becomes 128 and overflows.
    const double r = std::nearbyint(n.d);  // default rounding: half to even, as automation does
    // For 64-bit types the maximum rounds up to 2^63 or 2^64 when cast to double, so this test
    // lets that value through and the next one stops it.
    if (r < static_cast<double>(L::min()) || r > static_cast<double>(L::max())) return DISP_E_OVERFLOW;
    if constexpr (sizeof(T) == 8) {
      // 2^63 and 2^64 are representable doubles but one past the range
      if (r >= std::ldexp(1.0, L::is_signed ? 63 : 64)) return DISP_E_OVERFLOW;
    }
    out = static_cast<T>(r);
    return S_OK;
  }
  if (n.kind == NumKind::UInt) {
    if (n.u > static_cast<uint64_t>(L::max())) return DISP_E_OVERFLOW;
    out = static_cast<T>(n.u);
    return S_OK;
  }
  // The branches differ because the maximum of uint64_t would become -1 if cast to int64_t.
  if constexpr (L::is_signed) {
    if (n.i < static_cast<int64_t>(L::min()) || n.i > static_cast<int64_t>(L::max())) return DISP_E_OVERFLOW;
  } else {
    // The sign is tested before the cast, so a VT_I4 of -1 is an overflow for VT_UI1 and not a
    // large positive number.
    if (n.i < 0 || static_cast<uint64_t>(n.i) > static_cast<uint64_t>(L::max())) return DISP_E_OVERFLOW;
  }
  out = static_cast<T>(n.i);
  return S_OK;
}

// Integers beyond 2^53 may lose their last digits: 9007199254740993 becomes 9007199254740992.
double ToDouble(const Number& n) {
  switch (n.kind) {
    case NumKind::Real: return n.d;
    case NumKind::UInt: return static_cast<double>(n.u);
    default: return static_cast<double>(n.i);
  }
}

HRESULT ToText(const VARIANT& v, USHORT flags, BSTR& out) {
  if (v.vt == VT_EMPTY) {  // the empty text; an empty variant is 0 only as a number
    out = SysAllocStringLen(nullptr, 0);
    return out ? S_OK : E_OUTOFMEMORY;
  }
  std::string s;
  // Handled before ReadNumber, which would reduce the value to -1 or 0 and lose the words.
  if (v.vt == VT_BOOL) {
    s = (flags & VARIANT_ALPHABOOL) ? (v.boolVal ? "True" : "False") : (v.boolVal ? "-1" : "0");
  } else {
    Number n;
    const HRESULT hr = ReadNumber(v, flags, n);
    if (FAILED(hr)) return hr;
    char buf[64];
    std::to_chars_result r{};
    // to_chars writes the shortest text that reads back as the same value. A VT_R4 is narrowed to
    // float again first, so 0.1f gives "0.1" and not the longer digits of its double.
    if (n.kind == NumKind::Real)
      r = v.vt == VT_R4 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(n.d))
                        : std::to_chars(buf, buf + sizeof buf, n.d);
    else if (n.kind == NumKind::UInt)
      r = std::to_chars(buf, buf + sizeof buf, n.u);
    else
      r = std::to_chars(buf, buf + sizeof buf, n.i);
    s.assign(buf, r.ptr);
  }
  out = SysAllocStringUtf8(s);
  return out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// Overwrites without releasing anything, so a variant that owns a string or interface must go
// through VariantClear instead.
void VariantInit(VARIANT* v) {
  if (v == nullptr) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (v == nullptr) return E_INVALIDARG;
  // A reference does not own what it points to, so nothing is freed for it.
  if (!(v->vt & VT_BYREF)) {
    switch (v->vt) {
      case VT_BSTR: SysFreeString(v->bstrVal); break;
      case VT_UNKNOWN: if (v->punkVal) v->punkVal->Release(); break;
      case VT_DISPATCH: if (v->pdispVal) v->pdispVal->Release(); break;
      default:
        // A refused type returns before VariantInit, so the variant keeps its contents.
        if ((v->vt & VT_ARRAY) || !IsKnownBase(v->vt)) return DISP_E_BADVARTYPE;
    }
  } else if (!IsKnownBase(v->vt & VT_TYPEMASK)) {
    return DISP_E_BADVARTYPE;
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  if (dest == src) return S_OK;
  VARIANT tmp = *src;
  // A reference is copied as a pointer: both variants then refer to the same storage, which must
  // outlive them.
  if (!(src->vt & VT_BYREF)) {
    if ((src->vt & VT_ARRAY) || !IsKnownBase(src->vt)) return DISP_E_BADVARTYPE;
    if (src->vt == VT_BSTR && src->bstrVal != nullptr) {
      // The stored length is used, so characters after an embedded null are copied too.
      tmp.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
      if (tmp.bstrVal == nullptr) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal != nullptr) {
      src->punkVal->AddRef();
    }
  }
  // The new value is acquired before the old one is released. If dest is refused, the string or
  // reference just taken is given back and dest stays as it is.
  const HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&tmp);
    return hr;
  }
  *dest = tmp;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  VARIANT value;
  const HRESULT hr = Deref(src, value);
  if (FAILED(hr)) return hr;
  if (dest == src) {  // copy aside first: clearing dest would free what value borrows
    VARIANT copy;
    VariantInit(&copy);
    const HRESULT h2 = VariantCopy(&copy, &value);
    if (FAILED(h2)) return h2;
    // The contents of copy then move to dest, so copy itself must not be cleared.
    VariantClear(dest);
    *dest = copy;
    return S_OK;
  }
  return VariantCopy(dest, &value);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  // The target must be a plain type: converting to an array or a reference is refused.
  if ((vt & ~VT_TYPEMASK) != 0 || !IsKnownBase(vt)) return DISP_E_BADVARTYPE;
  VARIANT value;
  HRESULT hr = Deref(src, value);
  if (FAILED(hr)) return hr;
  if ((value.vt & ~VT_TYPEMASK) != 0 && !(value.vt == VT_BYREF)) return DISP_E_BADVARTYPE;

  VARIANT result;
  VariantInit(&result);
  // Covers targets refused further down, so VT_NULL to VT_NULL and VT_ERROR to VT_ERROR succeed as
  // copies.
  if (value.vt == vt) {
    hr = VariantCopy(&result, &value);
  } else if (vt == VT_EMPTY) {
    hr = S_OK;
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) {
      hr = DISP_E_TYPEMISMATCH;
    } else if (value.punkVal == nullptr) {
      // A null interface pointer has nothing to query, so just the type changes.
      result.vt = vt;
      result.punkVal = nullptr;
      hr = S_OK;
    } else {
      void* p = nullptr;
      // A successful query returns a new reference, which result then owns. A failed one is
      // reported as a type mismatch, whatever code the object gave.
      hr = value.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
      if (SUCCEEDED(hr)) {
        result.vt = vt;
        result.punkVal = static_cast<IUnknown*>(p);
      } else {
        hr = DISP_E_TYPEMISMATCH;
      }
    }
  } else if (vt == VT_BSTR) {
    BSTR text = nullptr;
    hr = ToText(value, flags, text);
    if (SUCCEEDED(hr)) {
      result.vt = VT_BSTR;
      result.bstrVal = text;
    }
  } else if (vt == VT_NULL || vt == VT_VARIANT || vt == VT_ERROR || value.vt == VT_NULL) {
    // A VT_NULL source therefore converts to nothing but itself or VT_EMPTY.
    hr = DISP_E_TYPEMISMATCH;
  } else {
    Number n;
    hr = ReadNumber(value, flags, n);
    if (SUCCEEDED(hr)) {
      result.vt = vt;
      switch (vt) {
        // An int8_t gives the range -128 to 127 even where char is unsigned.
        case VT_I1: { int8_t x = 0; hr = ToInteger(n, x); result.cVal = static_cast<char>(x); break; }
        case VT_UI1: hr = ToInteger(n, result.bVal); break;
        case VT_I2: hr = ToInteger(n, result.iVal); break;
        case VT_UI2: hr = ToInteger(n, result.uiVal); break;
        case VT_I4: hr = ToInteger(n, result.lVal); break;
        case VT_INT: hr = ToInteger(n, result.intVal); break;
        case VT_UI4: hr = ToInteger(n, result.ulVal); break;
        case VT_UINT: hr = ToInteger(n, result.uintVal); break;
        case VT_I8: hr = ToInteger(n, result.llVal); break;
        case VT_UI8: hr = ToInteger(n, result.ullVal); break;
        // Tests the unrounded value, so 0.4 is true although it would round to 0 as an integer.
        case VT_BOOL: result.boolVal = ToDouble(n) != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
        case VT_R8: result.dblVal = ToDouble(n); break;
        case VT_DATE: result.date = ToDouble(n); break;
        case VT_R4: {
          const double d = ToDouble(n);
          // A finite value too large for float, such as 1e39, is an overflow; an infinity is
          // passed on as infinity.
          if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) hr = DISP_E_OVERFLOW;
          result.fltVal = static_cast<float>(d);
          break;
        }
        default: hr = DISP_E_TYPEMISMATCH;
      }
    }
  }
  if (FAILED(hr)) {
    // Numeric results own nothing, so just strings and interface pointers need releasing.
    if (result.vt == VT_BSTR || result.vt == VT_UNKNOWN || result.vt == VT_DISPATCH) VariantClear(&result);
    return hr;
  }
  // The old contents may go now, even when value borrowed from them, because result holds its own
  // string or reference.
  if (dest == src) {
    VariantClear(dest);
  } else {
    hr = VariantClear(dest);
    if (FAILED(hr)) {
      // dest had a type that cannot be cleared, so the finished result is released and dest is
      // left unchanged.
      VariantClear(&result);
      return hr;
    }
  }
  *dest = result;
  return S_OK;
}

}  // namespace platform
