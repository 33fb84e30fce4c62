#pragma once
// An advisory lock (flock) on a lock file, held while the object lives:
// how the machine folder's stores and queues keep their readers and writers
// apart between processes. A folder is locked itself, with no file made.
#include <string>
#include <sys/types.h>

namespace ql {

class FileLock {
public:
  // operation is LOCK_SH or LOCK_EX; the file is made with mode when it is
  // missing and path names no folder.
  FileLock(const std::string &path, int operation, mode_t mode = 0666);
  ~FileLock();
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;
  // False when the lock file could not be opened (and nothing is locked).
  bool ok() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

} // namespace ql
