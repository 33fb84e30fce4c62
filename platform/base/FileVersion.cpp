#include "platform/base/FileVersion.h"

#include <algorithm>
#include <sys/stat.h>

namespace ql {
namespace {

bool SameTime(const timespec &a, const timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

long long Nanoseconds(const timespec &t) {
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// File times come from a coarse clock: a few milliseconds, one second on
// some file systems; two seconds leave room for both.
constexpr long long kClockTick = 2000000000LL;

} // namespace

bool FileVersion::operator==(const FileVersion &other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

bool FileVersion::Settled() const {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long latest = std::max(Nanoseconds(modified), Nanoseconds(changed));
  return Nanoseconds(now) - latest > kClockTick;
}

std::optional<FileVersion> VersionOfFile(const std::string &path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return std::nullopt;
  return FileVersion{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

} // namespace ql
