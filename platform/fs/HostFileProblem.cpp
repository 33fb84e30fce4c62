/*
 * Checks in order for an empty path, a failed stat, a directory and then read access, and returns
 * the host's strerror text for the first that fails, or empty.
 */
#include "platform/fs/HostFileProblem.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {

std::string HostFileProblem(const std::string &hostPath) {
  struct stat st {};
  if (hostPath.empty())
    return std::strerror(ENOENT);
  if (::stat(hostPath.c_str(), &st) != 0)
    return std::strerror(errno);
  if (S_ISDIR(st.st_mode))
    return std::strerror(EISDIR);
  if (::access(hostPath.c_str(), R_OK) != 0)
    return std::strerror(errno);
  return {};
}

} // namespace ql
