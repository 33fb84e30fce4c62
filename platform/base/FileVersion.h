#pragma once
// What tells one version of a file (or folder) from another, for what the
// platform keeps from a file while it stays as it was: a file that is
// rewritten or replaced changes its inode, size or times.
#include <optional>
#include <string>
#include <sys/types.h>
#include <time.h>

namespace ql {

struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};

  bool operator==(const FileVersion &other) const;
  // True when the times are old enough that a change in the same tick of the
  // file system's clock, which would keep them, cannot still follow: what was
  // read of the file may be kept while its version stays.
  bool Settled() const;
};

// The version of the file at a host path (links followed); none when it
// cannot be found.
std::optional<FileVersion> VersionOfFile(const std::string &path);

} // namespace ql
