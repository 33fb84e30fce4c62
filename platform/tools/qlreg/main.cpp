/*
 * Runs the registry tool on the arguments and standard streams.
 */
#include "platform/tools/qlreg/RegTool.h"

#include <iostream>

int main(int argc, char **argv) {
  // Drops argv[0], so the tool sees only the arguments that follow the program name.
  std::vector<std::string> args(argv + 1, argv + argc);
  return ql::RunRegTool(args, std::cin, std::cout, std::cerr);
}
