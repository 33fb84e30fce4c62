/*
 * Tells links from plain files with lstat, which describes the name itself and not what a symbolic
 * link reaches.
 */
#include "engine/jobstore/LinkedFile.h"
#include "platform/fs/HostPath.h"
#include <sys/stat.h>

bool IsLinkedFile(const std::string &fileName) {
  struct stat info {};
  if (::lstat(ql::ToHostPath(fileName).c_str(), &info) != 0)
    return false;
  // An st_nlink above 1 means the same file has another name; a name that lstat cannot read counts
  // as no link.
  return S_ISLNK(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink > 1);
}
