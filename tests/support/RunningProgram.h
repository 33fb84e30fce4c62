#pragma once
// A program a test starts and watches: its exit code once it has ended;
// still running at the end of the test, it is stopped.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char **environ;

class RunningProgram {
public:
  // Starts the program without arguments, its standard error into the file
  // (when one is named).
  explicit RunningProgram(const std::string &program, const std::string &errors = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errors.empty())
      posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    const char *argv[] = {program.c_str(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char **>(argv),
                    environ) != 0)
      pid_ = 0;
    started_ = pid_ > 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~RunningProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  RunningProgram(const RunningProgram &) = delete;
  RunningProgram &operator=(const RunningProgram &) = delete;

  bool Started() const { return started_; }
  // The exit code (128 + the signal for a killed program), or -1 while it
  // still runs after the timeout.
  int ExitCode(int timeoutMs = 5000) {
    if (pid_ <= 0)
      return code_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return -1;
  }

private:
  pid_t pid_ = 0;
  bool started_ = false;
  int code_ = -1;
};
