/*
 * Runs a shell command with its input, output and error passed through files in a fresh temporary
 * folder, which is removed afterwards.
 */
#include "tests/support/RunTool.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace

std::string ShellQuoted(const std::string &text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ToolRun RunTool(const std::string &commandLine, const std::string &input) {
  std::string folder = (std::filesystem::temp_directory_path() / "qltool-XXXXXX").string();
  ToolRun run;
  if (!mkdtemp(folder.data()))
    return run;
  const std::string in = folder + "/in", out = folder + "/out", err = folder + "/err";
  std::ofstream(in, std::ios::binary) << input;
  // The parentheses make the redirections cover the whole line, even one joined with && or ;.
  const std::string command = "(" + commandLine + ") <" + ShellQuoted(in) + " >" +
                              ShellQuoted(out) + " 2>" + ShellQuoted(err);
  const int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(out);
  run.err = Slurp(err);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return run;
}
