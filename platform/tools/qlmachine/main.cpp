// qlmachine: the emulated machine's housekeeping from the command line.
//   qlmachine folder                      prints the machine folder
//   qlmachine version [P MAJOR MINOR|fail] shows or sets the emulated version
//   qlmachine restart                      performs the moves that wait for a restart
#include "platform/base/Machine.h"
#include "platform/base/WinSystem.h"
#include "platform/fs/WinFiles.h"

#include <cstring>
#include <fstream>
#include <iostream>

namespace {

int Usage() {
  std::cerr << "usage: qlmachine folder | version [PLATFORM MAJOR MINOR | fail] | restart\n";
  return 2;
}

int Version(int argc, char **argv) {
  if (argc == 2) {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) {
      std::cout << "fail\n";
      return 0;
    }
    std::cout << info.dwPlatformId << " " << info.dwMajorVersion << " " << info.dwMinorVersion
              << " " << info.dwBuildNumber << "\n";
    return 0;
  }
  bool fail = argc == 3 && std::strcmp(argv[2], "fail") == 0;
  if (!fail && argc != 5)
    return Usage();
  std::ofstream out(ql::MachineFile("version"), std::ios::trunc);
  if (fail)
    out << "fail\n";
  else
    out << argv[2] << " " << argv[3] << " " << argv[4] << "\n";
  return out ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2)
    return Usage();
  std::string command = argv[1];
  if (command == "folder") {
    std::cout << ql::MachineFolder() << "\n";
    return 0;
  }
  if (command == "version")
    return Version(argc, argv);
  if (command == "restart") {
    std::cout << ql::PerformPendingFileRenames() << " pending file operations performed\n";
    return 0;
  }
  return Usage();
}
