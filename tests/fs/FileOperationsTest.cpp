/*
 * Checks that the Windows file calls act on host files in a scratch folder. The areas covered are
 * rename and copy rules, folder errors and attributes, file times, and moves put off until a
 * restart through the Session Manager registry value or `wininit.ini`. It also covers profile
 * string reads and writes. Each test works in the fixture's `TempMachine`, with paths built by
 * joining its scratch folder. A test that sets `QL_USER` to drop write rights relies on `TearDown`
 * to unset it again.
 */
#include "platform/base/Machine.h"
#include "platform/fs/WinProfile.h"
#include "platform/registry/WinRegistry.h"
#include "tests/fs/FsFixture.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

class FileOperationsTest : public ::testing::Test {
protected:
  std::string Path(const std::string &name) { return machine.scratch() + "/" + name; }
  // Unset even when a test stops early, so a user set by one test never reaches the next.
  void TearDown() override { unsetenv("QL_USER"); }
  TempMachine machine;
};

TEST_F(FileOperationsTest, RenameNeverReplacesUnlessAsked) {
  MakeHostFile(Path("a.spl"), "A");
  MakeHostFile(Path("b.spl"), "B");
  EXPECT_FALSE(MoveFileA(Path("a.spl").c_str(), Path("b.spl").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // Names match without regard to case, so "B.SPL" finds the existing "b.spl" and the move fails.
  EXPECT_FALSE(MoveFileA(Path("a.spl").c_str(), Path("B.SPL").c_str())); // names ignore case
  EXPECT_EQ(HostText(Path("b.spl")), "B");
  EXPECT_TRUE(MoveFileExA(Path("a.spl").c_str(), Path("b.spl").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(HostText(Path("b.spl")), "A");
  EXPECT_FALSE(HostExists(Path("a.spl")));
  // Changing only the spelling of a file's own name is allowed.
  EXPECT_TRUE(MoveFileA(Path("b.spl").c_str(), Path("B.Spl").c_str())); // a new spelling
  EXPECT_TRUE(HostExists(Path("B.Spl")));
  EXPECT_FALSE(MoveFileA(Path("gone.spl").c_str(), Path("x.spl").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  ::mkdir(Path("dir").c_str(), 0777);
  EXPECT_TRUE(MoveFileA(Path("dir").c_str(), Path("dir2").c_str()));
  EXPECT_TRUE(HostExists(Path("dir2")));
}

TEST_F(FileOperationsTest, CopyKeepsDataWriteTimeAndReadOnly) {
  MakeHostFile(Path("src.dat"), "payload");
  // Gives the source a fixed modification time in seconds, so the copy can be compared against it
  // exactly.
  struct utimbuf times {};
  times.modtime = 1000000000;
  times.actime = times.modtime;
  ::utime(Path("src.dat").c_str(), &times);
  ::chmod(Path("src.dat").c_str(), 0444);
  ASSERT_TRUE(CopyFileA(Path("src.dat").c_str(), Path("dst.dat").c_str(), TRUE));
  EXPECT_EQ(HostText(Path("dst.dat")), "payload");
  struct stat st {};
  ::stat(Path("dst.dat").c_str(), &st);
  EXPECT_EQ(st.st_mtime, 1000000000);
  EXPECT_EQ(GetFileAttributesA(Path("dst.dat").c_str()) & FILE_ATTRIBUTE_READONLY,
            DWORD(FILE_ATTRIBUTE_READONLY));
  // `FALSE` allows overwriting, but the copy kept the source's 0444 mode. The target is therefore
  // read-only, and the copy is refused.
  EXPECT_FALSE(
      CopyFileA(Path("src.dat").c_str(), Path("dst.dat").c_str(), FALSE)); // read-only target
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(CopyFileA(Path("none.dat").c_str(), Path("x.dat").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileOperationsTest, FoldersAndAttributes) {
  std::string dir = Path("Spool");
  ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(dir.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // A missing parent gives `ERROR_PATH_NOT_FOUND`, while a missing last part alone gives
  // `ERROR_FILE_NOT_FOUND`, as the final checks of this test show.
  EXPECT_FALSE(CreateDirectoryA(Path("x/y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA(dir.c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  // A name starting with a dot reads back as hidden plus archive.
  MakeHostFile(dir + "/.hidden");
  EXPECT_EQ(GetFileAttributesA((dir + "/.hidden").c_str()),
            DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  MakeHostFile(dir + "/plain");
  ASSERT_TRUE(
      SetFileAttributesA((dir + "/plain").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(GetFileAttributesA((dir + "/plain").c_str()),
            DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_FALSE(RemoveDirectoryA(dir.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  // `DeleteFileA` refuses a folder with an access error.
  EXPECT_FALSE(DeleteFileA(dir.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  DeleteFileA((dir + "/.hidden").c_str());
  DeleteFileA((dir + "/plain").c_str());
  EXPECT_TRUE(RemoveDirectoryA(dir.c_str()));
  EXPECT_EQ(GetFileAttributesA(dir.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA((dir + "/deeper/x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileOperationsTest, CreationTimeIsKeptAndComparable) {
  MakeHostFile(Path("first"));
  MakeHostFile(Path("second"));
  SYSTEMTIME s{2001, 5, 0, 4, 10, 0, 0, 0};
  FILETIME early, late;
  SystemTimeToFileTime(&s, &early);
  // `late` is one second after `early`.
  s.wSecond = 1;
  SystemTimeToFileTime(&s, &late);
  // The first file gets the later time and the second the earlier one, each as both its creation
  // and its write time.
  for (auto [name, when] : {std::pair{"first", late}, std::pair{"second", early}}) {
    Held h(OpenShared(Path(name), GENERIC_WRITE, 0));
    ASSERT_TRUE(SetFileTime(h.h, &when, nullptr, &when));
  }
  WIN32_FIND_DATAA a, b;
  HANDLE f = FindFirstFileA(Path("first").c_str(), &a);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  FindClose(f);
  f = FindFirstFileA(Path("second").c_str(), &b);
  FindClose(f);
  // `CompareFileTime` gives 1 when its first argument is the later one.
  EXPECT_EQ(CompareFileTime(&a.ftCreationTime, &b.ftCreationTime), 1);
  EXPECT_EQ(ql::FileTimeValue(a.ftCreationTime), ql::FileTimeValue(late));
  EXPECT_EQ(ql::FileTimeValue(b.ftLastWriteTime), ql::FileTimeValue(early));
  Held h(OpenShared(Path("first"), GENERIC_READ, FILE_SHARE_READ));
  FILETIME created{}, written{};
  ASSERT_TRUE(GetFileTime(h.h, &created, nullptr, &written));
  EXPECT_EQ(CompareFileTime(&created, &late), 0);
  // A new file's creation time is now.
  MakeHostFile(Path("third"));
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  WIN32_FIND_DATAA c;
  FindClose(FindFirstFileA(Path("third").c_str(), &c));
  // `FILETIME` counts 100-nanosecond units, so 50000000 is five seconds.
  EXPECT_LT(ql::FileTimeValue(now) - ql::FileTimeValue(c.ftCreationTime), 50000000ULL);
}

TEST_F(FileOperationsTest, DelayedMovesWaitForTheRestart) {
  MakeHostFile(Path("new.dll"), "new");
  MakeHostFile(Path("old.dll"), "old");
  MakeHostFile(Path("junk.tmp"), "junk");
  {
    Held inUse(OpenShared(Path("old.dll"), GENERIC_READ, FILE_SHARE_READ));
    // The plain replace fails while `old.dll` is held open. The same move succeeds once it is put
    // off until the restart.
    EXPECT_FALSE(
        MoveFileExA(Path("new.dll").c_str(), Path("old.dll").c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(MoveFileExA(Path("new.dll").c_str(), Path("old.dll").c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT));
    // A null target records a deletion.
    ASSERT_TRUE(MoveFileExA(Path("junk.tmp").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  }
  EXPECT_EQ(HostText(Path("old.dll")), "old"); // nothing moves before the restart
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
  char data[1024];
  DWORD size = sizeof data, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type,
                             reinterpret_cast<BYTE *>(data), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, REG_MULTI_SZ);
  std::string winNew = "\\??\\Z:" + Path("new.dll"), winOld = "!\\??\\Z:" + Path("old.dll");
  std::string winJunk = "\\??\\Z:" + Path("junk.tmp");
  for (auto *s : {&winNew, &winOld, &winJunk})
    for (char &c : *s)
      if (c == '/')
        c = '\\';
  // Each source and target is NUL-terminated, and the deletion's target is an empty string. The
  // result is `winJunk`, NUL, then an empty string's NUL, then the NUL that ends the list.
  std::string expected = winNew + '\0' + winOld + '\0' + winJunk + '\0' + '\0' + '\0';
  EXPECT_EQ(std::string(data, size), expected);

  // Both recorded operations are carried out: the replacement of `old.dll` and the deletion of
  // `junk.tmp`.
  EXPECT_EQ(ql::PerformPendingFileRenames(), 2);
  EXPECT_EQ(HostText(Path("old.dll")), "new");
  EXPECT_FALSE(HostExists(Path("new.dll")));
  EXPECT_FALSE(HostExists(Path("junk.tmp")));
  // The list is cleared after the first run, so nothing is done twice.
  EXPECT_EQ(ql::PerformPendingFileRenames(), 0); // done once

  setenv("QL_USER", "alice", 1); // recording needs the right to write the machine's settings
  EXPECT_FALSE(MoveFileExA(Path("old.dll").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(FileOperationsTest, WininitRenamesRunAtTheRestartOfOlderSystems) {
  MakeHostFile(Path("new.drv"), "new");
  MakeHostFile(Path("old.drv"), "old");
  MakeHostFile(Path("gone.tmp"), "x");
  // The scratch folder is written in drive form with backslashes, as `wininit.ini` entries are.
  std::string win = "Z:" + machine.scratch();
  for (char &c : win)
    if (c == '/')
      c = '\\';
  // Under `[rename]` the key is the target and the value is the source. The bare file name lands
  // in the machine's Windows folder, where the next line appends to it.
  ASSERT_TRUE(WritePrivateProfileStringA("rename", (win + "\\old.drv").c_str(),
                                         (win + "\\new.drv").c_str(), "wininit.ini"));
  std::ofstream(machine.file("drive_c/WINDOWS/wininit.ini"), std::ios::app)
      << "NUL=" << win << "\\gone.tmp\r\n";
  EXPECT_EQ(ql::PerformPendingFileRenames(), 2);
  EXPECT_EQ(HostText(Path("old.drv")), "new");
  EXPECT_FALSE(HostExists(Path("gone.tmp")));
  // After the renames the file is kept only as "wininit.bak", so a second run finds no entries.
  EXPECT_FALSE(HostExists(machine.file("drive_c/WINDOWS/wininit.ini")));
  EXPECT_TRUE(HostExists(machine.file("drive_c/WINDOWS/wininit.bak")));
}

TEST_F(FileOperationsTest, ProfileStringsKeepUntouchedLines) {
  std::string ini = Path("app.ini");
  MakeHostFile(ini, "; settings\r\n[Main]\r\nName = \"Quenlith\" \r\n\r\n[Other]\r\nx=1\r\n");
  char buffer[64];
  // Section and key match without regard to case. The value loses its surrounding spaces and
  // quotes, leaving the 8 characters of Quenlith.
  EXPECT_EQ(GetPrivateProfileStringA("MAIN", "name", "", buffer, sizeof buffer, ini.c_str()), 8u);
  EXPECT_STREQ(buffer, "Quenlith");
  // With a buffer of 3, the default "dflt" is cut to "df" plus its terminator, and 2 is returned.
  EXPECT_EQ(GetPrivateProfileStringA("Main", "none", "dflt", buffer, 3, ini.c_str()), 2u);
  EXPECT_STREQ(buffer, "df");
  EXPECT_EQ(GetPrivateProfileIntA("other", "X", 5, ini.c_str()), 1u);
  ASSERT_TRUE(WritePrivateProfileStringA("main", "Added", "yes", ini.c_str()));
  // A null value removes the key.
  ASSERT_TRUE(WritePrivateProfileStringA("Other", "x", nullptr, ini.c_str()));
  // The new key goes after the section's last key and before its blank line. All other lines are
  // kept byte for byte.
  EXPECT_EQ(HostText(ini),
            "; settings\r\n[Main]\r\nName = \"Quenlith\" \r\nAdded=yes\r\n\r\n[Other]\r\n");
  // A null section lists the section names, each NUL-terminated: 5 bytes for Main plus 6 for Other
  // make 11.
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, ini.c_str());
  EXPECT_EQ(std::string(buffer, n), std::string("Main\0Other\0", 11));
}

} // namespace
