/*
 * Maps the running Windows to a family byte: the 9x platform gives osWin9x, NT 4.0 gives osNT4, NT
 * 5.0 or any later x.0 gives osWin2000, and all else or a failed query gives osOther.
 */
#include "common/UGlobal.h"
#include "platform/base/WinSystem.h"

BYTE GetOSFamily() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExA(&info))
    return osOther;
  BYTE family = osOther;
  if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
    family = osWin9x;
  const bool nt = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
  if (nt && info.dwMajorVersion >= 4 && info.dwMinorVersion == 0)
    family = osNT4;
  if (nt && info.dwMajorVersion >= 5 && info.dwMinorVersion == 0)
    family = osWin2000;
  return family;
}
