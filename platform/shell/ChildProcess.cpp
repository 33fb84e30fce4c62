/*
 * Starts a program as a child in its own session and follows it to its end. The child's standard
 * error goes to an anonymous memory file that stays open here for ErrorText. A close-on-exec pipe
 * carries a report from the child that StartReport reads before Start returns. Ended polls waitpid
 * without blocking and records the exit status that ExitCode gives, and a child still running when
 * its object is destroyed is reaped by a detached thread.
 */
#include "platform/shell/ChildProcess.h"

#include "platform/base/WinError.h"
#include "platform/fs/HostPath.h"
#include "platform/shell/ProcessExec.h"
#include "platform/shell/ShellApi.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ql {
namespace {

// ErrorText returns only this many trailing bytes; earlier output stays in the file but is
// skipped.
constexpr off_t KeptErrorBytes = 2000;

DWORD StatusCode(int status) {
  if (WIFEXITED(status))
    return DWORD(WEXITSTATUS(status));
  // A signal death follows the shell convention, so a child killed by signal 9 gives 137; any
  // other status gives 1.
  return WIFSIGNALED(status) ? DWORD(128 + WTERMSIG(status)) : 1;
}

} // namespace

DWORD ChildProcess::Start(const std::vector<std::string> &arguments, const std::string &folder,
                          std::unique_ptr<ChildProcess> &started) {
  std::string program;
  if (const DWORD error = ProgramToStart(arguments, program))
    return error;
  const std::vector<char *> argv = ArgumentVector(arguments);
  // Close-on-exec keeps this descriptor out of the started program; only the copy dup2 makes as fd
  // 2 in the child, which is not close-on-exec, survives the exec.
  const int errors = ::memfd_create("stderr", MFD_CLOEXEC);
  if (errors < 0)
    return ErrorFromErrno(errno);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int failure = errno;
    ::close(errors);
    return ErrorFromErrno(failure);
  }
  const pid_t child = ::fork();
  if (child < 0) {
    const int failure = errno;
    ::close(report[0]);
    ::close(report[1]);
    ::close(errors);
    return ErrorFromErrno(failure);
  }
  if (child == 0) {
    // Its own session, as a detached program; standard error to the memory
    // file. Only async-signal-safe calls from here on.
    ::setsid();
    // A failed dup2 is handed to RunInChild as its errno value, with 0 meaning it worked.
    RunInChild(program, argv.data(), folder, ::dup2(errors, 2) < 0 ? errno : 0, report[1]);
  }
  ::close(report[1]);
  // On a nonzero report the child is reaped here, blocking, so it cannot stay a zombie, and the
  // memory file is closed with nothing put in started.
  if (const DWORD error = StartReport(report[0])) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(errors);
    return error;
  }
  started.reset(new ChildProcess(child, errors));
  return 0;
}

ChildProcess::~ChildProcess() {
  ::close(errors_);
  // Reaping on a detached thread keeps the destructor from blocking while still collecting the
  // child's status once it ends.
  if (!Ended())
    std::thread([pid = pid_] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
}

bool ChildProcess::Ended() {
  if (ended_)
    return true;
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got == 0)
    return false;
  ended_ = true;
  // A waitpid error other than EINTR is taken as ended, with exit code 1.
  exitCode_ = got == pid_ ? StatusCode(status) : 1;
  return true;
}

std::string ChildProcess::ErrorText() const {
  const off_t size = ::lseek(errors_, 0, SEEK_END);
  if (size <= 0)
    return {};
  // For example, 5000 bytes written gives from = 3000, so pread reads the last 2000 without moving
  // the file offset.
  const off_t from = std::max<off_t>(0, size - KeptErrorBytes);
  std::string text(size_t(size - from), '\0');
  const ssize_t got = ::pread(errors_, text.data(), text.size(), from);
  text.resize(got > 0 ? size_t(got) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

} // namespace ql
