// qlmachine: the emulated machine's housekeeping from the command line.
//   qlmachine folder                        prints the machine folder
//   qlmachine version [PLATFORM MAJOR MINOR | fail]
//                                           shows or sets the emulated version
//   qlmachine restart                       performs the moves that wait for a restart
#include "platform/base/Machine.h"
#include "platform/base/WinSystem.h"
#include "platform/fs/WinFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// Printed after each usage error as well as at the top of the help text.
const char kUsage[] = "usage: qlmachine folder | version [PLATFORM MAJOR MINOR | fail] | restart\n";

int UsageError(const std::string &what) {
  std::cerr << "qlmachine: " << what << "\n" << kUsage;
  // Exit status 2 marks a usage error, as the help text lists; Fail returns 1 for failures.
  return 2;
}

int Help() {
  std::cout << kUsage
            << "\nThe emulated machine of the machine folder $QL_MACHINE:\n"
               "  folder      print the machine folder\n"
               "  version     print the emulated Windows version (platform, major, minor,\n"
               "              build), or set it: PLATFORM 1 for Windows 95/98/Me, 2 for NT;\n"
               "              \"fail\" makes the version query fail\n"
               "  restart     perform the file moves that wait for a restart\n"
               "  -h, --help  show this help\n"
               "  --version   show the version of this tool\n\n"
               "Exit status: 0 success, 1 failure, 2 usage error.\n";
  return 0;
}

int Fail(const std::string &what) {
  std::cerr << "qlmachine: " << what << "\n";
  return 1;
}

// A whole decimal number from low to high; false for anything else.
bool Number(const char *text, long low, long high, long &value) {
  char *end = nullptr;
  // Cleared first, so that a value left by an earlier call is not taken for an overflow reported
  // by strtol.
  errno = 0;
  value = std::strtol(text, &end, 10);
  // The empty string, trailing text and out-of-range values are refused: for PLATFORM, "2" passes,
  // while "", "2x" and "3" fail.
  return *text && !*end && !errno && value >= low && value <= high;
}

int ShowVersion() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  // A failing query is reported as the word fail with exit status 0, the same text SetVersion
  // writes for that state.
  if (!GetVersionExA(&info)) {
    std::cout << "fail\n";
    return 0;
  }
  std::cout << info.dwPlatformId << " " << info.dwMajorVersion << " " << info.dwMinorVersion << " "
            << info.dwBuildNumber << "\n";
  return 0;
}

int SetVersion(int argc, char **argv) {
  // Two forms are accepted: "version fail" (argc 3) or "version PLATFORM MAJOR MINOR" (argc 5);
  // any other count is a usage error.
  const bool fail = argc == 3 && std::strcmp(argv[2], "fail") == 0;
  if (!fail && argc != 5)
    return UsageError("version takes PLATFORM MAJOR MINOR, or fail");
  long platform = 0, major = 0, minor = 0;
  if (!fail && !Number(argv[2], 0, 2, platform))
    return UsageError("PLATFORM must be 0, 1 or 2, not \"" + std::string(argv[2]) + "\"");
  if (!fail && !Number(argv[3], 0, 255, major))
    return UsageError("MAJOR must be a number from 0 to 255, not \"" + std::string(argv[3]) + "\"");
  if (!fail && !Number(argv[4], 0, 255, minor))
    return UsageError("MINOR must be a number from 0 to 255, not \"" + std::string(argv[4]) + "\"");
  // Truncating the file makes the newest setting replace any earlier one.
  const std::string file = ql::MachineFile("version");
  std::ofstream out(file, std::ios::trunc);
  if (fail)
    out << "fail\n";
  else
    out << platform << " " << major << " " << minor << "\n";
  out.close();
  // Checked after close, so a failure while flushing the buffered text is caught as well as one
  // when opening.
  if (!out)
    return Fail("cannot write " + file + ": " + std::strerror(errno));
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2)
    return UsageError("no command given");
  const std::string command = argv[1];
  if (command == "-h" || command == "--help")
    return Help();
  if (command == "--version") {
    std::cout << "qlmachine " << QL_VERSION << "\n";
    return 0;
  }
  if (command != "folder" && command != "version" && command != "restart")
    return UsageError("unknown command " + command);
  // The argument count of version is checked by SetVersion instead.
  if ((command == "folder" || command == "restart") && argc != 2)
    return UsageError(command + " takes no arguments");
  // Checked only after help and --version, so those work without a usable machine folder.
  if (std::string problem = ql::MachineFolderProblem(true); !problem.empty())
    return Fail(problem);
  if (command == "folder") {
    std::cout << ql::MachineFolder() << "\n";
    return 0;
  }
  if (command == "version")
    return argc == 2 ? ShowVersion() : SetVersion(argc, argv);
  // The count printed is the number PerformPendingFileRenames returns.
  std::cout << ql::PerformPendingFileRenames() << " pending file operations performed\n";
  return 0;
}
