#include "platform/base/WinSync.h"

#include <sys/syscall.h>
#include <unistd.h>

// The kernel's thread id: unique among live threads, never 0.
DWORD GetCurrentThreadId() {
  return DWORD(syscall(SYS_gettid));
}
