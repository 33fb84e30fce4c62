/*
 * Raises the unit's errors: GIFException for format problems, or the out-of-resources error
 * carrying the system's last-error text.
 */
#include "engine/gif/GIFException.h"

#include "platform/base/WinError.h"
#include "platform/vcl/SysUtils.h"

void GIFError(const std::string &Message) {
  throw GIFException(Message);
}

void GDICheckFailed() {
  DWORD code = GetLastError();
  // A zero error code, or a code with no system text, falls back to a fixed message.
  std::string text = code ? SysErrorMessage(code) : std::string();
  if (text.empty())
    text = "Out of system resources";
  throw EOutOfResources(text);
}
