/*
 * Automation strings as one malloc block: a 4-byte byte length, the UTF-16 characters, then a zero
 * character; the pointer handed out addresses the characters, and Prefix steps back to the length
 * for reading and freeing. Null acts as the empty string: length 0, and freeing it does nothing.
 * The ql helpers convert through std::u16string and WinNls.
 */
#include "platform/com/BStr.h"

#include "platform/base/WinNls.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

DWORD *Prefix(BSTR text) {
  return reinterpret_cast<DWORD *>(reinterpret_cast<char *>(text) - sizeof(DWORD));
}

} // namespace

BSTR SysAllocStringLen(LPCOLESTR text, UINT length) {
  // The byte length must fit the 32-bit prefix.
  if (length > (std::numeric_limits<DWORD>::max() - 16) / sizeof(OLECHAR) / 2)
    return nullptr;
  size_t bytes = size_t(length) * sizeof(OLECHAR);
  auto *block = static_cast<char *>(std::malloc(sizeof(DWORD) + bytes + sizeof(OLECHAR)));
  if (!block)
    return nullptr;
  DWORD byteLength = DWORD(bytes);
  std::memcpy(block, &byteLength, sizeof byteLength);
  auto *chars = reinterpret_cast<OLECHAR *>(block + sizeof(DWORD));
  if (text)
    std::memcpy(chars, text, bytes);
  else
    std::memset(chars, 0, bytes);
  // The terminator follows length characters even when the text holds zeros; lengths come from the
  // prefix, not from the terminator.
  chars[length] = 0;
  return chars;
}

BSTR SysAllocString(LPCOLESTR text) {
  if (!text)
    return nullptr;
  UINT n = 0;
  while (text[n])
    ++n;
  return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text) {
  if (text)
    std::free(Prefix(text));
}

UINT SysStringByteLen(BSTR text) {
  if (!text)
    return 0;
  DWORD n;
  std::memcpy(&n, Prefix(text), sizeof n);
  return n;
}

UINT SysStringLen(BSTR text) {
  return SysStringByteLen(text) / sizeof(OLECHAR);
}

BOOL SysReAllocString(BSTR *target, LPCOLESTR text) {
  if (!target)
    return FALSE;
  // The copy is made before *target is freed, so text may point into the old string.
  BSTR copy = SysAllocString(text);
  if (text && !copy)
    return FALSE;
  SysFreeString(*target);
  *target = copy;
  return TRUE;
}

namespace ql {

std::u16string WideFromBStr(BSTR text) {
  return std::u16string(text ? text : u"", SysStringLen(text));
}

BSTR BStrFromWide(const std::u16string &text) {
  return SysAllocStringLen(text.data(), UINT(text.size()));
}

BSTR BStrFromAnsi(const std::string &text) {
  return BStrFromWide(AnsiToWide(text));
}

std::string AnsiFromBStr(BSTR text) {
  return WideToAnsi(WideFromBStr(text));
}

} // namespace ql
