/*
 * Tests how Windows paths map to host paths and back through ql::ToHostPath and ql::ToWindowsPath.
 * C: maps under the machine folder, Z: maps to the host root, and a drives file can add or remove
 * drives. Name components are matched regardless of case, including 8-bit letters that are stored
 * as UTF-8, and the test checks that these lookups follow changes made by other processes. It also
 * covers GetFullPathNameA, the temp and system folder calls, the current folder as code-page text,
 * and wildcard matching.
 */
#include "platform/fs/HostPath.h"
#include "tests/fs/FsFixture.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(Paths, DrivesMapThroughTheMachineFolder) {
  TempMachine machine;
  // The trailing separator is kept; a lower-case "z:" still reaches the host root, and a relative
  // path only has its separators turned into slashes.
  EXPECT_EQ(ql::ToHostPath("C:\\Product\\Spool\\"), machine.file("drive_c") + "/Product/Spool/");
  EXPECT_EQ(ql::ToHostPath("z:\\etc/hosts"), "/etc/hosts");
  EXPECT_EQ(ql::ToHostPath("/usr/lib"), "/usr/lib");
  EXPECT_EQ(ql::ToHostPath("relative\\name.txt"), "relative/name.txt");
  // A drive letter with no mapping, and a UNC name, both give an empty host path.
  EXPECT_EQ(ql::ToHostPath("Q:\\x"), ""); // no such drive
  EXPECT_EQ(ql::ToHostPath("\\\\server\\share\\x"), "");
  // Each line pairs a drive with a host target; "z: -" removes Z:, which is why Z:\etc then maps
  // to nothing.
  std::ofstream(machine.file("drives")) << "D: " << machine.scratch() << "/\nz: -\n";
  EXPECT_EQ(ql::ToHostPath("D:\\a"), machine.scratch() + "/a");
  EXPECT_EQ(ql::ToHostPath("Z:\\etc"), "");
  // With D: pointing at the scratch folder, a path under it maps back through D: instead of Z:.
  EXPECT_EQ(ql::ToWindowsPath(machine.scratch() + "/a/b.txt"), "D:\\a\\b.txt");
  EXPECT_EQ(ql::ToWindowsPath(machine.file("drive_c") + "/Prog"), "C:\\Prog");
}

TEST(Paths, HostPathsMapBackAndNamesAreFoundWithoutRegardToCase) {
  TempMachine machine;
  ::mkdir((machine.scratch() + "/Spool").c_str(), 0777);
  MakeHostFile(machine.scratch() + "/Spool/Job1.SPL");
  // Each component is resolved to the spelling that exists on the host, so SPOOL and job1.spl find
  // Spool/Job1.SPL.
  EXPECT_EQ(ql::ToHostPath(machine.scratch() + "\\SPOOL\\job1.spl"),
            machine.scratch() + "/Spool/Job1.SPL");
  // A new name in an existing folder keeps its own spelling.
  EXPECT_EQ(ql::ToHostPath(machine.scratch() + "\\spool\\New.dat"),
            machine.scratch() + "/Spool/New.dat");
  std::string win = ql::ToWindowsPath(machine.scratch() + "/Spool");
  // Without a drives file, a host path outside drive_c comes back under Z:, and mapping it again
  // returns the same host path.
  EXPECT_EQ(win.substr(0, 3), "Z:\\");
  EXPECT_EQ(ql::ToHostPath(win), machine.scratch() + "/Spool");
  // 8-bit names are UTF-8 on the host.
  HANDLE h = CreateFileA((machine.scratch() + "\\Gr\xF6\xDF"
                                              "e.txt")
                             .c_str(),
                         GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // The 8-bit name is written on the host as its UTF-8 bytes, two bytes per 8-bit letter here.
  EXPECT_TRUE(HostExists(machine.scratch() + "/Gr\xC3\xB6\xC3\x9F"
                                             "e.txt"));
  // The same name in other letter case is still found, so case folding covers 8-bit letters too.
  EXPECT_NE(GetFileAttributesA((machine.scratch() + "\\GR\xD6\xDF"
                                                    "E.TXT")
                                   .c_str()),
            INVALID_FILE_ATTRIBUTES);
}

// The names a process keeps of a folder it looks into often follow every
// change made to the folder, by itself or by another process.
TEST(Paths, NamesKeptOfABusyFolderFollowItsChanges) {
  TempMachine machine;
  const std::string folder = machine.scratch() + "/Busy";
  ::mkdir(folder.c_str(), 0777);
  for (int i = 0; i < 100; ++i) // enough lookups that the folder's names are kept
    EXPECT_EQ(ql::ToHostPath(folder + "/new" + std::to_string(i) + ".TMP"),
              folder + "/new" + std::to_string(i) + ".TMP");
  const auto shell = [](const std::string &command) { ASSERT_EQ(std::system(command.c_str()), 0); };
  // The shell runs as a separate process, so these changes are made outside this process.
  shell("touch '" + folder + "/Report.Txt' && mkdir '" + folder + "/Pages'");
  EXPECT_EQ(ql::ToHostPath(folder + "\\REPORT.TXT"), folder + "/Report.Txt");
  EXPECT_EQ(ql::ToHostPath(folder + "\\pages\\x.png"), folder + "/Pages/x.png");
  shell("mv '" + folder + "/Report.Txt' '" + folder + "/Summary.txt'");
  // Once Report.Txt is renamed, "report.txt" matches nothing and passes through with the spelling
  // given.
  EXPECT_EQ(ql::ToHostPath(folder + "\\report.txt"), folder + "/report.txt");
  EXPECT_EQ(ql::ToHostPath(folder + "\\SUMMARY.TXT"), folder + "/Summary.txt");
  MakeHostFile(folder + "/Own.dat"); // this process's own change
  EXPECT_EQ(ql::ToHostPath(folder + "\\own.DAT"), folder + "/Own.dat");
  shell("rm '" + folder + "/Own.dat' && rmdir '" + folder + "/Pages'");
  // The removed file and folder no longer match, so the names given are kept as written.
  EXPECT_EQ(ql::ToHostPath(folder + "\\own.DAT"), folder + "/own.DAT");
  EXPECT_EQ(ql::ToHostPath(folder + "\\pages"), folder + "/pages");
  // A folder replaced by another of the same name is read anew.
  shell("rm -r '" + folder + "' && mkdir '" + folder + "' && touch '" + folder + "/Fresh.txt'");
  EXPECT_EQ(ql::ToHostPath(folder + "\\FRESH.TXT"), folder + "/Fresh.txt");
  // Names from the folder that was removed are not matched in the new one.
  EXPECT_EQ(ql::ToHostPath(folder + "\\summary.txt"), folder + "/summary.txt");
}

// The drive map is kept while the drives file stays as it was.
TEST(Paths, AChangedDrivesFileIsReadAgain) {
  TempMachine machine;
  // Each round rewrites the drives file with a new target, and the very next lookup must already
  // use it.
  for (int round = 0; round < 3; ++round) {
    const std::string target = machine.scratch() + "/d" + std::to_string(round);
    std::ofstream(machine.file("drives")) << "D: " << target << "\n";
    EXPECT_EQ(ql::ToHostPath("D:\\a"), target + "/a");
    EXPECT_EQ(ql::ToHostPath("D:\\b"), target + "/b");
  }
}

TEST(Paths, FullPathsAndSystemFolders) {
  TempMachine machine;
  char buffer[MAX_PATH];
  LPSTR part = nullptr;
  // "." and ".." are resolved in the text, and part points into buffer at the last component.
  DWORD n = GetFullPathNameA("C:\\a\\.\\b\\..\\c.txt", MAX_PATH, buffer, &part);
  EXPECT_EQ(std::string(buffer, n), "C:\\a\\c.txt");
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part, "c.txt");
  // "C:\a" needs 4 characters plus a terminator, so a 3-byte buffer gets back the size 5.
  EXPECT_EQ(GetFullPathNameA("C:\\a", 3, buffer, nullptr), 5u); // too small: size needed
  n = GetTempPathA(MAX_PATH, buffer);
  EXPECT_EQ(std::string(buffer, n), "C:\\WINDOWS\\TEMP\\");
  // Asking for the temp path creates its host folder under drive_c.
  EXPECT_TRUE(HostExists(machine.file("drive_c/WINDOWS/TEMP")));
  n = GetWindowsDirectoryA(buffer, MAX_PATH);
  EXPECT_EQ(std::string(buffer, n), "C:\\WINDOWS");
  // No short names on this volume: the long path is its own short form.
  EXPECT_EQ(GetShortPathNameA("C:\\WINDOWS", buffer, MAX_PATH), 10u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS");
  // "C:\WINDOWS" is 10 characters; when the buffer is too small, the size returned counts the
  // terminator as well, giving 11.
  EXPECT_EQ(GetShortPathNameA("C:\\WINDOWS", buffer, 4), 11u); // too small: size needed
  EXPECT_EQ(GetShortPathNameA("C:\\NoSuchFolder", buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  char temp[MAX_PATH];
  // A unique value of 0 has the call pick a number and create the file, which is why its
  // attributes can be read next.
  UINT unique = GetTempFileNameA("C:\\WINDOWS\\TEMP", "qlx", 0, temp);
  EXPECT_NE(unique, 0u);
  EXPECT_NE(GetFileAttributesA(temp), INVALID_FILE_ATTRIBUTES);
  // 19 is the length of "C:\WINDOWS\TEMP\qlx", the folder followed by the prefix.
  EXPECT_EQ(std::string(temp).substr(0, 19), "C:\\WINDOWS\\TEMP\\qlx");
}

// The current folder as Windows text: whole, or refused when its host name
// holds a character the code page lacks (never a '?' standing for it).
TEST(Paths, TheCurrentFolderIsWholeWindowsTextOrRefused) {
  struct Case {
    const char *hostName;    // UTF-8
    const char *windowsName; // 1252, or nullptr when refused
  };
  // Entries with nullptr hold a character that has no form in the code page, so the folder name
  // cannot be given as Windows text.
  const Case cases[] = {
      {"Plain", "Plain"},
      {"Caf\xC3\xA9", "Caf\xE9"},
      {"Ond\xC5\x99"
       "ej",
       nullptr},
      {"\xE2\x82\xAC uro", "\x80 uro"},
      {"\xE2\x80\xBB", nullptr},
  };
  TempMachine machine;
  char before[4096];
  // The process's folder is saved so it can be restored after each case.
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hostName);
    const std::string host = machine.scratch() + "/" + c.hostName;
    ASSERT_EQ(::mkdir(host.c_str(), 0777), 0);
    ASSERT_EQ(::chdir(host.c_str()), 0);
    char buffer[4096];
    // Clearing the error first means the value read afterwards comes only from these two calls.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    char full[4096];
    // A relative name is resolved against the current folder, so it must be refused in the same
    // cases.
    const DWORD fullLength = GetFullPathNameA("x.txt", sizeof full, full, nullptr);
    const DWORD error = GetLastError();
    // The folder is restored before any check, so a failing case does not leave later cases in a
    // removed or wrong folder.
    ASSERT_EQ(::chdir(before), 0);
    if (!c.windowsName) {
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(fullLength, 0u);
      EXPECT_EQ(error, DWORD(ERROR_NO_UNICODE_TRANSLATION));
      continue;
    }
    const std::string expected = ql::ToWindowsPath(machine.scratch()) + "\\" + c.windowsName;
    EXPECT_EQ(std::string(buffer, n), expected);
    EXPECT_EQ(std::string(full, fullLength), expected + "\\x.txt");
  }
}

TEST(Paths, WildcardsMatchAsTheSystemDoes) {
  struct Case {
    const char *pattern, *name;
    bool match;
  };
  // Matching ignores case; "?" stands for exactly one character; "*." matches only names with no
  // dot; "*" also matches "."; and case folding extends to 8-bit letters.
  const Case cases[] = {
      {"*.spl", "JOB.SPL", true}, {"*.spl", "job.splx", false},   {"*.*", "noext", true},
      {"*", ".", true},           {"job?.dat", "Job1.dat", true}, {"job?.dat", "job12.dat", false},
      {"*.", "noext", true},      {"*.", "a.b", false},           {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},   {"\xE9*", "\xC9t\xE9", true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ql::MatchFilePattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

} // namespace
