/*
 * Hands the arguments after the program name to RunEmfTool and exits with its code.
 */
#include "tools/qlemf/EmfTool.h"

#include <iostream>

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return ql::RunEmfTool(args, std::cout, std::cerr);
}
