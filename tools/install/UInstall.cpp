/*
 * Installs the virtual printer in the order InstallPrinter runs its steps. First the family's
 * files go into the spooler's driver and print-processor folders. Then the driver and print
 * processor are registered, and the printer is added. On NT 4 and 2000 the printer's registry key
 * then gets a SpoolDirectory under InstallDir. Support files are copied only when absent, while
 * the driver and processor files are replaced; when one is in use it is staged beside its target
 * and moved at the next restart, through wininit.ini on Win9x and MoveFileEx elsewhere. Each
 * failing step shows the error box and returns false, so later steps do not run; InstallDir must
 * be set first.
 */
#include "tools/install/UInstall.h"
#include "common/UGlobal.h"
#include "platform/fs/WinFiles.h"
#include "platform/registry/WinRegistry.h"
#include "platform/spooler/WinSpool.h"
#include "platform/vcl/IniFiles.h"
#include "tools/install/UHelper.h"

#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr const char *kPrintersKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";
constexpr const char *kProcessorFile = "HTMLPRNT.DLL";
constexpr const char *kProcessorName = "HTMLPRNT";

// A source file of a family folder: the name the package gives it first,
// then the name an earlier installer renamed it to in that folder.
struct Source {
  const char *folder;
  std::vector<const char *> names;
};

// The path of the source under the name it is there by, else under its
// package name, which a failed copy then names.
std::string SourcePath(const Source &source) {
  std::string folder = InstallDir + source.folder;
  // Names are tried in order. For example, {"9xprnt.dll", "htmlprnt.dll"} gives the htmlprnt.dll
  // path only when 9xprnt.dll is not in the folder but htmlprnt.dll is.
  for (const char *name : source.names)
    if (GetFileAttributesA((folder + name).c_str()) != INVALID_FILE_ATTRIBUTES)
      return folder + name;
  return folder + source.names.front();
}

bool Copy(const std::string &from, const std::string &to, bool failIfExists) {
  if (CopyFileA(from.c_str(), to.c_str(), failIfExists))
    return true;
  const DWORD error = GetLastError();
  // With failIfExists set, a target that is already there counts as success and the existing file
  // is kept untouched.
  if (failIfExists && error == ERROR_FILE_EXISTS)
    return true;
  return ShowFailure(error, "Copying " + HostName(from) + " to " + HostName(to));
}

bool CopyWhenAbsent(const Source &source, const std::string &target) {
  return Copy(SourcePath(source), target, true);
}

// A target in use is replaced at the next restart, in the family's way,
// by a copy of the source beside it: what the installer is installed from
// stays where it is.
using ScheduleMove = std::function<bool(const std::string &staged, const std::string &target)>;

std::string FolderOf(const std::string &path) {
  // Keeps everything up to the last backslash, so a\b\c.dll gives a\b\. With no backslash, npos +
  // 1 wraps to 0 and the result is empty.
  return path.substr(0, path.find_last_of('\\') + 1);
}

bool Replace(const Source &source, const std::string &target, const ScheduleMove &schedule) {
  const std::string from = SourcePath(source);
  // A target that is not in use is overwritten at once.
  if (!FileInUse(target))
    return Copy(from, target, false);
  char staged[MAX_PATH];
  // With 0 as the number, GetTempFileNameA creates an empty file with a unique name in the
  // target's folder. That is why the copy below must be allowed to overwrite it.
  if (GetTempFileNameA(FolderOf(target).c_str(), "ql", 0, staged) == 0) {
    const DWORD error = GetLastError();
    return ShowFailure(error, "Creating a file in " + HostName(FolderOf(target)));
  }
  // If the copy or the scheduling fails, the staged file is deleted; the error box has already
  // come from Copy or the schedule.
  if (!Copy(from, staged, false) || !schedule(staged, target)) {
    DeleteFileA(staged);
    return false;
  }
  return true;
}

// The target exists (it is in use), so the move at the restart must be
// allowed to replace it, or the update would never take place.
bool DelayedMove(const std::string &staged, const std::string &target) {
  if (MoveFileExA(staged.c_str(), target.c_str(),
                  MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING))
    return true;
  const DWORD error = GetLastError();
  return ShowFailure(error, "Moving " + HostName(staged) + " to " + HostName(target) +
                                  " at the next restart");
}

bool PlaceWin9xFiles(const std::string &drv, const std::string &proc) {
  const char *folder = "9xDriver\\";
  // Each pair is a source name in 9xDriver and its target name in the driver folder. Only absent
  // targets are copied, and the first failure stops the rest.
  for (const auto &[from, to] : {std::pair{"Unidrv.dll", "unidrv.dll"},
                                 std::pair{"Unidrv.hlp", "unidrv.hlp"},
                                 std::pair{"Iconlib.dll", "Iconlib.dll"}})
    if (GetFileAttributesA((drv + to).c_str()) == INVALID_FILE_ATTRIBUTES &&
        !CopyWhenAbsent({folder, {from}}, drv + to))
      return false;
  const std::string wininitPath = GetWindowsDir() + "wininit.ini";
  TIniFile wininit(wininitPath);
  // Writes target = staged, both in short form, to the [rename] section that Windows 9x applies at
  // startup. A throw from the INI write becomes the error box for the last system error.
  ScheduleMove rename = [&](const std::string &staged, const std::string &target) {
    try {
      wininit.WriteString("rename", GetShortPath(target), GetShortPath(staged));
      return true;
    } catch (const std::exception &) {
      const DWORD error = GetLastError();
      return ShowFailure(error, "Writing " + HostName(wininitPath));
    }
  };
  // The processor is placed before the driver, and a failed processor leaves the driver untouched.
  return Replace({folder, {"9xprnt.dll", "htmlprnt.dll"}}, proc + "htmlprnt.dll", rename) &&
         Replace({folder, {"html.drv"}}, drv + "html.drv", rename);
}

bool PlaceNt4Files(const std::string &drv, const std::string &proc) {
  const char *folder = "NTDriver\\";
  // The processor and driver are replaced first; the rasdd support files are then copied only
  // where absent.
  if (!Replace({folder, {"ntprnt.dll", "htmlprnt.dll"}}, proc + "htmlprnt.dll", DelayedMove) ||
      !Replace({folder, {"htmldrv.dll"}}, drv + "htmldrv.dll", DelayedMove))
    return false;
  for (const char *name : {"rasdd.dll", "rasddui.dll", "rasddui.hlp"})
    if (!CopyWhenAbsent({folder, {name}}, drv + name))
      return false;
  return true;
}

bool PlaceWin2000Files(const std::string &drv, const std::string &proc) {
  const char *folder = "2kDriver\\";
  if (!Replace({folder, {"2kPrnt.dll", "htmlprnt.dll"}}, proc + "htmlprnt.dll", DelayedMove) ||
      !Replace({folder, {"htmldrv.dll"}}, drv + "htmldrv.dll", DelayedMove) ||
      !Replace({folder, {"htmldrv.gpd"}}, drv + "htmldrv.gpd", DelayedMove))
    return false;
  // Each support file keeps any existing copy. Each is looked up under its package name first,
  // then under the name it would have been renamed to.
  const std::vector<std::pair<Source, const char *>> absent = {
      {{folder, {"STDNAMES.GPD"}}, "STDNAMES.GPD"},
      {{folder, {"2kUni.dll", "UNIDRV.DLL"}}, "UNIDRV.DLL"},
      {{folder, {"2kUni.hlp", "UNIDRV.HLP"}}, "UNIDRV.HLP"},
      {{folder, {"UNIDRVUI.DLL"}}, "UNIDRVUI.DLL"},
      {{folder, {"UNIRES.DLL"}}, "UNIRES.DLL"}};
  for (const auto &[source, name] : absent)
    if (!CopyWhenAbsent(source, drv + name))
      return false;
  return true;
}

// False after the error box.
bool PlaceFiles(BYTE family) {
  std::string drv = GetPrinterDriverDir(), proc = GetPrintProcessorDir();
  switch (family) {
  case osWin9x:
    return PlaceWin9xFiles(drv, proc);
  case osNT4:
    return PlaceNt4Files(drv, proc);
  case osWin2000:
    return PlaceWin2000Files(drv, proc);
  // An unknown family places nothing and counts as success.
  default:
    return true;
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
  // Builds NUL-ended names closed by one more NUL. For 2000 this gives
  // UNIRES.DLL\0STDNAMES.GPD\0HTMLDRV.DLL\0\0.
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

// False after the error box; a printer of that name that is there already
// (the list of printers did not hold it) is no failure.
bool AddThePrinter(BYTE family) {
  std::string name = GetPrinterName(), port = GetPrinterPort(), driver = GetDriverName();
  PRINTER_INFO_2A info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  info.pPrintProcessor = const_cast<LPSTR>(kProcessorName);
  // The data type matches the family's defaultType in MakeDriverRecord; an unknown family leaves
  // it null.
  info.pDatatype = const_cast<LPSTR>(family == osWin9x     ? "EMF"
                                     : family == osNT4     ? "NT EMF 1.003"
                                     : family == osWin2000 ? "NT EMF 1.008"
                                                           : nullptr);
  // NT 4 and 2000 also keep printed jobs in the queue; other families only queue them.
  info.Attributes = family == osNT4 || family == osWin2000
                        ? PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS
                        : PRINTER_ATTRIBUTE_QUEUED;
  if (HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info))) {
    // The handle only shows that the call succeeded, so it is closed at once.
    ClosePrinter(printer);
    return true;
  }
  const DWORD error = GetLastError();
  return error == ERROR_PRINTER_ALREADY_EXISTS ||
         ShowFailure(error, "Adding the printer \"" + name + "\"");
}

std::string PrinterKeyPath() {
  return kPrintersKey + GetPrinterName();
}

std::string SpoolDirectory() {
  return InstallDir + "Spool\\";
}

bool WriteSpoolDirectory(HKEY key) {
  std::string folder = SpoolDirectory();
  const LONG r = RegSetValueExA(key, "SpoolDirectory", 0, REG_SZ,
                                reinterpret_cast<const BYTE *>(folder.c_str()),
                                DWORD(folder.size() + 1));
  return r == ERROR_SUCCESS ||
         ShowFailure(DWORD(r), "Writing SpoolDirectory of HKEY_LOCAL_MACHINE\\" + PrinterKeyPath());
}

bool OpenPrinterKey(HKEY &key) {
  // Unlike the opening in InstallPrinter, a failure here shows no box.
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, PrinterKeyPath().c_str(), 0, KEY_ALL_ACCESS, &key) ==
         ERROR_SUCCESS;
}

} // namespace

bool InstallPrinter() {
  BYTE family = GetOSFamily();
  if (!PlaceFiles(family))
    return false;
  // Registration is skipped for whichever file is in use, and the whole block is skipped when both
  // are.
  bool driverInUse = FileInUse(GetDriverFilePath());
  bool processorInUse = FileInUse(GetPrintProcessorFilePath());
  if (!(driverInUse && processorInUse)) {
    if (!driverInUse) {
      DriverRecord record = MakeDriverRecord(family);
      // A driver that is already installed is no failure. GetLastError is read straight after the
      // call.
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
  // The printer is added only when the local list lacks it, and AddThePrinter also accepts one
  // that already exists.
  if (!PrinterExists() && !AddThePrinter(family))
    return false;
  // Only NT 4 and 2000 get a spool folder; other families finish here with success.
  if (family != osNT4 && family != osWin2000)
    return true;
  HKEY key = nullptr;
  // A nonzero result is the error code itself and is passed to the box.
  if (LONG r = RegOpenKeyExA(HKEY_LOCAL_MACHINE, PrinterKeyPath().c_str(), 0, KEY_ALL_ACCESS, &key))
    return ShowFailure(DWORD(r), "Opening HKEY_LOCAL_MACHINE\\" + PrinterKeyPath());
  bool written = WriteSpoolDirectory(key);
  // The key is closed whether or not the write succeeded.
  RegCloseKey(key);
  return written;
}

bool CheckSpoolDirectory() {
  // Only NT 4 is checked. Other families, and a key that cannot be opened, return false without a
  // box.
  if (GetOSFamily() != osNT4)
    return false;
  HKEY key = nullptr;
  if (!OpenPrinterKey(key))
    return false;
  char value[1024];
  DWORD type = 0, size = sizeof value;
  // The value counts as empty when it cannot be read, holds no more than the NUL, or starts with a
  // NUL.
  bool empty = RegQueryValueExA(key, "SpoolDirectory", nullptr, &type,
                                reinterpret_cast<BYTE *>(value), &size) != ERROR_SUCCESS ||
               size <= 1 || value[0] == '\0';
  // A value that is already set is left alone and gives true.
  bool result = !empty || WriteSpoolDirectory(key);
  RegCloseKey(key);
  return result;
}
