#pragma once
// A fresh machine of one Windows family with a program folder holding the
// installer's family folders, filled with stand-ins of the driver files.
#include "platform/base/Machine.h"
#include "platform/fs/HostPath.h"
#include "tests/support/TempMachine.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct FamilyVersion {
  const char *platform, *major, *minor;
};

inline void SetMachineVersion(const FamilyVersion &v) {
  std::ofstream(ql::MachineFile("version"), std::ios::trunc)
      << v.platform << " " << v.major << " " << v.minor << "\n";
}

// 0 other (XP), 1 95/98/Me, 2 NT 4, 3 Windows 2000.
inline FamilyVersion VersionOfFamily(int family) {
  switch (family) {
  case 1:
    return {"1", "4", "10"};
  case 2:
    return {"2", "4", "0"};
  case 3:
    return {"2", "5", "0"};
  default:
    return {"2", "5", "1"};
  }
}

inline void WriteHostFile(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ReadHostFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names the installer takes from each family folder.
inline void FillFamilyFolders(const std::string &program, const std::string &text) {
  const std::vector<std::pair<const char *, std::vector<const char *>>> folders = {
      {"9xDriver", {"9xprnt.dll", "Unidrv.dll", "Unidrv.hlp", "Iconlib.dll", "html.drv"}},
      {"NTDriver", {"ntprnt.dll", "htmldrv.dll", "rasdd.dll", "rasddui.dll", "rasddui.hlp"}},
      {"2kDriver",
       {"2kUni.dll", "2kUni.hlp", "2kDrv.dll", "2kPrnt.dll", "htmldrv.dll", "htmldrv.gpd",
        "STDNAMES.GPD", "UNIDRVUI.DLL", "UNIRES.DLL"}}};
  for (const auto &[folder, names] : folders)
    for (const char *name : names)
      WriteHostFile(program + "/" + folder + "/" + name, text + " " + name);
}
