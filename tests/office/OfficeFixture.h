#pragma once
// A machine for the LibreOffice side of the applications, and the processes
// of a test's stand-in programs, named by the pid files they write.
#include "tests/support/ProcessFile.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

struct OfficeFixture : ::testing::Test {
  TempMachine machine;

  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import uno' 2>/dev/null") != 0)
      GTEST_SKIP() << "LibreOffice's Python bridge is not installed";
  }

  // A shell script in the scratch folder; its host path.
  std::string Script(const std::string &name, const std::string &body) {
    const std::string path = machine.scratch() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
    return path;
  }
  // The pids written one a line to a file of the scratch folder.
  std::vector<pid_t> Pids(const std::string &name) {
    std::vector<pid_t> pids;
    std::ifstream in(machine.scratch() + "/" + name);
    for (long pid; in >> pid;)
      pids.push_back(pid_t(pid));
    return pids;
  }
  // The running processes whose command line names the machine folder
  // (LibreOffice's profile and the bridge's helper live in it).
  std::vector<pid_t> MachineProcesses() const {
    std::vector<pid_t> pids;
    DIR *proc = opendir("/proc");
    for (dirent *e; proc && (e = readdir(proc));) {
      const pid_t pid = pid_t(std::atol(e->d_name));
      if (pid <= 0)
        continue;
      const std::string line = ProcessFile(e->d_name, "cmdline");
      if (line.find(machine.path() + "/") != std::string::npos && Running(pid))
        pids.push_back(pid);
    }
    if (proc)
      closedir(proc);
    return pids;
  }
  // A process that runs: neither gone nor a zombie waiting for its parent.
  static bool Running(pid_t pid) {
    if (kill(pid, 0) != 0)
      return false;
    const std::string text = ProcessFile(std::to_string(pid), "stat");
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
  }
};
