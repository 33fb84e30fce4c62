#include "tools/install/UInstall.h"
#include "common/UGlobal.h"
#include "platform/fs/WinFiles.h"
#include "platform/registry/WinRegistry.h"
#include "platform/spooler/WinSpool.h"
#include "platform/vcl/IniFiles.h"
#include "tools/install/UHelper.h"

#include <functional>
#include <vector>

namespace {

constexpr const char *kPrintersKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";
constexpr const char *kProcessorFile = "HTMLPRNT.DLL";
constexpr const char *kProcessorName = "HTMLPRNT";

struct Rename {
  const char *from, *to;
};

void RenameIn(const std::string &folder, const std::vector<Rename> &renames) {
  for (const auto &r : renames)
    MoveFileA((folder + r.from).c_str(), (folder + r.to).c_str());
}

void CopyWhenAbsent(const std::string &source, const std::string &target) {
  CopyFileA((InstallDir + source).c_str(), target.c_str(), TRUE);
}

// A target in use is replaced at the next restart, in the family's way.
using ScheduleMove = std::function<void(const std::string &source, const std::string &target)>;

void Replace(const std::string &source, const std::string &target, const ScheduleMove &schedule) {
  std::string from = InstallDir + source;
  if (FileInUse(target))
    schedule(from, target);
  else
    CopyFileA(from.c_str(), target.c_str(), FALSE);
}

// The target exists (it is in use), so the move at the restart must be
// allowed to replace it, or the update would never take place.
void DelayedMove(const std::string &source, const std::string &target) {
  MoveFileExA(source.c_str(), target.c_str(),
              MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);
}

void PlaceWin9xFiles(const std::string &drv, const std::string &proc) {
  RenameIn(InstallDir + "9xDriver\\", {{"9xprnt.dll", "htmlprnt.dll"}});
  for (const Rename &file : {Rename{"Unidrv.dll", "unidrv.dll"}, Rename{"Unidrv.hlp", "unidrv.hlp"},
                             Rename{"Iconlib.dll", "Iconlib.dll"}})
    if (GetFileAttributesA((drv + file.to).c_str()) == INVALID_FILE_ATTRIBUTES)
      CopyWhenAbsent(std::string("9xDriver\\") + file.from, drv + file.to);
  try {
    TIniFile wininit(GetWindowsDir() + "wininit.ini");
    ScheduleMove rename = [&](const std::string &source, const std::string &target) {
      wininit.WriteString("rename", GetShortPath(target), GetShortPath(source));
    };
    Replace("9xDriver\\htmlprnt.dll", proc + "htmlprnt.dll", rename);
    Replace("9xDriver\\html.drv", drv + "html.drv", rename);
    wininit.UpdateFile();
  } catch (const std::exception &) {
    // A rename list that cannot be written passes silently, like a failed copy.
  }
}

void PlaceNt4Files(const std::string &drv, const std::string &proc) {
  RenameIn(InstallDir + "NTDriver\\", {{"ntprnt.dll", "htmlprnt.dll"}});
  Replace("NTDriver\\htmlprnt.dll", proc + "htmlprnt.dll", DelayedMove);
  Replace("NTDriver\\htmldrv.dll", drv + "htmldrv.dll", DelayedMove);
  for (const char *name : {"rasdd.dll", "rasddui.dll", "rasddui.hlp"})
    CopyWhenAbsent(std::string("NTDriver\\") + name, drv + name);
}

void PlaceWin2000Files(const std::string &drv, const std::string &proc) {
  RenameIn(InstallDir + "2kDriver\\", {{"2kUni.dll", "UNIDRV.DLL"},
                                       {"2kUni.hlp", "UNIDRV.HLP"},
                                       {"2kDrv.dll", "HTMLDRV.DLL"},
                                       {"2kPrnt.dll", "htmlprnt.dll"}});
  Replace("2kDriver\\htmlprnt.dll", proc + "htmlprnt.dll", DelayedMove);
  Replace("2kDriver\\htmldrv.dll", drv + "htmldrv.dll", DelayedMove);
  Replace("2kDriver\\htmldrv.gpd", drv + "htmldrv.gpd", DelayedMove);
  for (const char *name :
       {"STDNAMES.GPD", "UNIDRV.DLL", "UNIDRV.HLP", "UNIDRVUI.DLL", "UNIRES.DLL"})
    CopyWhenAbsent(std::string("2kDriver\\") + name, drv + name);
}

void PlaceFiles(BYTE family) {
  std::string drv = GetPrinterDriverDir(), proc = GetPrintProcessorDir();
  switch (family) {
  case osWin9x:
    PlaceWin9xFiles(drv, proc);
    break;
  case osNT4:
    PlaceNt4Files(drv, proc);
    break;
  case osWin2000:
    PlaceWin2000Files(drv, proc);
    break;
  default:
    break;
  }
}

// The driver record of the family; the strings live as long as the record.
struct DriverRecord {
  DRIVER_INFO_3A info{};
  std::string dependents;
};

DriverRecord MakeDriverRecord(BYTE family) {
  struct Fields {
    DWORD version;
    const char *name, *driver, *data, *config, *help, *defaultType;
    std::vector<const char *> dependents;
  };
  static const Fields win9x{25,         "HTML",
                            "html.drv", "html.drv",
                            "html.drv", "unidrv.hlp",
                            "EMF",      {"html.drv", "unidrv.dll", "iconlib.dll", "rasddui.hlp"}};
  static const Fields nt4{25,
                          "HTMLDriver",
                          "rasdd.dll",
                          "htmldrv.dll",
                          "rasddui.dll",
                          "rasddui.hlp",
                          "NT EMF 1.003",
                          {"htmldrv.dll", "rasdd.dll", "rasddui.dll", "rasddui.hlp"}};
  static const Fields win2000{3,
                              "HTMLDriver",
                              "UNIDRV.DLL",
                              "HTMLDRV.GPD",
                              "UNIDRVUI.DLL",
                              "UNIDRV.HLP",
                              "NT EMF 1.008",
                              {"UNIRES.DLL", "STDNAMES.GPD", "HTMLDRV.DLL"}};
  DriverRecord record;
  const Fields *fields = family == osWin9x     ? &win9x
                         : family == osNT4     ? &nt4
                         : family == osWin2000 ? &win2000
                                               : nullptr;
  if (!fields) {
    // A family the installer does not know: an incomplete record.
    record.info.cVersion = 25;
    record.info.pName = const_cast<LPSTR>("HTML");
    return record;
  }
  for (const char *name : fields->dependents)
    record.dependents.append(name).push_back('\0');
  record.dependents.push_back('\0');
  record.info.cVersion = fields->version;
  record.info.pName = const_cast<LPSTR>(fields->name);
  record.info.pDriverPath = const_cast<LPSTR>(fields->driver);
  record.info.pDataFile = const_cast<LPSTR>(fields->data);
  record.info.pConfigFile = const_cast<LPSTR>(fields->config);
  record.info.pHelpFile = const_cast<LPSTR>(fields->help);
  record.info.pDependentFiles = record.dependents.data();
  record.info.pDefaultDataType = const_cast<LPSTR>(fields->defaultType);
  return record;
}

void AddThePrinter(BYTE family) {
  std::string name = GetPrinterName(), port = GetPrinterPort(), driver = GetDriverName();
  PRINTER_INFO_2A info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  info.pPrintProcessor = const_cast<LPSTR>(kProcessorName);
  info.pDatatype = const_cast<LPSTR>(family == osWin9x     ? "EMF"
                                     : family == osNT4     ? "NT EMF 1.003"
                                     : family == osWin2000 ? "NT EMF 1.008"
                                                           : nullptr);
  info.Attributes = family == osNT4 || family == osWin2000
                        ? PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS
                        : PRINTER_ATTRIBUTE_QUEUED;
  if (HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info)))
    ClosePrinter(printer);
}

std::string SpoolDirectory() {
  return InstallDir + "Spool\\";
}

bool WriteSpoolDirectory(HKEY key) {
  std::string folder = SpoolDirectory();
  return RegSetValueExA(key, "SpoolDirectory", 0, REG_SZ,
                        reinterpret_cast<const BYTE *>(folder.c_str()),
                        DWORD(folder.size() + 1)) == ERROR_SUCCESS;
}

bool OpenPrinterKey(HKEY &key) {
  std::string path = kPrintersKey + GetPrinterName();
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS;
}

} // namespace

bool PrepareFiles() {
  switch (GetOSFamily()) {
  case osWin9x:
    RenameIn(InstallDir, {{"9xPrnt.dll", "htmlprnt.dll"}});
    break;
  case osNT4:
    RenameIn(InstallDir, {{"NTPrnt.dll", "htmlprnt.dll"}});
    break;
  case osWin2000:
    RenameIn(InstallDir, {{"2kUni.dll", "UNIDRV.DLL"},
                          {"2kUni.hlp", "UNIDRV.HLP"},
                          {"2kDrv.dll", "HTMLDRV.DLL"},
                          {"2kPrnt.dll", "htmlprnt.dll"}});
    break;
  default:
    break;
  }
  return true;
}

bool InstallPrinter() {
  BYTE family = GetOSFamily();
  PlaceFiles(family);
  bool driverInUse = FileInUse(GetDriverFilePath());
  bool processorInUse = FileInUse(GetPrintProcessorFilePath());
  if (!(driverInUse && processorInUse)) {
    if (!driverInUse) {
      DriverRecord record = MakeDriverRecord(family);
      if (!AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&record.info)) &&
          GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED) {
        ShowLastError();
        return false;
      }
    }
    if (!processorInUse &&
        !AddPrintProcessorA(nullptr, nullptr, const_cast<LPSTR>(kProcessorFile),
                            const_cast<LPSTR>(kProcessorName)) &&
        GetLastError() != ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED) {
      ShowLastError();
      return false;
    }
  }
  if (!PrinterExists())
    AddThePrinter(family);
  if (family != osNT4 && family != osWin2000)
    return true;
  HKEY key = nullptr;
  if (!OpenPrinterKey(key))
    return false;
  WriteSpoolDirectory(key);
  RegCloseKey(key);
  return true;
}

bool CheckSpoolDirectory() {
  if (GetOSFamily() != osNT4)
    return false;
  HKEY key = nullptr;
  if (!OpenPrinterKey(key))
    return false;
  char value[1024];
  DWORD type = 0, size = sizeof value;
  bool empty = RegQueryValueExA(key, "SpoolDirectory", nullptr, &type,
                                reinterpret_cast<BYTE *>(value), &size) != ERROR_SUCCESS ||
               size <= 1 || value[0] == '\0';
  bool result = !empty || WriteSpoolDirectory(key);
  RegCloseKey(key);
  return result;
}
