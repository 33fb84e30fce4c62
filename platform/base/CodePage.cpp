/*
 * Emulates the Windows text conversions for code page 1252, which also answers for the ANSI, OEM
 * and thread pages, and for Latin-1 and UTF-8. Every conversion passes through UTF-16: Decode
 * turns bytes into UTF-16, and Encode walks UTF-16 code points and writes bytes, with a fallback
 * character for points a single-byte page lacks. MultiByteToWideChar and WideCharToMultiByte check
 * their arguments and convert the whole input. They then either report the size needed or copy
 * into the caller's buffer. HostToAnsi refuses host UTF-8 that is malformed or outside 1252 by
 * throwing rather than substituting characters.
 */
#include "platform/base/WinError.h"
#include "platform/base/WinNls.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace ql {
namespace {

// 0x80..0x9F; the five holes map to the C1 controls of the same value, as
// the system's own table does, so every byte survives a round trip.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Invalid stands for every code page PageOf does not list.
enum class Page { Cp1252, Latin1, Utf8, Invalid };

Page PageOf(UINT codePage) {
  switch (codePage) {
  case CP_ACP:
  case CP_OEMCP:
  case CP_THREAD_ACP:
  case 1252:
    return Page::Cp1252;
  case 28591:
    return Page::Latin1;
  case CP_UTF8:
    return Page::Utf8;
  default:
    return Page::Invalid;
  }
}

// Decodes one UTF-8 sequence; returns U+FFFD for malformed input.
char32_t DecodeUtf8(const unsigned char *s, size_t n, size_t &i) {
  unsigned char c = s[i++];
  if (c < 0x80)
    return c;
  // extra is the count of continuation bytes: leads 0xC2..0xDF take 1, 0xE0..0xEF take 2,
  // 0xF0..0xF4 take 3, and 0x80..0xC1 (stray continuations and overlong two-byte leads) give -1.
  int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
  // Leads from 0xF5 up fall into the two-byte case above and are refused here.
  if (extra < 0 || (c >= 0xF5))
    return 0xFFFD;
  // 0x3F >> extra keeps the lead's payload bits; for example, 0xC3 0xA9 gives (0x03 << 6) | 0x29 =
  // 0xE9.
  char32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // On a short or broken sequence, i stays on the offending byte, so the next call reads it as a
    // new lead and only the bytes already taken become one U+FFFD.
    if (i >= n || (s[i] & 0xC0) != 0x80)
      return 0xFFFD;
    cp = (cp << 6) | (s[i++] & 0x3F);
  }
  // Overlong three- and four-byte forms, points past U+10FFFF and surrogate halves are refused;
  // two-byte overlongs were already refused by the lead check.
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0xFFFD;
  return cp;
}

// Input comes from NextUtf16, so cp is at most 0x10FFFF and never a lone surrogate; each branch
// writes the lead marker, then 6-bit groups from high to low.
void AppendUtf8(std::string &out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

} // namespace

// From U+10000 on, a point becomes a pair: U+1F600 less 0x10000 is 0xF600, giving 0xD800 + 0x3D =
// 0xD83D and 0xDC00 + 0x200 = 0xDE00.
void AppendUtf16(std::u16string &out, char32_t cp) {
  if (cp < 0x10000) {
    out += char16_t(cp);
    return;
  }
  cp -= 0x10000;
  out += char16_t(0xD800 + (cp >> 10));
  out += char16_t(0xDC00 + (cp & 0x3FF));
}

namespace {

// A high surrogate followed by a low one combines and moves i past both; any other surrogate
// becomes U+FFFD.
char32_t NextUtf16(const std::u16string &s, size_t &i) {
  char16_t c = s[i++];
  if (c >= 0xD800 && c < 0xDC00 && i < s.size() && s[i] >= 0xDC00 && s[i] < 0xE000)
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[i++] - 0xDC00);
  if (c >= 0xD800 && c < 0xE000)
    return 0xFFFD;
  return c;
}

// Single-byte pages map each byte to one unit, Latin-1 by value and 1252 through Cp1252ToUnicode,
// so the reserve is exact for them.
std::u16string Decode(Page page, const std::string &in) {
  std::u16string out;
  out.reserve(in.size());
  if (page == Page::Utf8) {
    const auto *s = reinterpret_cast<const unsigned char *>(in.data());
    for (size_t i = 0; i < in.size();)
      AppendUtf16(out, DecodeUtf8(s, in.size(), i));
    return out;
  }
  for (unsigned char c : in)
    out += page == Page::Latin1 ? char16_t(c) : Cp1252ToUnicode(c);
  return out;
}

// fallback replaces each point the single-byte page lacks and sets usedDefault when it is given;
// UTF-8 never falls back.
std::string Encode(Page page, const std::u16string &in, char fallback, bool *usedDefault) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    char32_t cp = NextUtf16(in, i);
    if (page == Page::Utf8) {
      AppendUtf8(out, cp);
      continue;
    }
    int b = page == Page::Latin1 ? (cp < 0x100 ? int(cp) : -1) : UnicodeToCp1252(cp);
    if (b < 0) {
      out += fallback;
      if (usedDefault)
        *usedDefault = true;
    } else {
      out += char(b);
    }
  }
  return out;
}

} // namespace

// Only 0x80..0x9F differ from Latin-1, and they are read from kHigh.
char16_t Cp1252ToUnicode(unsigned char c) {
  return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : char16_t(c);
}

// Letters move down 32 in ASCII and in 0xE0..0xFE except 0xF7, three bytes in 0x9A..0x9E move down
// 16, and 0xFF goes to 0x9F; Cp1252Lower undoes exactly these moves.
unsigned char Cp1252Upper(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
    return c - 32;
  if (c == 0x9A || c == 0x9C || c == 0x9E)
    return c - 16;
  if (c == 0xFF)
    return 0x9F;
  return c;
}

unsigned char Cp1252Lower(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
    return c + 32;
  if (c == 0x8A || c == 0x8C || c == 0x8E)
    return c + 16;
  if (c == 0x9F)
    return 0xFF;
  return c;
}

// The ranges below 0x80 and from 0xA0 to 0xFF are their own byte; other points are searched
// linearly in kHigh, and -1 marks a point that is missing.
int UnicodeToCp1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c < 0x100))
    return int(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c)
      return 0x80 + i;
  return -1;
}

std::u16string AnsiToWide(const std::string &ansi) {
  return Decode(Page::Cp1252, ansi);
}
std::string WideToAnsi(const std::u16string &wide, bool *usedDefault) {
  return Encode(Page::Cp1252, wide, '?', usedDefault);
}
std::string AnsiToUtf8(const std::string &ansi) {
  return WideToUtf8(AnsiToWide(ansi));
}
std::string Utf8ToAnsi(const std::string &utf8) {
  return WideToAnsi(Utf8ToWide(utf8));
}
// Gives an empty string when the text decodes and fits 1252, else a message about the first
// problem. Real EF BF BD bytes are told apart from a decode failure by comparing the bytes, and
// such a U+FFFD then goes on to the 1252 check.
std::string HostTextProblem(const std::string &host) {
  const auto *s = reinterpret_cast<const unsigned char *>(host.data());
  for (size_t i = 0; i < host.size();) {
    const size_t at = i;
    const char32_t cp = DecodeUtf8(s, host.size(), i);
    char code[16];
    if (cp == 0xFFFD && !(host.compare(at, 3, "\xEF\xBF\xBD") == 0)) {
      // Only the first byte where decoding failed is named.
      std::snprintf(code, sizeof code, "0x%02X", s[at]);
      return "\"" + host + "\" holds the byte " + code + ", which is not UTF-8 text";
    }
    if (UnicodeToCp1252(cp) >= 0)
      continue;
    std::snprintf(code, sizeof code, "U+%04X", unsigned(cp));
    return "\"" + host + "\" holds \"" + host.substr(at, i - at) + "\" (" + code +
           "), which the Windows code page 1252 lacks";
  }
  return {};
}

// Throws instead of letting Utf8ToAnsi put '?' in place of characters.
std::string HostToAnsi(const std::string &host) {
  if (std::string problem = HostTextProblem(host); !problem.empty())
    throw std::runtime_error(problem);
  return Utf8ToAnsi(host);
}

std::u16string Utf8ToWide(const std::string &utf8) {
  return Decode(Page::Utf8, utf8);
}
std::string WideToUtf8(const std::u16string &wide) {
  return Encode(Page::Utf8, wide, '?', nullptr);
}

} // namespace ql

// Both report 1252, matching PageOf's mapping of CP_ACP and CP_OEMCP.
UINT GetACP() {
  return 1252;
}
UINT GetOEMCP() {
  return 1252;
}

LCID GetUserDefaultLCID() {
  return 0x0409;
}

// flags is ignored. A count of -1 converts through the terminating NUL and counts it, so "ab"
// gives 3, and a wideCount of 0 only reports the size needed.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                        LPWSTR wide, int wideCount) {
  ql::Page page = ql::PageOf(codePage);
  if (page == ql::Page::Invalid || !multiByte || multiByteCount == 0 || wideCount < 0 ||
      (wideCount > 0 && !wide)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = multiByteCount < 0 ? std::strlen(multiByte) + 1 : size_t(multiByteCount);
  std::u16string out = ql::Decode(page, std::string(multiByte, n));
  if (wideCount == 0)
    return int(out.size());
  // When the buffer is too small, nothing is written and 0 is returned.
  if (out.size() > size_t(wideCount)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(wide, out.data(), out.size() * sizeof(char16_t));
  return int(out.size());
}

// The first character of defaultChar, or '?', replaces unmappable points; usedDefaultChar is
// written whenever it is given.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                        int multiByteCount, LPCSTR defaultChar, BOOL *usedDefaultChar) {
  ql::Page page = ql::PageOf(codePage);
  if (page == ql::Page::Invalid || !wide || wideCount == 0 || multiByteCount < 0 ||
      (multiByteCount > 0 && !multiByte) ||
      (page == ql::Page::Utf8 && (defaultChar || usedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  // The terminator is counted, so it is converted and included in the result.
  if (wideCount < 0) {
    while (wide[n])
      ++n;
    ++n;
  } else {
    n = size_t(wideCount);
  }
  bool used = false;
  std::string out =
      ql::Encode(page, std::u16string(wide, n), defaultChar ? *defaultChar : '?', &used);
  if (usedDefaultChar)
    *usedDefaultChar = used ? TRUE : FALSE;
  if (multiByteCount == 0)
    return int(out.size());
  if (out.size() > size_t(multiByteCount)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(multiByte, out.data(), out.size());
  return int(out.size());
}
