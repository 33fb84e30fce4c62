#include "platform/fs/WinFiles.h"

namespace ql {

BOOL RecordDelayedMove(LPCSTR existingName, LPCSTR newName, DWORD flags) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return FALSE;
}

int PerformPendingFileRenames() {
  return 0;
}

} // namespace ql
