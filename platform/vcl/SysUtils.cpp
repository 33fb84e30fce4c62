// Errors of the run-time library and formatted text.
#include "platform/vcl/SysUtils.h"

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

std::string SysErrorMessage(DWORD code) {
  switch (code) {
  case ERROR_SUCCESS:
    return "The operation completed successfully";
  case ERROR_FILE_NOT_FOUND:
    return "The system cannot find the file specified";
  case ERROR_PATH_NOT_FOUND:
    return "The system cannot find the path specified";
  case ERROR_ACCESS_DENIED:
    return "Access is denied";
  case ERROR_INVALID_HANDLE:
    return "The handle is invalid";
  case ERROR_NOT_ENOUGH_MEMORY:
    return "Not enough storage is available to process this command";
  case ERROR_SHARING_VIOLATION:
    return "The process cannot access the file because it is being used by another process";
  case ERROR_FILE_EXISTS:
    return "The file exists";
  case ERROR_INVALID_PARAMETER:
    return "The parameter is incorrect";
  case ERROR_DISK_FULL:
    return "There is not enough space on the disk";
  case ERROR_INSUFFICIENT_BUFFER:
    return "The data area passed to a system call is too small";
  case ERROR_ALREADY_EXISTS:
    return "Cannot create a file when that file already exists";
  case ERROR_DIR_NOT_EMPTY:
    return "The directory is not empty";
  default:
    return Format("Error %u", unsigned(code));
  }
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
