#include "platform/base/UserFolder.h"

#include "platform/base/Machine.h"

#include <sys/stat.h>
#include <unistd.h>

namespace ql {

namespace {

// Made open to every user with the sticky bit; its owner also mends one
// made private by an older version.
void MakeSharedFolder(const std::string &base) {
  mkdir(base.c_str(), 0777);
  struct stat st {};
  if (lstat(base.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & 07777) != 01777)
    chmod(base.c_str(), 01777);
}

} // namespace

std::string UserFolder(const std::string &name, bool create) {
  const std::string base = MachineFile(name);
  const std::string folder = base + "/" + std::to_string(geteuid());
  if (create) {
    MakeSharedFolder(base);
    mkdir(folder.c_str(), 0700);
  }
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0)
    return {};
  return folder;
}

} // namespace ql
