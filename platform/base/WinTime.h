#pragma once
// Clock and calendar: tick count, FILETIME (100 ns since 1601, UTC),
// SYSTEMTIME, local time through the host's time zone (TZ), DOS dates.
#include "platform/base/WinTypes.h"

#include <ctime>

DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD milliseconds);
void GetSystemTimeAsFileTime(LPFILETIME fileTime);
void GetSystemTime(SYSTEMTIME *systemTime);
void GetLocalTime(SYSTEMTIME *systemTime);
BOOL FileTimeToSystemTime(const FILETIME *fileTime, SYSTEMTIME *systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME *systemTime, LPFILETIME fileTime);
BOOL FileTimeToLocalFileTime(const FILETIME *fileTime, LPFILETIME localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME *localFileTime, LPFILETIME fileTime);
BOOL FileTimeToDosDateTime(const FILETIME *fileTime, LPWORD fatDate, LPWORD fatTime);
BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, LPFILETIME fileTime);
LONG CompareFileTime(const FILETIME *a, const FILETIME *b);

namespace ql {

ULONGLONG FileTimeValue(const FILETIME &t);
FILETIME MakeFileTime(ULONGLONG value);
FILETIME TimespecToFileTime(const timespec &t);
timespec FileTimeToTimespec(const FILETIME &t);

} // namespace ql
