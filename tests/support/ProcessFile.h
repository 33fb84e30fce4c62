#pragma once
// A file of a process's /proc folder, read whole. A process may end while
// it is read: the read then fails (ESRCH) and what was read up to then is
// all there is, never an exception.
#include <fcntl.h>
#include <string>
#include <unistd.h>

inline std::string ProcessFile(const std::string &pid, const char *name) {
  std::string text;
  const int fd = ::open(("/proc/" + pid + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, size_t(n));
  ::close(fd);
  return text;
}
