#pragma once
// The emulated Windows version. The machine folder's file "version" holds
// "platform major minor [build]" (platform 1 = 95/98/Me, 2 = NT) or "fail"
// for a failing query; without it the machine is NT 5.0 (Windows 2000).
#include "platform/base/WinTypes.h"

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);
using LPOSVERSIONINFOA = OSVERSIONINFOA *;

// Fails with ERROR_INSUFFICIENT_BUFFER when dwOSVersionInfoSize is not 148
// (or 156, the extended record's size), and when the machine says "fail".
BOOL GetVersionExA(LPOSVERSIONINFOA info);
DWORD GetVersion();
