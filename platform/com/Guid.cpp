/*
 * Converts GUIDs to and from the 38-character braced text form, for both narrow and wide strings.
 * Parsing first checks the length, the braces and the four dash positions, and only then reads the
 * hex fields; any failed check returns false. The guid may already be partly written at that
 * point, so callers parse into a local and copy it only on success. Formatting writes upper-case
 * hex digits.
 */
#include "platform/com/Guid.h"

#include <cstdio>
#include <type_traits>

namespace {

// Returns -1 for any character that is not a hex digit.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[pos]; false on a non-digit.
template <typename C> bool ReadHex(const C *text, int pos, int digits, unsigned long long &value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    // The character goes through the unsigned type, so a narrow char of 0x80 or above becomes a
    // large code rather than a negative one, and it is then rejected as a non-digit.
    int v = HexValue(char16_t(static_cast<std::make_unsigned_t<C>>(text[pos + i])));
    if (v < 0)
      return false;
    value = value * 16 + unsigned(v);
  }
  return true;
}

// Example: "{00020400-0000-0000-C000-000000000046}" gives Data1 0x00020400 from offsets 1–8, Data2
// from 10–13 and Data3 from 15–18. The bytes come from the pairs at 20 and 22, then at 25 through
// 35.
template <typename C> bool ParseGuid(const C *text, size_t length, GUID &guid) {
  // {8-4-4-4-12}
  if (length != 38 || text[0] != '{' || text[37] != '}')
    return false;
  for (int dash : {9, 14, 19, 24})
    if (text[dash] != '-')
      return false;
  unsigned long long v = 0;
  if (!ReadHex(text, 1, 8, v))
    return false;
  guid.Data1 = DWORD(v);
  if (!ReadHex(text, 10, 4, v))
    return false;
  guid.Data2 = WORD(v);
  if (!ReadHex(text, 15, 4, v))
    return false;
  guid.Data3 = WORD(v);
  // The byte offsets jump from 22 to 25 to step over the dash at 24.
  static const int bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, bytePos[i], 2, v))
      return false;
    guid.Data4[i] = BYTE(v);
  }
  return true;
}

// Counts the characters up to the terminating zero; text must not be null.
size_t WideLength(LPCOLESTR text) {
  size_t n = 0;
  while (text[n])
    ++n;
  return n;
}

} // namespace

namespace ql {

std::string GuidToString(REFGUID g) {
  // 38 characters plus the zero fit in 40.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                unsigned(g.Data1), unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buffer;
}

std::optional<GUID> GuidFromString(const std::string &text) {
  GUID g{};
  if (!ParseGuid(text.c_str(), text.size(), g))
    return std::nullopt;
  return g;
}

} // namespace ql

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax) {
  // 39 is the 38 characters plus the zero; a smaller buffer gives 0 and is left untouched.
  if (!buffer || cchMax < 39)
    return 0;
  std::string text = ql::GuidToString(guid);
  for (size_t i = 0; i < text.size(); ++i)
    buffer[i] = OLECHAR(text[i]);
  buffer[text.size()] = 0;
  return int(text.size()) + 1;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID *clsid) {
  if (!clsid)
    return E_INVALIDARG;
  // A null text counts as a malformed class string here, while IIDFromString reports E_INVALIDARG
  // for the same case.
  if (!text)
    return CO_E_CLASSSTRING;
  GUID g{};
  if (!ParseGuid(text, WideLength(text), g))
    return CO_E_CLASSSTRING;
  *clsid = g;
  return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID *iid) {
  if (!iid || !text)
    return E_INVALIDARG;
  GUID g{};
  if (!ParseGuid(text, WideLength(text), g))
    return E_INVALIDARG;
  *iid = g;
  return S_OK;
}
