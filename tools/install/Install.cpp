// Install: registers the virtual printer from the files beside it, which
// it only reads. Ends with 1 after the error box when a file could not be
// placed or the driver, the print processor or the printer could not be
// registered, else 0.
#include "common/UGlobal.h"
#include "platform/fs/WinFiles.h"
#include "platform/registry/RegistryStore.h"
#include "platform/vcl/SysUtils.h"
#include "tools/install/UHelper.h"
#include "tools/install/UInstall.h"

#include <cstring>
#include <iostream>

namespace {

std::string ProgramFolder() {
  char path[4096];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return ExtractFilePath(std::string(path, n < sizeof path ? n : 0));
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << "usage: Install [--help | --version]\n"
                 "Registers the virtual printer: copies the driver and print-processor files\n"
                 "of the Windows family from the folders beside this program into the\n"
                 "spooler's folders, registers them, adds the printer and, on NT 4 and 2000,\n"
                 "points its spool folder at the Spool folder beside this program.\n";
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "Install " << AppVersion << "\n";
    return 0;
  }
  if (argc != 1) {
    std::cerr << "Install: unknown argument " << argv[1]
              << "\nusage: Install [--help | --version]\n";
    return 2;
  }
  if (std::string problem = ql::reg::MachineProblem(true); !problem.empty()) {
    std::cerr << "Install: " << problem << "\n";
    return 1;
  }
  if (std::string problem = ql::ProgramPathProblem(); !problem.empty()) {
    std::cerr << "Install: " << problem << "\n";
    return 1;
  }
  InstallDir = ProgramFolder();
  bool installed = InstallPrinter();
  CheckSpoolDirectory();
  return installed ? 0 : 1;
}
