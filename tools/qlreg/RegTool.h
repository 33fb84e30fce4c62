#pragma once
// The command-line registry editor, with the syntax of the system's own
// reg tool, working on the registry of the machine folder ($QL_MACHINE).
#include <iosfwd>
#include <string>
#include <vector>

namespace ql {

// Runs one command (arguments without the program name); returns the exit
// code. Messages go to out and err; questions are answered from in.
int RunRegTool(const std::vector<std::string> &args, std::istream &in, std::ostream &out,
               std::ostream &err);

} // namespace ql
