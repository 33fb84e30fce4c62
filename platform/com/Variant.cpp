/*
 * Implements the variant primitives on the layer's own BSTR and interface helpers.
 * VariantChangeTypeEx first turns a by-reference source into a borrowed by-value copy with
 * Dereference. Convert then builds a fresh, owned result from it, using AsNumber, ParseNumber,
 * ToInteger and DefaultValue for numbers, strings and dispatch objects. dest is cleared and
 * overwritten only after the conversion succeeds. VariantClear and VariantCopy consult KnownBase
 * to refuse forms they cannot free or copy.
 */
#include "platform/com/Variant.h"

#include "platform/com/BStr.h"
#include "platform/com/ComInterfaces.h"
#include "platform/com/Guid.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// These are the by-value forms the layer can hold, free and copy. VT_VARIANT and anything carrying
// VT_ARRAY or VT_BYREF are not among them.
bool KnownBase(VARTYPE base) {
  switch (base) {
  case VT_EMPTY:
  case VT_NULL:
  case VT_I2:
  case VT_I4:
  case VT_R8:
  case VT_BOOL:
  case VT_BSTR:
  case VT_ERROR:
  case VT_DISPATCH:
  case VT_UNKNOWN:
    return true;
  default:
    return false;
  }
}

// A by-value copy of what a by-reference variant points at (no ownership
// taken: strings and interfaces are borrowed).
HRESULT Dereference(const VARIANT &src, VARIANT &out) {
  // out starts empty, so an early failure leaves nothing for the caller to free.
  VariantInit(&out);
  if (!(src.vt & VT_BYREF)) {
    // A by-value source is copied bit for bit, so out shares src's string or interface.
    out = src;
    return S_OK;
  }
  VARTYPE base = VARTYPE(src.vt & VT_TYPEMASK);
  // All by-reference members share one pointer in the union, so this one check covers every case
  // below.
  if (!src.byref)
    return E_INVALIDARG;
  switch (base) {
  case VT_I2:
    out.iVal = *src.piVal;
    break;
  case VT_I4:
    out.lVal = *src.plVal;
    break;
  case VT_R8:
    out.dblVal = *src.pdblVal;
    break;
  case VT_BOOL:
    out.boolVal = *src.pboolVal;
    break;
  case VT_ERROR:
    out.scode = *src.pscode;
    break;
  case VT_BSTR:
    out.bstrVal = *src.pbstrVal;
    break;
  case VT_DISPATCH:
    out.pdispVal = *src.ppdispVal;
    break;
  case VT_UNKNOWN:
    out.punkVal = *src.ppunkVal;
    break;
  // Only one level of indirection is followed. A VT_VARIANT pointing at another by-reference
  // variant is a mismatch, and the inner variant keeps its own vt instead of base.
  case VT_VARIANT:
    if (src.pvarVal->vt & VT_BYREF)
      return DISP_E_TYPEMISMATCH;
    out = *src.pvarVal;
    return S_OK;
  default:
    return DISP_E_BADVARTYPE;
  }
  out.vt = base;
  return S_OK;
}

// Numbers as double, for range checks and rounding.
bool AsNumber(const VARIANT &v, double &value) {
  // The switch is on the full vt, so by-reference forms are not numbers here; callers pass
  // dereferenced values.
  switch (v.vt) {
  case VT_EMPTY:
    value = 0;
    return true;
  case VT_I2:
    value = v.iVal;
    return true;
  case VT_I4:
    value = v.lVal;
    return true;
  case VT_R8:
    value = v.dblVal;
    return true;
  case VT_BOOL:
    // Any nonzero boolVal reads as -1, so True converts to I2 or I4 as -1.
    value = v.boolVal ? -1 : 0;
    return true;
  default:
    return false;
  }
}

double RoundHalfEven(double x) {
  // For example 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, provided the floating-point rounding
  // mode is still the default.
  return std::nearbyint(x); // the default rounding mode is to nearest, ties to even
}

// Folds only ASCII letters. Both strings must end together, so "tru" against "True" fails the
// final check.
bool EqualsNoCase(const std::u16string &a, const char *b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char16_t c = a[i];
    if (c >= u'a' && c <= u'z')
      c = char16_t(c - 32);
    char d = b[i];
    if (d >= 'a' && d <= 'z')
      d = char(d - 32);
    if (c != char16_t(d))
      return false;
  }
  return i == a.size() && !b[i];
}

// Parses a decimal number written with '.' (the layer's one locale), with
// blanks around it allowed.
HRESULT ParseNumber(BSTR text, double &value) {
  std::u16string wide = ql::WideFromBStr(text);
  std::string narrow;
  for (char16_t c : wide) {
    // Any character above 127 rejects the text before parsing.
    if (c > 127)
      return DISP_E_TYPEMISMATCH;
    narrow += char(c);
  }
  size_t first = narrow.find_first_not_of(" \t");
  size_t last = narrow.find_last_not_of(" \t");
  // An empty or all-blank string is a mismatch, not zero.
  if (first == std::string::npos)
    return DISP_E_TYPEMISMATCH;
  narrow = narrow.substr(first, last - first + 1);
  // The character filter keeps strtod from accepting hexadecimal, "inf" or "nan". A sign or
  // exponent in the wrong place is still caught by the end check.
  for (char c : narrow)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' ||
          c == 'e' || c == 'E'))
      return DISP_E_TYPEMISMATCH;
  errno = 0;
  char *end = nullptr;
  value = std::strtod(narrow.c_str(), &end);
  if (end != narrow.c_str() + narrow.size())
    return DISP_E_TYPEMISMATCH;
  // A result out of double's range, such as "1e400", is reported as overflow.
  if (errno == ERANGE || !std::isfinite(value))
    return DISP_E_OVERFLOW;
  return S_OK;
}

std::string FormatDouble(double d) {
  char buffer[64];
  // %.15G gives at most 15 significant digits and drops trailing zeros, so 0.1 prints as "0.1" and
  // 1e20 as "1E+20".
  std::snprintf(buffer, sizeof buffer, "%.15G", d);
  return buffer;
}

HRESULT ToInteger(const VARIANT &v, double lo, double hi, double &out) {
  double d = 0;
  if (v.vt == VT_BSTR) {
    HRESULT hr = ParseNumber(v.bstrVal, d);
    if (FAILED(hr))
      return hr;
  } else if (!AsNumber(v, d)) {
    return DISP_E_TYPEMISMATCH;
  }
  d = RoundHalfEven(d);
  if (d < lo || d > hi)
    return DISP_E_OVERFLOW;
  out = d;
  return S_OK;
}

// The value of a dispatch object: its default member read as a property.
HRESULT DefaultValue(IDispatch *dispatch, VARIANT &result) {
  // A null dispatch pointer has no value to read.
  if (!dispatch)
    return DISP_E_TYPEMISMATCH;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VariantInit(&result);
  HRESULT hr = dispatch->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                &none, &result, nullptr, nullptr);
  // A default property that is itself an object is refused, so the recursion in Convert goes at
  // most one level. result is cleared so nothing is left owned.
  if (FAILED(hr) || result.vt == VT_DISPATCH) {
    VariantClear(&result);
    return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

// Converts a by-value source to vt into result (a fresh variant owning what
// it holds).
HRESULT Convert(const VARIANT &src, USHORT flags, VARTYPE vt, VARIANT &result) {
  VariantInit(&result);
  // The same type is a deep copy, even for NULL and ERROR.
  if (src.vt == vt)
    return VariantCopy(&result, &src);
  // Converting to EMPTY always succeeds with an empty result.
  if (vt == VT_EMPTY)
    return S_OK;
  // A dispatch source headed anywhere but UNKNOWN is replaced by its default value and converted
  // again. TVariant frees that intermediate value on return. DISPATCH to DISPATCH never reaches
  // here, since the same-type copy handled it.
  if (src.vt == VT_DISPATCH && vt != VT_UNKNOWN) {
    if (flags & VARIANT_NOVALUEPROP)
      return DISP_E_TYPEMISMATCH;
    ql::TVariant value;
    HRESULT hr = DefaultValue(src.pdispVal, value);
    if (FAILED(hr))
      return hr;
    return Convert(value, flags, vt, result);
  }
  // NULL and ERROR therefore reach only themselves and EMPTY, both handled above.
  if (src.vt == VT_NULL || src.vt == VT_ERROR)
    return DISP_E_TYPEMISMATCH;
  double d = 0;
  HRESULT hr = S_OK;
  switch (vt) {
  case VT_NULL:
    // Only EMPTY becomes NULL.
    if (src.vt != VT_EMPTY)
      return DISP_E_TYPEMISMATCH;
    result.vt = VT_NULL;
    return S_OK;
  case VT_I2:
    hr = ToInteger(src, -32768.0, 32767.0, d);
    if (FAILED(hr))
      return hr;
    result.vt = VT_I2;
    // The narrowing is exact because ToInteger already rounded and range-checked d.
    result.iVal = SHORT(d);
    return S_OK;
  case VT_I4:
    hr = ToInteger(src, -2147483648.0, 2147483647.0, d);
    if (FAILED(hr))
      return hr;
    result.vt = VT_I4;
    result.lVal = LONG(d);
    return S_OK;
  case VT_R8:
    if (src.vt == VT_BSTR) {
      hr = ParseNumber(src.bstrVal, d);
      if (FAILED(hr))
        return hr;
    } else if (!AsNumber(src, d)) {
      return DISP_E_TYPEMISMATCH;
    }
    result.vt = VT_R8;
    result.dblVal = d;
    return S_OK;
  case VT_BOOL:
    if (src.vt == VT_BSTR) {
      std::u16string text = ql::WideFromBStr(src.bstrVal);
      // The text is tried as True, False, "#TRUE#" or "#FALSE#" in any case before being parsed as
      // a number. So "0.0" is false and "2" is true.
      if (EqualsNoCase(text, "True") || EqualsNoCase(text, "#TRUE#"))
        d = 1;
      else if (EqualsNoCase(text, "False") || EqualsNoCase(text, "#FALSE#"))
        d = 0;
      else if (FAILED(hr = ParseNumber(src.bstrVal, d)))
        return hr;
    } else if (!AsNumber(src, d)) {
      return DISP_E_TYPEMISMATCH;
    }
    result.vt = VT_BOOL;
    result.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  case VT_BSTR: {
    std::string text;
    switch (src.vt) {
    // EMPTY becomes the empty string.
    case VT_EMPTY:
      break;
    case VT_I2:
      text = std::to_string(src.iVal);
      break;
    case VT_I4:
      text = std::to_string(src.lVal);
      break;
    case VT_R8:
      text = FormatDouble(src.dblVal);
      break;
    case VT_BOOL:
      if (flags & VARIANT_ALPHABOOL)
        text = src.boolVal ? "True" : "False";
      else
        text = src.boolVal ? "-1" : "0";
      break;
    // BSTR to BSTR was a copy above; any other source, such as UNKNOWN or DISPATCH, is a mismatch.
    default:
      return DISP_E_TYPEMISMATCH;
    }
    result.bstrVal = ql::BStrFromAnsi(text);
    if (!result.bstrVal)
      return E_OUTOFMEMORY;
    result.vt = VT_BSTR;
    return S_OK;
  }
  case VT_UNKNOWN:
  case VT_DISPATCH: {
    if (src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH)
      return DISP_E_TYPEMISMATCH;
    if (!src.punkVal)
      return DISP_E_TYPEMISMATCH;
    void *out = nullptr;
    // QueryInterface hands back a new reference that result now owns, while the source keeps its
    // own.
    hr = src.punkVal->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &out);
    if (FAILED(hr) || !out)
      return vt == VT_UNKNOWN ? hr : E_NOINTERFACE;
    result.vt = vt;
    result.punkVal = static_cast<IUnknown *>(out);
    return S_OK;
  }
  default:
    return DISP_E_TYPEMISMATCH;
  }
}

} // namespace

void VariantInit(VARIANTARG *v) {
  if (!v)
    return;
  v->vt = VT_EMPTY;
  // Zeroing the record pair also clears the start of the value union.
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
  v->rec.pvRecord = nullptr;
  v->rec.pRecInfo = nullptr;
}

HRESULT VariantClear(VARIANTARG *v) {
  if (!v)
    return E_INVALIDARG;
  // By-reference variants own nothing, so they are only emptied.
  if (v->vt & VT_BYREF) {
    VariantInit(v);
    return S_OK;
  }
  switch (v->vt) {
  case VT_BSTR:
    SysFreeString(v->bstrVal);
    break;
  case VT_DISPATCH:
  case VT_UNKNOWN:
    if (v->punkVal)
      v->punkVal->Release();
    break;
  default:
    // An unknown form is reported and left untouched, neither freed nor emptied.
    if (!KnownBase(v->vt))
      return DISP_E_BADVARTYPE;
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG *dest, const VARIANTARG *src) {
  if (!dest || !src)
    return E_INVALIDARG;
  // Self-copy returns early, because clearing dest first would free the very string being copied.
  if (dest == src)
    return S_OK;
  // This check precedes clearing dest, so a refused src leaves dest intact.
  if (!(src->vt & VT_BYREF) && !KnownBase(src->vt))
    return DISP_E_BADVARTYPE;
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr))
    return hr;
  *dest = *src;
  // The bitwise copy is then made to own its data. Strings are reallocated at their exact length,
  // so embedded zeros survive, and interfaces get an extra reference. A by-reference src stays a
  // pointer copy.
  if (src->vt == VT_BSTR && src->bstrVal) {
    dest->bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (!dest->bstrVal) {
      // dest is emptied because its bitwise copy still points at src's string.
      VariantInit(dest);
      return E_OUTOFMEMORY;
    }
  } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
    src->punkVal->AddRef();
  }
  return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANTARG *dest, const VARIANTARG *src, LCID lcid, USHORT flags,
                            VARTYPE vt) {
  if (!dest || !src)
    return E_INVALIDARG;
  if (vt & VT_BYREF)
    return DISP_E_TYPEMISMATCH;
  if (!KnownBase(vt))
    return DISP_E_BADVARTYPE;
  // value borrows from src, so it is never cleared here.
  VARIANT value;
  HRESULT hr = Dereference(*src, value);
  if (FAILED(hr))
    return hr;
  // This also rejects a VT_VARIANT reference whose inner variant holds a form outside KnownBase.
  if (!KnownBase(value.vt))
    return DISP_E_BADVARTYPE;
  VARIANT result;
  hr = Convert(value, flags, vt, result);
  if (FAILED(hr))
    return hr;
  // dest is cleared only after Convert has built an independent result, which is what lets dest be
  // src.
  hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *dest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG *dest, const VARIANTARG *src, USHORT flags, VARTYPE vt) {
  // The lcid is passed along but no conversion uses it: numbers are always read and written with
  // '.'.
  return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, vt);
}
