#pragma once
// Runs a piece of a test in a child process whose address space may grow
// by only so much beyond what it has at the start: work that needs far
// more memory than its result fails there (an allocation fails, or the
// child is ended) instead of slowing the machine down.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

// Address-space limits do not hold under the sanitizers, which reserve
// their shadow memory up front.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QL_MEMORY_LIMITS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define QL_MEMORY_LIMITS 0
#endif
#endif
#ifndef QL_MEMORY_LIMITS
#define QL_MEMORY_LIMITS 1
#endif

// The process's address space now, in bytes (0 when unknown).
inline size_t AddressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0)
      return size_t(std::stoull(line.substr(7))) * 1024;
  return 0;
}

// True when work returned true in a child whose address space could grow
// by extraMegabytes; false when it returned false, failed or was ended.
inline bool RunsWithin(size_t extraMegabytes, const std::function<bool()> &work) {
  const pid_t pid = fork();
  if (pid < 0)
    return false;
  if (pid == 0) {
    const rlim_t limit = AddressSpaceBytes() + extraMegabytes * 1024 * 1024;
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
    bool ok = false;
    try {
      ok = work();
    } catch (...) {
      ok = false;
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid)
    return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
