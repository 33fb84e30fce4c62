// TDateTime: days since 1899-12-30 with the time of day as the fraction.
#include "platform/vcl/SysUtils.h"

#include <cmath>

namespace {

constexpr double kMsPerDay = 86400000.0;

bool Leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return days[m - 1] + (m == 2 && Leap(y) ? 1 : 0);
}

// Counts the days in all years before year in the Gregorian calendar; DaysBefore(1) is 0 and
// DaysBefore(2) is 365.
long long DaysBefore(int year) {
  long long y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400;
}

} // namespace

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    throw EConvertError("Invalid argument to date encode");
  // Example: 1899-12-30 gives DaysBefore(1899) = 693230, plus 30, plus 334 for January to
  // November, which is 693594, so the result is 0.
  long long days = DaysBefore(year) + day;
  for (int m = 1; m < month; ++m)
    days += DaysInMonth(year, m);
  return double(days - 693594); // 0001-01-01 is day 1, 1899-12-30 is 693594
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    throw EConvertError("Invalid argument to time encode");
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / kMsPerDay;
}

void DecodeDate(TDateTime date, int &year, int &month, int &day) {
  // floor puts a negative value on the earlier day, so -0.5 decodes as 1899-12-29; values before
  // 0001-01-01 give all zeros.
  long long days = (long long)std::floor(date) + 693594; // day number from 0001-01-01 = 1
  if (days <= 0) {
    year = month = day = 0;
    return;
  }
  // The estimate can be a year off either way; the two loops settle y so that DaysBefore(y) < days
  // <= DaysBefore(y + 1).
  int y = int((days - 1) / 365.2425) + 1;
  while (DaysBefore(y) >= days)
    --y;
  while (DaysBefore(y + 1) < days)
    ++y;
  long long rest = days - DaysBefore(y);
  int m = 1;
  while (rest > DaysInMonth(y, m))
    rest -= DaysInMonth(y, m++);
  year = y;
  month = m;
  day = int(rest);
}

void DecodeTime(TDateTime time, int &hour, int &minute, int &second, int &millisecond) {
  double fraction = std::fabs(time - std::floor(time));
  long long ms = (long long)std::llround(fraction * kMsPerDay);
  // A fraction just below 1 can round up to a whole day; capping at 23:59:59.999 keeps the hour
  // below 24.
  if (ms >= (long long)kMsPerDay)
    ms = (long long)kMsPerDay - 1;
  hour = int(ms / 3600000);
  minute = int(ms / 60000 % 60);
  second = int(ms / 1000 % 60);
  millisecond = int(ms % 1000);
}

// SYSTEMTIME fields out of range raise EConvertError through EncodeDate or EncodeTime.
TDateTime SystemTimeToDateTime(const SYSTEMTIME &s) {
  return EncodeDate(s.wYear, s.wMonth, s.wDay) +
         EncodeTime(s.wHour, s.wMinute, s.wSecond, s.wMilliseconds);
}

TDateTime Now() {
  SYSTEMTIME s;
  GetLocalTime(&s);
  return SystemTimeToDateTime(s);
}

// floor drops the time of day and leaves midnight of today.
TDateTime Date() {
  return std::floor(Now());
}

TDateTime FileDateToDateTime(int fileDate) {
  DWORD v = DWORD(fileDate);
  // DOS packing: the high word holds the date (years since 1980 in bits 9-15, month in 5-8, day in
  // 0-4), and the low word holds the time (hour in 11-15, minute in 5-10, seconds halved in 0-4).
  WORD date = WORD(v >> 16), time = WORD(v & 0xFFFF);
  return EncodeDate(1980 + (date >> 9), (date >> 5) & 15, date & 31) +
         EncodeTime(time >> 11, (time >> 5) & 63, (time & 31) * 2, 0);
}

int DateTimeToFileDate(TDateTime dateTime) {
  int y, m, d, h, n, s, ms;
  DecodeDate(dateTime, y, m, d);
  DecodeTime(dateTime, h, n, s, ms);
  // Seven bits of year reach 1980 through 2107 only, and outside that range the result is 0; an
  // odd second loses one when halved.
  if (y < 1980 || y > 2107)
    return 0;
  DWORD date = DWORD(((y - 1980) << 9) | (m << 5) | d);
  DWORD time = DWORD((h << 11) | (n << 5) | (s / 2));
  return int((date << 16) | time);
}
