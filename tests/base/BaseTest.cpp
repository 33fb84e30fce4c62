/*
 * Tests for the emulated Windows base layer: the version report read from the machine's "version"
 * file, the machine folder, code page 1252 conversions, clock and file-time functions, and the
 * module file name. Most tests make a TempMachine first, so that machine files and the folder are
 * fresh for that test.
 */
#include "platform/base/Machine.h"
#include "platform/base/WinError.h"
#include "platform/base/WinNls.h"
#include "platform/base/WinSystem.h"
#include "platform/base/WinTime.h"
#include "platform/fs/WinFiles.h"
#include "tests/support/TempMachine.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteMachineFile(const TempMachine &m, const std::string &name, const std::string &text) {
  // The temporary stream truncates the file and closes at the end of the statement, so the text is
  // on disk before the next call reads it.
  std::ofstream(m.file(name)) << text;
}

// A file of "a b c" yields platform a, major b and minor c; without a file the answer is 2 5 0.
struct VersionCase {
  const char *file; // nullptr: no version file
  DWORD platform, major, minor;
};

TEST(Version, ReportsTheEmulatedVersion) {
  const VersionCase cases[] = {
      {nullptr, 2, 5, 0}, {"2 4 0\n", 2, 4, 0}, {"2 5 0", 2, 5, 0},
      {"2 5 1", 2, 5, 1}, {"2 6 0", 2, 6, 0},   {"1 4 10", 1, 4, 10},
  };
  for (const auto &c : cases) {
    TempMachine machine;
    if (c.file)
      WriteMachineFile(machine, "version", c.file);
    SCOPED_TRACE(c.file ? c.file : "(default)");
    OSVERSIONINFOA info{};
    // 148 is the size of OSVERSIONINFOA: five DWORDs (20 bytes) plus the 128-character service
    // pack text.
    info.dwOSVersionInfoSize = 148;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, c.platform);
    EXPECT_EQ(info.dwMajorVersion, c.major);
    EXPECT_EQ(info.dwMinorVersion, c.minor);
    EXPECT_EQ(info.dwOSVersionInfoSize, 148u);
  }
}

TEST(Version, FailsWhenTheMachineSaysSoOrTheSizeIsWrong) {
  TempMachine machine;
  OSVERSIONINFOA info{};
  // 100 is below 148, so the call fails with ERROR_INSUFFICIENT_BUFFER before the machine file is
  // read.
  info.dwOSVersionInfoSize = 100;
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  WriteMachineFile(machine, "version", "fail\n");
  info.dwOSVersionInfoSize = 148;
  EXPECT_FALSE(GetVersionExA(&info));
  WriteMachineFile(machine, "version", "garbage");
  EXPECT_FALSE(GetVersionExA(&info));
}

TEST(MachineFolder, FollowsQlMachineAtEveryCallAndDefaultsUnderXdg) {
  TempMachine a;
  EXPECT_EQ(ql::MachineFolder(), a.path());
  std::string xdg = a.scratch() + "/xdg";
  {
    TempMachine b;
    EXPECT_EQ(ql::MachineFolder(), b.path());
  }
  // With QL_MACHINE unset, the folder falls back to $XDG_DATA_HOME/quenlith.
  unsetenv("QL_MACHINE");
  const char *old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  EXPECT_EQ(ql::MachineFolder(), xdg + "/quenlith");
  struct stat st {};
  EXPECT_EQ(::stat((xdg + "/quenlith").c_str(), &st), 0); // made on first use
  // XDG_DATA_HOME is put back as it was, and QL_MACHINE again names a's folder, so later tests see
  // the environment unchanged.
  if (old)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  setenv("QL_MACHINE", a.path().c_str(), 1);
}

TEST(CodePage, Windows1252RoundTripsAndUnmappableBecomesQuestionMark) {
  std::string ansi = "A\x80\x81\x9F\xE9\xFF";
  std::u16string wide = ql::AnsiToWide(ansi);
  // In 1252, 0x80 is U+20AC and 0x9F is U+0178, while 0x81 has no character and maps to U+0081, so
  // the round trip keeps every byte.
  EXPECT_EQ(wide, (std::u16string{u'A', 0x20AC, 0x0081, 0x0178, 0x00E9, 0x00FF}));
  EXPECT_EQ(ql::WideToAnsi(wide), ansi);
  bool used = false;
  // U+0100 and U+4E2D are not in 1252: each becomes '?' and the flag reports it.
  EXPECT_EQ(ql::WideToAnsi(u"x\u0100y\u4E2D", &used), "x?y?");
  EXPECT_TRUE(used);
  EXPECT_EQ(ql::AnsiToUtf8("Gr\xF6\xDF"
                           "e"),
            "Gr\xC3\xB6\xC3\x9F"
            "e");
  // The four-byte emoji becomes a single '?', not one per byte.
  EXPECT_EQ(ql::Utf8ToAnsi("\xE2\x82\xAC\xF0\x9F\x98\x80"), "\x80?");
  // Host text either becomes 1252 text whole or is refused, naming why.
  EXPECT_EQ(ql::HostTextProblem("Caf\xC3\xA9 \xE2\x82\xAC"), "");
  EXPECT_EQ(ql::HostToAnsi("Caf\xC3\xA9 \xE2\x82\xAC"), "Caf\xE9 \x80");
  EXPECT_EQ(ql::HostTextProblem("Ond\xC5\x99" "ej"),
            "\"Ond\xC5\x99" "ej\" holds \"\xC5\x99\" (U+0159), which the Windows code page 1252 "
            "lacks");
  EXPECT_EQ(ql::HostTextProblem("Caf\xE9"), "\"Caf\xE9\" holds the byte 0xE9, which is not UTF-8 text");
  EXPECT_THROW(ql::HostToAnsi("\xF0\x9F\x98\x80"), std::runtime_error);

  WCHAR out[8];
  // Length -1 counts the terminator: 0x80, 'x' and 0 give 3 units.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x80x", -1, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x80x", -1, out, 8), 3);
  EXPECT_EQ(out[0], 0x20AC);
  EXPECT_EQ(out[2], 0);
  // Six units do not fit in three, so nothing is returned and the error says why.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", 6, out, 3), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  char narrow[8];
  BOOL usedDefault = FALSE;
  const WCHAR text[] = {0x20AC, 0x0100, 0};
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, 8, nullptr, &usedDefault), 3);
  EXPECT_EQ(std::string(narrow), "\x80?");
  EXPECT_TRUE(usedDefault);
  // An unknown code page is refused rather than treated as 1252.
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", 1, out, 8), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(Clock, TickCountIsMonotonicMilliseconds) {
  DWORD a = GetTickCount();
  Sleep(20);
  DWORD b = GetTickCount();
  // The DWORD subtraction stays right across a wrap; 19 allows one millisecond of rounding below
  // the 20 slept.
  EXPECT_GE(DWORD(b - a), 19u);
  EXPECT_LT(DWORD(b - a), 5000u);
}

TEST(Clock, FileTimesAndSystemTimes) {
  // Fields are year, month, day of week, day, hour, minute, second, millisecond; the day of week
  // given (0) is ignored and computed again on the way back.
  SYSTEMTIME s{2024, 2, 0, 29, 23, 59, 58, 123};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&s, &ft));
  SYSTEMTIME back{};
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(back.wDay, 29);
  EXPECT_EQ(back.wDayOfWeek, 4); // a Thursday
  EXPECT_EQ(back.wMilliseconds, 123);
  // 1970-01-01 is 116444736000000000 in FILETIME units.
  SYSTEMTIME epoch{1970, 1, 0, 1, 0, 0, 0, 0};
  SystemTimeToFileTime(&epoch, &ft);
  EXPECT_EQ(ql::FileTimeValue(ft), 116444736000000000ULL);
  // 2023 is not a leap year, so 29 February is refused.
  SYSTEMTIME bad{2023, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
  WORD date, time;
  SystemTimeToFileTime(&s, &ft);
  ASSERT_TRUE(FileTimeToDosDateTime(&ft, &date, &time));
  // The low five bits of a DOS time hold seconds halved: 58 / 2 = 29.
  EXPECT_EQ(time & 31, 29); // 58 s in two-second units
  FILETIME a = ql::MakeFileTime(5), b = ql::MakeFileTime(7);
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

TEST(ModuleFileName, IsTheRunningProgramAsWindowsText) {
  TempMachine machine;
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string host(exe, size_t(n));
  std::string expected = "Z:" + host;
  for (char &c : expected)
    if (c == '/')
      c = '\\';
  char buffer[MAX_PATH];
  DWORD len = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  EXPECT_EQ(std::string(buffer, len), expected);
  char small[4];
  // A 4-byte buffer holds "Z:\" and its terminator; the call returns the full size 4 and sets
  // ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, 4), 4u);
  EXPECT_EQ(std::string(small), "Z:\\");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

} // namespace
