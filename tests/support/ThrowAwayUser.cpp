/*
 * Checks whether tests can run as another real user, makes and removes that user, and runs scripts
 * as it; every command goes through RunTool and the shell.
 */
#include "tests/support/ThrowAwayUser.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string ThrowAwayUserProblem(std::initializer_list<const char *> alsoNeeded) {
  if (::geteuid() != 0)
    return "needs root to make a throw-away Unix user";
  // The three account tools are checked before the caller's; the first that command -v cannot find
  // is named.
  for (const std::initializer_list<const char *> &list :
       {std::initializer_list<const char *>{"useradd", "userdel", "runuser"}, alsoNeeded})
    for (const char *program : list)
      if (RunTool(std::string("command -v ") + program).status != 0)
        return std::string(program) + " is not on PATH";
  return {};
}

ThrowAwayUser::ThrowAwayUser(const std::string &prefix)
    : name_(prefix + std::to_string(::getpid() % 100000)) {
  // made_ stays false when useradd fails, so the destructor removes only an account this object
  // made; -M and -N skip the home folder and the user's own group.
  made_ = RunTool("useradd -M -N -s /bin/sh " + name_).status == 0;
}

ThrowAwayUser::~ThrowAwayUser() {
  if (made_)
    RunTool("userdel -f " + name_);
}

bool ThrowAwayUser::Own(const std::string &folder) const {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return !ec && RunTool("chown " + name_ + " " + ShellQuoted(folder)).status == 0;
}

ToolRun ThrowAwayUser::Run(const std::string &folder, const std::string &machine,
                           const std::string &script) const {
  return RunTool("cd " + ShellQuoted(folder) + " && runuser -u " + name_ +
                 " -- env HOME=" + ShellQuoted(folder) + " QL_MACHINE=" + ShellQuoted(machine) +
                 LeakOptions(folder) + " sh -ec " + ShellQuoted(script));
}

std::string ThrowAwayUser::LeakOptions(const std::string &folder) const {
  const char *options = std::getenv("LSAN_OPTIONS");
  const std::string text = options ? options : "";
  const std::string key = "suppressions=";
  const auto at = text.find(key);
  if (at == std::string::npos)
    return {};
  const auto from = at + key.size();
  const auto end = text.find(':', from);
  const std::string copy = folder + "/lsan.supp";
  std::error_code ignored;
  // The suppressions path runs from after the key to the next colon or the end; the copy is made
  // readable by every user.
  fs::copy_file(text.substr(from, end == std::string::npos ? end : end - from), copy,
                fs::copy_options::overwrite_existing, ignored);
  ::chmod(copy.c_str(), 0644);
  const std::string rest = end == std::string::npos ? std::string() : text.substr(end);
  return " LSAN_OPTIONS=" + ShellQuoted(text.substr(0, from) + copy + rest);
}
