/*
 * Exercises IsFileLocked on a scratch file in a temporary machine. The file is tested while free,
 * missing, open in this process, open in a forked child, and read-only. Each test gets a fresh
 * fixture, which writes "data" to the host path first. The code under test always sees the Windows
 * form of that path. In the read-only case, a true flag reports the file free and a false flag
 * reports it locked, so true asks only about reading.
 */
#include "common/UGlobal.h"
#include "platform/fs/HostPath.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/TempMachine.h"
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Members are initialised in declaration order: host needs machine's scratch folder, and path
// needs host.
struct FileLockTest : ::testing::Test {
  TempMachine machine;
  std::string host = machine.scratch() + "/job.dat";
  std::string path = ql::ToWindowsPath(host);

  void SetUp() override { std::ofstream(host) << "data"; }
};

} // namespace

TEST_F(FileLockTest, FreeFileIsNotLockedForEitherFlag) {
  EXPECT_FALSE(IsFileLocked(path, true));
  EXPECT_FALSE(IsFileLocked(path, false));
  // The test handle is closed again: the file can be opened exclusively.
  HANDLE h = FileOpen(path, fmOpenReadWrite | fmShareExclusive);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FileClose(h);
}

// A missing file, a folder and an empty path all report locked, so a caller cannot tell absence
// from a lock.
TEST_F(FileLockTest, MissingFileAndFolderCountAsLocked) {
  EXPECT_TRUE(IsFileLocked(path + ".none", true));
  EXPECT_TRUE(IsFileLocked(path + ".none", false));
  EXPECT_TRUE(IsFileLocked(ql::ToWindowsPath(machine.scratch()), true));
  EXPECT_TRUE(IsFileLocked("", true));
}

// Even a handle that denies no sharing makes the file count as locked, and closing it frees the
// file again.
TEST_F(FileLockTest, HandleOfThisProcessLocksTheFile) {
  HANDLE h = FileOpen(path, fmOpenRead | fmShareDenyNone);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(IsFileLocked(path, true));
  EXPECT_TRUE(IsFileLocked(path, false));
  FileClose(h);
  EXPECT_FALSE(IsFileLocked(path, true));
}

// The two pipes order the steps: the child opens the file and sends 'y' on ready, and the parent
// checks while the handle is held. The parent then writes on done so the child exits, and after
// waitpid the handle is gone.
TEST_F(FileLockTest, HandleOfAnotherProcessLocksTheFile) {
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child ends with _exit so the forked copy runs no test-framework or fixture teardown.
  if (child == 0) {
    HANDLE h = FileOpen(path, fmOpenRead | fmShareDenyNone);
    char c = h == INVALID_HANDLE_VALUE ? 'n' : 'y';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_TRUE(IsFileLocked(path, true));
  EXPECT_TRUE(IsFileLocked(path, false));
  (void)!write(done[1], &c, 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_FALSE(IsFileLocked(path, true));
  for (int fd : {ready[0], ready[1], done[0], done[1]})
    close(fd);
}

TEST_F(FileLockTest, ReadOnlyFileIsFreeOnlyForReading) {
  // Mode 0444 removes write permission, which only the false flag needs.
  ASSERT_EQ(chmod(host.c_str(), 0444), 0);
  EXPECT_FALSE(IsFileLocked(path, true));
  EXPECT_TRUE(IsFileLocked(path, false));
}
