/*
 * Reports an emulated OS version, read from the machine folder's "version" file or taken from
 * defaults when that file is absent, through GetVersionExA and the packed GetVersion.
 */
#include "platform/base/Machine.h"
#include "platform/base/WinError.h"
#include "platform/base/WinSystem.h"

#include <cstring>
#include <sstream>

namespace {

DWORD DefaultBuild(DWORD platform, DWORD major, DWORD minor) {
  if (platform == VER_PLATFORM_WIN32_WINDOWS) {
    DWORD build = minor >= 90 ? 3000 : minor >= 10 ? 2222 : 950;
    // For this platform, the major and minor numbers also sit in the top bytes of the build; for
    // example, 4.10 gives 0x040A0000 | 2222.
    return (major << 24) | (minor << 16) | build;
  }
  if (major == 4)
    return 1381;
  if (major == 5)
    return minor == 0 ? 2195 : minor == 1 ? 2600 : 3790;
  if (major == 6)
    return 6000 + minor * 1600;
  return 0;
}

} // namespace

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Two structure sizes are accepted, sizeof(OSVERSIONINFOA) and 156; any other size fails.
  if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) && info->dwOSVersionInfoSize != 156) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  bool exists = false;
  // The file holds platform, major, minor and an optional build. A first word "fail" or unparsable
  // numbers make the call fail with ERROR_INVALID_FUNCTION.
  std::istringstream text(ql::ReadMachineText("version", &exists));
  DWORD platform = VER_PLATFORM_WIN32_NT, major = 5, minor = 0, build = 0;
  if (exists) {
    std::string first;
    text >> first;
    std::istringstream number(first);
    if (first == "fail" || !(number >> platform) || !(text >> major >> minor)) {
      SetLastError(ERROR_INVALID_FUNCTION);
      return FALSE;
    }
    text >> build;
  }
  DWORD size = info->dwOSVersionInfoSize;
  // Clears everything after the size field, which is put back afterwards.
  std::memset(reinterpret_cast<char *>(info) + sizeof(DWORD), 0, sizeof(OSVERSIONINFOA) - 4);
  info->dwPlatformId = platform;
  info->dwMajorVersion = major;
  info->dwMinorVersion = minor;
  info->dwBuildNumber = build ? build : DefaultBuild(platform, major, minor);
  info->dwOSVersionInfoSize = size;
  return TRUE;
}

DWORD GetVersion() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info))
    return 0;
  // For example, NT 5.1 build 2600 packs to 0x0A280105. Other platforms set the top bit instead of
  // carrying a build.
  DWORD value = (info.dwMajorVersion & 0xFF) | ((info.dwMinorVersion & 0xFF) << 8);
  if (info.dwPlatformId == VER_PLATFORM_WIN32_NT)
    value |= (info.dwBuildNumber & 0x7FFF) << 16;
  else
    value |= 0x80000000u;
  return value;
}
