#pragma once
// Code page conversions. The emulated ANSI code page is Windows-1252; text
// that the target code page cannot hold becomes '?'.
#include "platform/base/WinTypes.h"

#include <string>

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400

UINT GetACP();
UINT GetOEMCP();
// The user's locale: English (United States), the locale of the emulated code page.
LCID GetUserDefaultLCID();
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                        LPWSTR wide, int wideCount);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                        int multiByteCount, LPCSTR defaultChar, BOOL *usedDefaultChar);

namespace ql {

std::u16string AnsiToWide(const std::string &ansi);
std::string WideToAnsi(const std::u16string &wide, bool *usedDefault = nullptr);
// Host names are UTF-8; the system's text is 1252.
std::string AnsiToUtf8(const std::string &ansi);
std::string Utf8ToAnsi(const std::string &utf8);
// The one rule for host text (a command-line argument, a host path, an
// environment value) that becomes the system's 8-bit text: empty when every
// character of it has a 1252 byte, else what stops it, naming the first
// character that has none (with its U+ code) or the first byte that is not
// UTF-8.
std::string HostTextProblem(const std::string &host);
// Host text as 1252 text; throws std::runtime_error with HostTextProblem's
// text when a character has no 1252 byte. The way back is AnsiToUtf8.
std::string HostToAnsi(const std::string &host);
std::u16string Utf8ToWide(const std::string &utf8);
std::string WideToUtf8(const std::u16string &wide);
// A code point appended as UTF-16: a surrogate pair above U+FFFF.
void AppendUtf16(std::u16string &out, char32_t cp);
// The UTF-16 unit of one 1252 byte, and the 1252 byte of a code point (-1
// when 1252 has none).
char16_t Cp1252ToUnicode(unsigned char c);
int UnicodeToCp1252(char32_t c);
// Upper and lower case of one 1252 character, as the system folds text.
unsigned char Cp1252Upper(unsigned char c);
unsigned char Cp1252Lower(unsigned char c);

} // namespace ql
