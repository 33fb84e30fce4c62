/*
 * Opens a folder as it is, or else a file made when missing, flocks it in the constructor and
 * drops the lock when the destructor closes it.
 */
#include "platform/base/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ql {

namespace {

int OpenLockTarget(const std::string &path, mode_t mode) {
  const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0)
    return folder;
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
}

} // namespace

FileLock::FileLock(const std::string &path, int operation, mode_t mode)
    : fd_(OpenLockTarget(path, mode)) {
  if (fd_ < 0)
    return;
  // Only an interrupted flock is retried.
  while (::flock(fd_, operation) != 0 && errno == EINTR) {
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0)
    ::close(fd_);
}

} // namespace ql
