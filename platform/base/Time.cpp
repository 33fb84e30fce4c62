/*
 * Converts among FILETIME (100-nanosecond ticks since 1601 UTC), SYSTEMTIME fields, POSIX
 * timespec, local time and FAT date and time words, and supplies tick counts and sleeping.
 * Calendar work goes through day counts from 1970-01-01: DaysFromCivil and CivilFromDays convert
 * between dates and those counts, and 134774 days shift them to 1601. Local time follows the host
 * time zone through localtime_r.
 */
#include "platform/base/WinError.h"
#include "platform/base/WinTime.h"

#include <chrono>
#include <thread>

namespace ql {
namespace {

constexpr ULONGLONG kEpochDiff = 11644473600ULL; // seconds from 1601 to 1970
// FILETIME ticks per second, one tick being 100 nanoseconds.
constexpr ULONGLONG kPerSecond = 10000000ULL;

bool Valid(const SYSTEMTIME &s) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Years outside 1601 to 30827 and out-of-range fields are rejected before the day is checked
  // against its month.
  if (s.wYear < 1601 || s.wYear > 30827 || s.wMonth < 1 || s.wMonth > 12 || s.wHour > 23 ||
      s.wMinute > 59 || s.wSecond > 59 || s.wMilliseconds > 999 || s.wDay < 1)
    return false;
  // Gregorian leap years: 2000 is one and 1900 is not, so 1900-02-29 fails.
  bool leap = (s.wYear % 4 == 0 && s.wYear % 100 != 0) || s.wYear % 400 == 0;
  int max = days[s.wMonth - 1] + (s.wMonth == 2 && leap ? 1 : 0);
  return s.wDay <= max;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Counts January and February as the end of the previous year, so a leap day falls on the last
  // day of its year and needs no special case.
  y -= m <= 2;
  // Whole 400-year cycles of 146097 days, rounded down for negative years as well.
  long long era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = unsigned(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (long long)doe - 719468;
}

// Inverse of DaysFromCivil: the same March-based years, split back into year, month and day.
void CivilFromDays(long long z, int &y, unsigned &m, unsigned &d) {
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = unsigned(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long yy = (long long)yoe + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so 10 and 11 are January and February, which belong to the next
  // year; the year is raised for them.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = int(yy + (m <= 2));
}

// Offset of local time from UTC, in seconds, at a UTC instant.
long long LocalOffsetAt(long long unixSeconds) {
  time_t t = time_t(unixSeconds);
  tm local{};
  // If localtime_r fails, the offset is 0, which treats local time as UTC.
  if (!localtime_r(&t, &local))
    return 0;
  return local.tm_gmtoff;
}

} // namespace

ULONGLONG FileTimeValue(const FILETIME &t) {
  return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}
FILETIME MakeFileTime(ULONGLONG value) {
  return FILETIME{DWORD(value & 0xFFFFFFFFu), DWORD(value >> 32)};
}
FILETIME TimespecToFileTime(const timespec &t) {
  long long secs = (long long)t.tv_sec + (long long)kEpochDiff;
  // Instants before 1601 clamp to tick 0.
  if (secs < 0)
    return MakeFileTime(0);
  // Nanoseconds are truncated to whole 100-nanosecond ticks.
  return MakeFileTime(ULONGLONG(secs) * kPerSecond + ULONGLONG(t.tv_nsec) / 100);
}
timespec FileTimeToTimespec(const FILETIME &t) {
  ULONGLONG v = FileTimeValue(t);
  timespec ts{};
  ts.tv_sec = time_t((long long)(v / kPerSecond) - (long long)kEpochDiff);
  ts.tv_nsec = long((v % kPerSecond) * 100);
  return ts;
}

} // namespace ql

// Truncated to 32 bits, so it wraps after about 49.7 days.
DWORD GetTickCount() {
  return DWORD(GetTickCount64());
}

ULONGLONG GetTickCount64() {
  using namespace std::chrono;
  // The steady clock's starting point is unspecified; only differences between readings mean
  // anything.
  return ULONGLONG(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Sleep(DWORD milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void GetSystemTimeAsFileTime(LPFILETIME fileTime) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  *fileTime = ql::TimespecToFileTime(now);
}

void GetSystemTime(SYSTEMTIME *systemTime) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToSystemTime(&ft, systemTime);
}

void GetLocalTime(SYSTEMTIME *systemTime) {
  FILETIME ft, local;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToLocalFileTime(&ft, &local);
  FileTimeToSystemTime(&local, systemTime);
}

BOOL FileTimeToSystemTime(const FILETIME *fileTime, SYSTEMTIME *s) {
  ULONGLONG v = ql::FileTimeValue(*fileTime);
  // Values with the top bit set are rejected.
  if (v >> 63) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG secs = v / ql::kPerSecond;
  long long days = (long long)(secs / 86400) - 134774; // 1601-01-01 -> 1970-01-01
  unsigned rem = unsigned(secs % 86400);
  int y;
  unsigned m, d;
  ql::CivilFromDays(days, y, m, d);
  s->wYear = WORD(y);
  s->wMonth = WORD(m);
  s->wDay = WORD(d);
  // days % 7 is negative before 1970, so 11 is added before the last modulo: 0 gives 4 (Thursday),
  // and -6 gives 5 (Friday, 1969-12-26).
  s->wDayOfWeek = WORD(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday (4)
  s->wHour = WORD(rem / 3600);
  s->wMinute = WORD(rem / 60 % 60);
  s->wSecond = WORD(rem % 60);
  // Sub-second ticks become milliseconds, truncated.
  s->wMilliseconds = WORD(v % ql::kPerSecond / 10000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME *s, LPFILETIME fileTime) {
  if (!ql::Valid(*s)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  long long days = ql::DaysFromCivil(s->wYear, s->wMonth, s->wDay) + 134774;
  ULONGLONG secs = ULONGLONG(days) * 86400 + s->wHour * 3600ULL + s->wMinute * 60ULL + s->wSecond;
  *fileTime = ql::MakeFileTime(secs * ql::kPerSecond + s->wMilliseconds * 10000ULL);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME *fileTime, LPFILETIME localFileTime) {
  ULONGLONG v = ql::FileTimeValue(*fileTime);
  long long unix = (long long)(v / ql::kPerSecond) - (long long)ql::kEpochDiff;
  // The offset is looked up at this instant, so daylight saving in force at that time applies.
  long long offset = ql::LocalOffsetAt(unix) * (long long)ql::kPerSecond;
  *localFileTime = ql::MakeFileTime(ULONGLONG((long long)v + offset));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME *localFileTime, LPFILETIME fileTime) {
  ULONGLONG v = ql::FileTimeValue(*localFileTime);
  long long unix = (long long)(v / ql::kPerSecond) - (long long)ql::kEpochDiff;
  // The offset at the local instant read as UTC, then corrected once.
  long long offset = ql::LocalOffsetAt(unix);
  offset = ql::LocalOffsetAt(unix - offset);
  *fileTime = ql::MakeFileTime(ULONGLONG((long long)v - offset * (long long)ql::kPerSecond));
  return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME *fileTime, LPWORD fatDate, LPWORD fatTime) {
  SYSTEMTIME s;
  // FAT years run from 1980 to 2107, the range of a 7-bit year field.
  if (!FileTimeToSystemTime(fileTime, &s) || s.wYear < 1980 || s.wYear > 2107) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *fatDate = WORD(((s.wYear - 1980) << 9) | (s.wMonth << 5) | s.wDay);
  *fatTime = WORD((s.wHour << 11) | (s.wMinute << 5) | (s.wSecond / 2));
  return TRUE;
}

BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, LPFILETIME fileTime) {
  SYSTEMTIME s{};
  // Fields are not checked here; SystemTimeToFileTime rejects month 0, day 0, hours above 23 and
  // decoded seconds of 60 or 62.
  s.wYear = WORD(1980 + (fatDate >> 9));
  s.wMonth = WORD((fatDate >> 5) & 15);
  s.wDay = WORD(fatDate & 31);
  s.wHour = WORD(fatTime >> 11);
  s.wMinute = WORD((fatTime >> 5) & 63);
  s.wSecond = WORD((fatTime & 31) * 2);
  return SystemTimeToFileTime(&s, fileTime);
}

LONG CompareFileTime(const FILETIME *a, const FILETIME *b) {
  ULONGLONG x = ql::FileTimeValue(*a), y = ql::FileTimeValue(*b);
  // A plain comparison of the 64-bit tick values.
  return x < y ? -1 : x > y ? 1 : 0;
}
