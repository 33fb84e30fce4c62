#pragma once
// The system's message texts for Win32 error numbers (FormatMessageA with
// FORMAT_MESSAGE_FROM_SYSTEM). Every text ends with CR LF, as the system's
// do. Texts here hold no inserts, so arguments are never read.
#include "platform/base/WinTypes.h"

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu

#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))

#define ERROR_MR_MID_NOT_FOUND 317L

// Writes the text of messageId into buffer (size characters), or, with
// FORMAT_MESSAGE_ALLOCATE_BUFFER, into a LocalAlloc block whose address it
// stores at *(LPSTR *)buffer. Returns the characters written without the
// terminating zero; 0 with ERROR_MR_MID_NOT_FOUND for an unknown number and
// ERROR_INSUFFICIENT_BUFFER when the text does not fit.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, void *arguments);
