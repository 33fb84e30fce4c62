#include "platform/shell/ChildProcess.h"

#include "platform/base/WinError.h"
#include "platform/fs/HostPath.h"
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

constexpr off_t KeptErrorBytes = 2000;

DWORD StatusCode(int status) {
  if (WIFEXITED(status))
    return DWORD(WEXITSTATUS(status));
  return WIFSIGNALED(status) ? DWORD(128 + WTERMSIG(status)) : 1;
}

} // namespace

DWORD ChildProcess::Start(const std::vector<std::string> &arguments, const std::string &folder,
                          std::unique_ptr<ChildProcess> &started) {
  if (arguments.empty())
    return ERROR_INVALID_PARAMETER;
  const std::string program = FindProgram(arguments[0]);
  if (program.empty())
    return ERROR_FILE_NOT_FOUND;
  std::vector<char *> argv;
  for (const auto &a : arguments)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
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
    // Only async-signal-safe calls from here on.
    ::setsid();
    int failure = ::dup2(errors, 2) < 0 ? errno : 0;
    if (!failure && !folder.empty() && ::chdir(folder.c_str()) != 0)
      failure = errno;
    if (!failure) {
      ::execv(program.c_str(), argv.data());
      failure = errno;
    }
    [[maybe_unused]] ssize_t n = ::write(report[1], &failure, sizeof failure);
    ::_exit(127);
  }
  ::close(report[1]);
  // The pipe closes without a word when exec succeeded.
  int failure = 0;
  ssize_t got;
  while ((got = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got != ssize_t(sizeof failure)) {
    started.reset(new ChildProcess(child, errors));
    return 0;
  }
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  ::close(errors);
  return ErrorFromErrno(failure);
}

ChildProcess::~ChildProcess() {
  ::close(errors_);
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
  exitCode_ = got == pid_ ? StatusCode(status) : 1;
  return true;
}

std::string ChildProcess::ErrorText() const {
  const off_t size = ::lseek(errors_, 0, SEEK_END);
  if (size <= 0)
    return {};
  const off_t from = std::max<off_t>(0, size - KeptErrorBytes);
  std::string text(size_t(size - from), '\0');
  const ssize_t got = ::pread(errors_, text.data(), text.size(), from);
  text.resize(got > 0 ? size_t(got) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

} // namespace ql
