#pragma once
// A program started by the shell for a caller that follows it: the process
// stays this process's child, so its end and exit status can be asked for,
// and what it writes on standard error is kept for the caller to report.
// The object is what a process HANDLE of ShellExecuteExA stands for.
#include "platform/base/KernelObject.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace ql {

class ChildProcess final : public KernelObject {
public:
  // Starts the program as StartDetachedProcess does; 0 and the process in
  // `started`, else a Win32 error and nothing started.
  static DWORD Start(const std::vector<std::string> &arguments, const std::string &folder,
                     std::unique_ptr<ChildProcess> &started);
  // A process still running when its object goes is reaped when it ends.
  ~ChildProcess() override;
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  // Whether the program has ended (never blocks).
  bool Ended();
  // Its exit status once ended: the code it exited with, or 128 + the
  // number of the signal that ended it.
  DWORD ExitCode() const { return exitCode_; }
  // What it wrote on standard error (its last 2000 bytes), without the
  // closing line break.
  std::string ErrorText() const;
  pid_t Id() const { return pid_; }

private:
  ChildProcess(pid_t pid, int errors) : pid_(pid), errors_(errors) {}
  pid_t pid_;
  int errors_;
  bool ended_ = false;
  DWORD exitCode_ = 0;
};

} // namespace ql
