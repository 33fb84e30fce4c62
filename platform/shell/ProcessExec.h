#pragma once
// The halves of starting a program that every way of starting one shares:
// in the child after fork, entering the folder and running the program; in
// the parent, hearing through a close-on-exec pipe whether that worked.
#include "platform/base/WinTypes.h"

#include <string>
#include <vector>

namespace ql {

// The host path of the program that argument 0 names (as FindProgram
// finds it): 0, else the Win32 error of starting nothing or no program.
DWORD ProgramToStart(const std::vector<std::string> &arguments, std::string &program);
// The arguments as execv takes them (pointing into the strings).
std::vector<char *> ArgumentVector(const std::vector<std::string> &arguments);
// In a child after fork, so async-signal-safe only: unless failure (an
// errno) is set already, enters folder (empty: stays) and runs the program;
// whatever failed is written to report, and the child exits 127.
[[noreturn]] void RunInChild(const std::string &program, char *const *argv,
                             const std::string &folder, int failure, int report);
// In the parent, once its copy of the pipe's writing end is closed: 0 when
// the program runs, else the child's failure as a Win32 error. Closes report.
DWORD StartReport(int report);

} // namespace ql
