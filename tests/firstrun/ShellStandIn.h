#pragma once
// A stand-in xdg-open, first on PATH, that writes each target it is given
// as one line of a log, so that a test sees what reached the shell.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

class ShellStandIn {
public:
  explicit ShellStandIn(const std::string &folder)
      : bin_(folder + "/bin"), log_(folder + "/opened") {
    std::filesystem::create_directories(bin_);
    const std::string script = bin_ + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log_ << "'\n";
    chmod(script.c_str(), 0755);
    const char *path = std::getenv("PATH");
    searchPath_ = bin_ + ":" + (path ? path : "/usr/bin:/bin");
    setenv("PATH", searchPath_.c_str(), 1);
  }

  const std::string &SearchPath() const { return searchPath_; }

  // The targets opened so far, once there are at least count of them (or
  // after the timeout).
  std::vector<std::string> Opened(size_t count, int timeoutMs = 5000) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> lines;
    for (;;) {
      lines.clear();
      std::ifstream in(log_);
      for (std::string line; std::getline(in, line);)
        lines.push_back(line);
      if (lines.size() >= count || std::chrono::steady_clock::now() > end)
        return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

private:
  std::string bin_, log_, searchPath_;
};
