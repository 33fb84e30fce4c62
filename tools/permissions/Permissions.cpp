// Permissions: opens the product's registry key and the folders the engine
// writes into (below this program's folder) to every user.
#include "common/UGlobal.h"
#include "platform/fs/WinFiles.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/WinRegistry.h"
#include "platform/vcl/SysUtils.h"
#include "tools/permissions/Unit1.h"

#include <cstring>
#include <iostream>

namespace {

// Opens the key for reading only, which tells a missing key apart from one whose access list could
// not be changed; the handle is closed at once.
bool ProductKeyExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RootFolderKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << "usage: Permissions [--help | --version]\n"
                 "Gives every user full control, inherited, over the product's registry key\n"
              << "HKLM\\" << RootFolderKey << " and its parent key, and over the Spool and\n"
              << "Output folders beside this program, and opens to every user of the host the\n"
                 "parts of the machine folder that printing and converting write. The programs\n"
                 "themselves are left as installed. Nothing is changed on Windows 95/98/Me.\n";
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "Permissions " << AppVersion << "\n";
    return 0;
  }
  // Only --help or --version is accepted, and only on its own; anything else exits 2 before the
  // machine is touched.
  if (argc != 1) {
    std::cerr << "Permissions: unknown argument " << argv[1]
              << "\nusage: Permissions [--help | --version]\n";
    return 2;
  }
  // Both checks run before any grant, and either message ends the run with 1.
  if (std::string problem = ql::reg::MachineProblem(true); !problem.empty()) {
    std::cerr << "Permissions: " << problem << "\n";
    return 1;
  }
  if (std::string problem = ql::ProgramPathProblem(); !problem.empty()) {
    std::cerr << "Permissions: " << problem << "\n";
    return 1;
  }
  char path[4096];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // GetModuleFileNameA returns the buffer size when the path was cut short, and 0 on failure;
  // either case leaves an empty path instead of a truncated one.
  std::string folder = ExtractFilePath(std::string(path, n < sizeof path ? n : 0));
  GrantProblems problems;
  bool productKey = GrantProductAccess(folder, &problems);
  if (!productKey)
    std::cerr << "Permissions: cannot give every user access to HKLM\\" << RootFolderKey << ": "
              << (ProductKeyExists() ? "its access list is not yours to change"
                                     : "it does not exist; run setup in the program folder first")
              << "\n";
  for (const std::string &problem : problems)
    std::cerr << "Permissions: cannot open to every user " << problem << "\n";
  // Exits 0 only when the product key was granted and no object was reported.
  return productKey && problems.empty() ? 0 : 1;
}
