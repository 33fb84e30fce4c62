// Errors of the run-time library and formatted text.
#include "platform/vcl/SysUtils.h"

#include "platform/base/WinMessageText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

void Abort() {
  throw EAbort("Operation aborted");
}

void RaiseLastOSError() {
  RaiseLastOSError(GetLastError());
}

void RaiseLastOSError(DWORD code) {
  if (code == 0)
    throw EOSError("A call to an OS function failed", 0);
  throw EOSError(
      Format("System Error.  Code: %u.\r\n%s", unsigned(code), SysErrorMessage(code).c_str()),
      code);
}

// The system's text of an error code without its closing full stop and line
// break; "Error N" for a code without text.
std::string SysErrorMessage(DWORD code) {
  char buffer[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buffer, sizeof buffer, nullptr);
  while (n > 0 && (static_cast<unsigned char>(buffer[n - 1]) <= ' ' || buffer[n - 1] == '.'))
    --n;
  if (n == 0)
    return Format("Error %u", unsigned(code));
  return std::string(buffer, n);
}

std::string Format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    std::vector<char> buffer(size_t(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    out.assign(buffer.data(), size_t(n));
  }
  va_end(args);
  return out;
}
