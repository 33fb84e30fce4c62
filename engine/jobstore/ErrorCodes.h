#pragma once
// The engine's result codes and their message texts.
#include "platform/base/WinTypes.h"
#include <cstdint>
#include <string>

using TResultCode = std::int16_t;

inline constexpr TResultCode ERR_NONE = 0;
inline constexpr TResultCode ERR_NO_CALLBACK = 100;
inline constexpr TResultCode ERR_PRINT_FAILED = 102;
inline constexpr TResultCode ERR_THREAD_TIMEOUT = 200;
inline constexpr TResultCode ERR_CONVERSION_TIMEOUT = 201;
inline constexpr TResultCode ERR_FILE_NOT_FOUND = 300;
inline constexpr TResultCode ERR_FILE_LOCKED = 301;
inline constexpr TResultCode ERR_WRITE_FAILED = 302;
// HtmlFilename or HtmlExtension would put web pages outside the document
// folder; nothing is written.
inline constexpr TResultCode ERR_BAD_PAGE_NAME = 304;
inline constexpr TResultCode ERR_FILE_TOO_LARGE = 500;
inline constexpr TResultCode ERR_INTERNAL_LIST = 501;
inline constexpr TResultCode ERR_INTERNAL_METAFILE = 502;
inline constexpr TResultCode ERR_INTERNAL_MEMORY = 503;
inline constexpr TResultCode ERR_EXCEPTION = 600;

// The message text of a code, cut to 255 characters; unknown codes get
// "Unknown error-code.". The internal-error texts name supportAddress.
std::string ErrorText(TResultCode code, const std::string &supportAddress);
std::string ErrorText(TResultCode code);

// Writes ErrorText(code) into a caller-owned 256-byte buffer as a
// length-prefixed string.
extern "C" void WINAPI GetErrorString(unsigned char *buffer, std::int16_t code);
