#pragma once
// Automation strings: a 32-bit byte length, then the UTF-16 text and a zero
// character; the pointer addresses the text. Null stands for the empty string.
#include "platform/com/ComTypes.h"

#include <string>

BSTR SysAllocString(LPCOLESTR text);
// length characters copied from text, or zero-filled when text is null.
BSTR SysAllocStringLen(LPCOLESTR text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
// Replaces *target by a copy of text; false when out of memory.
BOOL SysReAllocString(BSTR *target, LPCOLESTR text);

namespace ql {

// Automation string of 8-bit text in the system code page, and back.
BSTR BStrFromAnsi(const std::string &text);
std::string AnsiFromBStr(BSTR text);
std::u16string WideFromBStr(BSTR text);
BSTR BStrFromWide(const std::u16string &text);

// Owns one automation string.
class TBStr {
public:
  TBStr() = default;
  explicit TBStr(const std::string &ansi) : value_(BStrFromAnsi(ansi)) {}
  ~TBStr() { SysFreeString(value_); }
  TBStr(const TBStr &) = delete;
  TBStr &operator=(const TBStr &) = delete;
  BSTR get() const { return value_; }
  // Address for an [out] parameter; frees what was held.
  BSTR *out() {
    SysFreeString(value_);
    value_ = nullptr;
    return &value_;
  }
  BSTR release() {
    BSTR v = value_;
    value_ = nullptr;
    return v;
  }
  std::string ansi() const { return AnsiFromBStr(value_); }

private:
  BSTR value_ = nullptr;
};

} // namespace ql
