/*
 * Tests FileLock, which holds an flock lock on a path while the object lives. An exclusive lock
 * keeps others out, and shared locks coexist with each other but still block an exclusive one. A
 * path ending in a slash locks the folder itself.
 */
#include "platform/base/FileLock.h"
#include "tests/support/TempMachine.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether another open of path could take an exclusive lock now.
bool FreeToLock(const std::string &path) {
  // A fresh open is needed because flock locks belong to the open file description, so a second
  // description is refused while another holds the lock. A file that cannot be opened counts as
  // not free.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

} // namespace

TEST(FileLock, HoldsTheLockWhileItLivesAndSharesWithReaders) {
  TempMachine machine;
  const std::string path = machine.scratch() + "/store.lock";
  {
    const ql::FileLock writer(path, LOCK_EX);
    ASSERT_TRUE(writer.ok());
    EXPECT_FALSE(FreeToLock(path)) << "held exclusively";
  }
  EXPECT_TRUE(FreeToLock(path)) << "released with the object";
  {
    const ql::FileLock a(path, LOCK_SH), b(path, LOCK_SH);
    EXPECT_TRUE(a.ok() && b.ok()) << "readers share";
    EXPECT_FALSE(FreeToLock(path));
  }
  // The parent folder does not exist, so the lock reports failure through ok().
  EXPECT_FALSE(ql::FileLock(machine.scratch() + "/missing/x.lock", LOCK_EX).ok());
}

TEST(FileLock, AFolderIsLockedItselfWithNoFileMade) {
  TempMachine machine;
  const std::string folder = machine.scratch() + "/spool";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  {
    const ql::FileLock lock(folder + "/", LOCK_EX);
    ASSERT_TRUE(lock.ok());
    const int other = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "held";
    ::close(other);
  }
  // Locking through the trailing-slash path must leave no lock file inside the folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}
