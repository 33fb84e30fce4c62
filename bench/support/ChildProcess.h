#pragma once
// Benchmarks that run the system's programs (and their peers) as child
// processes, so that each one's peak memory and CPU time are its own.
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace bench {

// What a child process used: its peak memory and its CPU time.
struct ChildUsage {
  long peakKb = 0;
  double cpuSeconds = 0;
};

inline double Seconds(const timeval &t) {
  return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Runs a program with QL_MACHINE set; its exit status and what it used.
inline int Spawn(const std::vector<std::string> &args, const std::filesystem::path &machine,
                 ChildUsage *used = nullptr) {
  std::vector<std::string> env = {"QL_MACHINE=" + machine.string(), "QL_FONT_CACHE_QUIET=1"};
  for (char **e = environ; *e; ++e)
    if (std::string(*e).rfind("QL_MACHINE=", 0) != 0)
      env.emplace_back(*e);
  std::vector<char *> argv, envp;
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string &e : env)
    envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid)
    return -1;
  if (used) {
    used->peakKb = usage.ru_maxrss;
    used->cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace bench
