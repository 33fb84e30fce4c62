// String helpers of the run-time library on 8-bit text.
#include "platform/vcl/SysUtils.h"

#include "platform/base/WinNls.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

char AsciiUpper(char c) {
  // Only ASCII letters change, and bytes from 128 up pass through, unlike the Ansi functions below
  // that use ql::Cp1252Upper and ql::Cp1252Lower.
  return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}
char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

template <class Fold> int Compare(const std::string &a, const std::string &b, Fold fold) {
  // The result is the difference of the first differing folded bytes, or -1, 0 or 1 by length when
  // one string is a prefix of the other. For example, "ab" against "abc" gives -1.
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = fold(static_cast<unsigned char>(a[i])), y = fold(static_cast<unsigned char>(b[i]));
    if (x != y)
      return x - y;
  }
  return int(a.size() > b.size()) - int(a.size() < b.size());
}

// Decimal or '$'/"0x" hexadecimal with an optional sign, blanks around it
// not allowed except leading ones, as the class library parses integers.
bool ParseInteger(const std::string &text, long long &value) {
  size_t i = 0;
  // Only spaces are skipped in front. A space or tab after the digits makes the text invalid.
  while (i < text.size() && text[i] == ' ')
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Empty text, or a lone sign or prefix with no digits, is rejected.
  if (i >= text.size())
    return false;
  unsigned long long magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
    // Any character that is not a digit of this base fails, including a hexadecimal letter in
    // decimal text.
    if (digit >= base)
      return false;
    magnitude = magnitude * base + digit;
    // The limit leaves room for the most negative value, whose magnitude is LLONG_MAX + 1.
    if (magnitude > (unsigned long long)LLONG_MAX + 1)
      return false;
  }
  if (!negative && magnitude > (unsigned long long)LLONG_MAX)
    return false;
  // 0 - magnitude is computed unsigned, so "-9223372036854775808" yields LLONG_MIN.
  value = negative ? (long long)(0 - magnitude) : (long long)magnitude;
  return true;
}

} // namespace

std::string IntToStr(long long value) {
  return std::to_string(value);
}

std::string IntToHex(long long value, int digits) {
  // Negative values print as their 64-bit two's-complement pattern, so -1 gives sixteen F's.
  // digits only pads with zeros and never truncates.
  std::string out = Format("%llX", (unsigned long long)value);
  if (int(out.size()) < digits)
    out.insert(0, size_t(digits) - out.size(), '0');
  return out;
}

long long StrToInt64(const std::string &text) {
  long long value;
  if (!ParseInteger(text, value))
    throw EConvertError("'" + text + "' is not a valid integer value");
  return value;
}

bool TryStrToInt(const std::string &text, int &value) {
  long long v;
  // The accepted range runs from INT_MIN to UINT_MAX, for decimal text too, so "4294967295" is
  // accepted as well.
  if (!ParseInteger(text, v) || v < INT_MIN || v > UINT_MAX)
    return false;
  value = int(v); // hexadecimal up to $FFFFFFFF wraps, as the library's does
  return true;
}

int StrToInt(const std::string &text) {
  int value;
  if (!TryStrToInt(text, value))
    throw EConvertError("'" + text + "' is not a valid integer value");
  return value;
}

int StrToIntDef(const std::string &text, int defaultValue) {
  int value;
  return TryStrToInt(text, value) ? value : defaultValue;
}

long long StrToInt64Def(const std::string &text, long long defaultValue) {
  long long value;
  // The 64-bit form does no wrapping; any value ParseInteger accepts is returned as it is.
  return ParseInteger(text, value) ? value : defaultValue;
}

std::string UpperCase(const std::string &text) {
  std::string out = text;
  for (char &c : out)
    c = AsciiUpper(c);
  return out;
}

std::string LowerCase(const std::string &text) {
  std::string out = text;
  for (char &c : out)
    c = AsciiLower(c);
  return out;
}

int CompareText(const std::string &a, const std::string &b) {
  // Letters compare as upper case, so "a" sorts before "_" (65 < 95).
  return Compare(a, b, [](unsigned char c) { return int(AsciiUpper(char(c))) & 0xFF; });
}
bool SameText(const std::string &a, const std::string &b) {
  return CompareText(a, b) == 0;
}
int CompareStr(const std::string &a, const std::string &b) {
  return Compare(a, b, [](unsigned char c) { return int(c); });
}

std::string AnsiUpperCase(const std::string &text) {
  std::string out = text;
  // Each byte is passed unsigned, so characters from 128 up reach ql::Cp1252Upper as 128 to 255
  // rather than negative values.
  for (char &c : out)
    c = char(ql::Cp1252Upper(static_cast<unsigned char>(c)));
  return out;
}

std::string AnsiLowerCase(const std::string &text) {
  std::string out = text;
  for (char &c : out)
    c = char(ql::Cp1252Lower(static_cast<unsigned char>(c)));
  return out;
}

int AnsiCompareText(const std::string &a, const std::string &b) {
  return Compare(a, b, [](unsigned char c) { return int(ql::Cp1252Upper(c)); });
}
int AnsiCompareStr(const std::string &a, const std::string &b) {
  // The case-sensitive Ansi comparison is plain byte order, the same as CompareStr.
  return CompareStr(a, b);
}
bool AnsiSameText(const std::string &a, const std::string &b) {
  return AnsiCompareText(a, b) == 0;
}

std::string TrimLeft(const std::string &text) {
  size_t i = 0;
  // Every byte from 0 to 32 counts as blank, and bytes from 128 up are kept.
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
    ++i;
  return text.substr(i);
}

std::string TrimRight(const std::string &text) {
  size_t n = text.size();
  while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= ' ')
    --n;
  return text.substr(0, n);
}

std::string Trim(const std::string &text) {
  return TrimLeft(TrimRight(text));
}

std::string QuotedStr(const std::string &text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    // Embedded quotes are doubled, so it's becomes 'it''s'.
    if (c == '\'')
      out += '\'';
  }
  return out + "'";
}

std::string StringReplace(const std::string &text, const std::string &oldPattern,
                          const std::string &newPattern, unsigned flags) {
  // An empty pattern would match everywhere, so the text is returned unchanged.
  if (oldPattern.empty())
    return text;
  // Matching runs on upper-cased copies, but pieces are cut from the original text. This works
  // because the case mapping keeps every byte at its index.
  std::string hay = (flags & rfIgnoreCase) ? AnsiUpperCase(text) : text;
  std::string needle = (flags & rfIgnoreCase) ? AnsiUpperCase(oldPattern) : oldPattern;
  std::string out;
  size_t from = 0;
  for (;;) {
    size_t at = hay.find(needle, from);
    if (at == std::string::npos)
      break;
    out += text.substr(from, at - from) + newPattern;
    // The search resumes after the replaced match, so replacements are never rescanned. For
    // example, "aaa" with "a" to "aa" and rfReplaceAll gives "aaaaaa".
    from = at + oldPattern.size();
    if (!(flags & rfReplaceAll))
      break;
  }
  return out + text.substr(from);
}

int LastDelimiter(const std::string &delimiters, const std::string &text) {
  size_t at = text.find_last_of(delimiters);
  // Positions are 1-based, and 0 means no delimiter occurs.
  return at == std::string::npos ? 0 : int(at) + 1;
}

int Pos(const std::string &sub, const std::string &text) {
  // An empty substring is reported as not found (0) rather than as found at position 1.
  if (sub.empty())
    return 0;
  size_t at = text.find(sub);
  return at == std::string::npos ? 0 : int(at) + 1;
}
