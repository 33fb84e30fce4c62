/*
 * Entry point for qlreg. It answers --version itself and checks the machine folder. It then runs
 * the command and prefixes each line of the command's error output with "qlreg: ".
 */
#include "tools/qlreg/RegTool.h"

#include "platform/base/Machine.h"

#include <iostream>
#include <sstream>

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "qlreg " << QL_VERSION << "\n";
    return 0;
  }
  const bool help = !args.empty() &&
                    (args[0] == "/?" || args[0] == "-?" || args[0] == "-h" || args[0] == "--help");
  // The help switches skip the machine-folder check, so usage can still be shown when the folder
  // is unusable.
  if (std::string problem = ql::MachineFolderProblem(true); !help && !problem.empty()) {
    std::cerr << "qlreg: " << problem << "\n";
    return 1;
  }
  // Messages on standard error carry the tool's name, line by line.
  std::ostringstream err;
  int status = ql::RunRegTool(args, std::cin, std::cout, err);
  std::istringstream lines(err.str());
  for (std::string line; std::getline(lines, line);)
    std::cerr << "qlreg: " << line << "\n";
  return status;
}
