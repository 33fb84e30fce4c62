/*
 * Removes staging folders left behind by qlconvert runs that are no longer alive. Each
 * ".qlconvert-" folder directly inside the parent is locked first with a non-blocking exclusive
 * flock, and a folder that a live run holds is skipped. Only while it holds the lock does the code
 * compare the newest write time inside the folder with DeadFileMinutes ago and remove the folder
 * when it is older.
 */
#include "samples/qlconvert/DeadStagingFolders.h"

#include "engine/jobstore/DeadFiles.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr char StagingPrefix[] = ".qlconvert-";

// The latest write time of the folder and of everything inside it, links
// not followed.
fs::file_time_type LastWritten(const fs::path &folder) {
  std::error_code ec;
  // With an error_code, a time that cannot be read comes back as the oldest possible value.
  fs::file_time_type latest = fs::last_write_time(folder, ec);
  for (fs::recursive_directory_iterator
           it(folder, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (it->is_symlink(ignored))
      continue;
    latest = std::max(latest, fs::last_write_time(it->path(), ignored));
  }
  return latest;
}

// The folder's descriptor, locked, when no run holds it; -1 otherwise.
int LockIfFree(const fs::path &folder) {
  // O_NOFOLLOW refuses a link standing in place of the folder.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
    return fd;
  if (fd >= 0)
    ::close(fd);
  return -1;
}

} // namespace

void RemoveDeadStagingFolders(const std::string &hostParent) {
  // With 10 minutes, a folder last written 11 minutes ago is removed.
  const auto before = fs::file_time_type::clock::now() - std::chrono::minutes(DeadFileMinutes);
  std::error_code ec;
  for (fs::directory_iterator it(hostParent, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (it->path().filename().string().rfind(StagingPrefix, 0) != 0 || it->is_symlink(ignored) ||
        !it->is_directory(ignored))
      continue;
    const int lock = LockIfFree(it->path());
    if (lock < 0)
      continue;
    if (LastWritten(it->path()) < before)
      fs::remove_all(it->path(), ignored);
    ::close(lock);
  }
}
