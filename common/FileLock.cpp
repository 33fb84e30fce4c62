/*
 * Treats a file as locked unless it exists and opens exclusively in the asked mode; a missing file
 * or any thrown exception also counts as locked.
 */
#include "common/UGlobal.h"
#include "platform/vcl/SysUtils.h"

bool IsFileLocked(const std::string &fileName, bool readOnly) {
  try {
    if (!FileExists(fileName))
      return true;
    const unsigned access = readOnly ? fmOpenRead : fmOpenReadWrite;
    HANDLE handle = FileOpen(fileName, access | fmShareExclusive);
    if (handle == INVALID_HANDLE_VALUE)
      return true;
    FileClose(handle);
    return false;
  } catch (...) {
    return true;
  }
}
