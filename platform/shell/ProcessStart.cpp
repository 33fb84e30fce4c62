/*
 * Finds the host program for a name and starts it without the caller waiting on it. FindProgram
 * uses a path directly or searches beside the running program and then PATH, also trying a name
 * without its ".exe". StartDetachedProcess builds argv before forking and forks twice, so the
 * program is not the caller's child. A close-on-exec pipe reports whether chdir and execv worked:
 * RunInChild writes the errno on failure, and StartReport reads it or sees the pipe close on a
 * successful exec.
 */
#include "platform/base/WinError.h"
#include "platform/fs/HostPath.h"
#include "platform/shell/ProcessExec.h"
#include "platform/shell/ShellApi.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ql {
namespace {

// Only a regular file the current user may execute counts; a folder or an unreadable path does
// not.
bool IsProgram(const std::string &host) {
  struct stat st {};
  return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(host.c_str(), X_OK) == 0;
}

std::string OwnFolder() {
  char self[PATH_MAX];
  // readlink writes no terminating NUL, so the length n builds the string; the folder is the link
  // target up to its last slash.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return {};
  std::string path(self, size_t(n));
  return path.substr(0, path.find_last_of('/'));
}

// A bare name: beside the running program first, then along PATH; a
// Windows ".exe" ending may be left off on the host.
std::string SearchProgram(const std::string &name) {
  std::vector<std::string> folders{OwnFolder()};
  const char *path = std::getenv("PATH");
  // A PATH of "a::b" gives "a", "" and "b"; the empty folder is skipped in the search below.
  for (std::string rest = path ? path : ""; !rest.empty();) {
    const size_t colon = rest.find(':');
    folders.push_back(rest.substr(0, colon));
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  std::vector<std::string> names{name};
  if (name.size() > 4 && SameFileName(name.substr(name.size() - 4), ".exe"))
    names.push_back(name.substr(0, name.size() - 4));
  // Folders are the outer loop: "tool.exe" is tried as "tool.exe" and then as "tool" in the own
  // folder before any PATH folder is looked at.
  for (const auto &folder : folders)
    for (const auto &n : names)
      if (!folder.empty() && IsProgram(folder + "/" + n))
        return folder + "/" + n;
  return {};
}

} // namespace

std::string FindProgram(const std::string &name) {
  if (name.empty())
    return {};
  // A name without a backslash, slash or colon is bare and is searched for. Anything else is a
  // path, used as is when it starts with '/' and otherwise converted from Windows form.
  if (name.find_first_of("\\/:") == std::string::npos)
    return SearchProgram(name);
  std::string host = name[0] == '/' ? name : ToHostPath(name);
  if (IsProgram(host))
    return host;
  if (host.size() > 4 && SameFileName(host.substr(host.size() - 4), ".exe") &&
      IsProgram(host.substr(0, host.size() - 4)))
    return host.substr(0, host.size() - 4);
  return {};
}

DWORD ProgramToStart(const std::vector<std::string> &arguments, std::string &program) {
  if (arguments.empty())
    return ERROR_INVALID_PARAMETER;
  program = FindProgram(arguments[0]);
  return program.empty() ? DWORD(ERROR_FILE_NOT_FOUND) : 0;
}

std::vector<char *> ArgumentVector(const std::vector<std::string> &arguments) {
  std::vector<char *> argv;
  for (const auto &a : arguments)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

void RunInChild(const std::string &program, char *const *argv, const std::string &folder,
                int failure, int report) {
  if (!failure && !folder.empty() && ::chdir(folder.c_str()) != 0)
    failure = errno;
  if (!failure) {
    ::execv(program.c_str(), argv);
    // execv returns only on failure, so errno here is its error.
    failure = errno;
  }
  // The errno travels through the pipe as raw int bytes; _exit skips atexit handlers and the stdio
  // flushing inherited from the parent.
  [[maybe_unused]] ssize_t n = ::write(report, &failure, sizeof failure);
  ::_exit(127);
}

DWORD StartReport(int report) {
  // The pipe closes without a word when exec succeeded.
  int failure = 0;
  ssize_t got;
  // Blocks until the child writes its errno or the last write end closes. O_CLOEXEC closes the
  // grandchild's copy at exec, so a successful start reads 0 bytes.
  while ((got = ::read(report, &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  ::close(report);
  // Only a full int counts as a failure; end of file gives 0.
  return got == ssize_t(sizeof failure) ? ErrorFromErrno(failure) : 0;
}

DWORD StartDetachedProcess(const std::vector<std::string> &arguments, const std::string &folder) {
  std::string program;
  if (const DWORD error = ProgramToStart(arguments, program))
    return error;
  // Everything the children use is made before fork: after it only
  // async-signal-safe calls are allowed.
  const std::vector<char *> argv = ArgumentVector(arguments);
  int report[2];
  // With O_CLOEXEC a successful execv closes the write end, which is how success is signalled.
  if (::pipe2(report, O_CLOEXEC) != 0)
    return ErrorFromErrno(errno);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return ErrorFromErrno(errno);
  }
  if (child == 0) {
    // The grandchild runs the program and is nobody's child to wait for.
    ::setsid();
    // The intermediate child exits at once, so the grandchild's parent is gone. If this fork
    // fails, the intermediate child reports that errno itself through RunInChild.
    const pid_t grandchild = ::fork();
    if (grandchild > 0)
      ::_exit(0);
    RunInChild(program, argv.data(), folder, grandchild < 0 ? errno : 0, report[1]);
  }
  ::close(report[1]);
  int status = 0;
  // Reaps the intermediate child, which exits straight after its fork, so no zombie remains; its
  // status is not used.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return StartReport(report[0]);
}

} // namespace ql
