#pragma once
// FormatMessageA for the system's own error texts: the English message of
// every Win32 error code this layer returns.
#include "platform/base/WinError.h"

#ifndef ERROR_FILE_TOO_LARGE
#define ERROR_FILE_TOO_LARGE 223L
#endif
#ifndef ERROR_MR_MID_NOT_FOUND
#define ERROR_MR_MID_NOT_FOUND 317L
#endif

#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// Only FORMAT_MESSAGE_FROM_SYSTEM is served (inserts are never expanded,
// the width mask is ignored); the text ends with "\r\n" as Windows writes
// it. Returns the number of characters stored without the terminating zero,
// or 0 with ERROR_MR_MID_NOT_FOUND for a code without text and
// ERROR_INSUFFICIENT_BUFFER when the buffer is too small.
DWORD FormatMessageA(DWORD flags, const void *source, DWORD messageId, DWORD languageId,
                     char *buffer, DWORD size, void *arguments);

#include <string>

namespace ql {

// "<the system's text> (error N)" for tools' messages; "error N" alone for a
// code without text.
std::string ErrorWithText(DWORD code);

} // namespace ql
