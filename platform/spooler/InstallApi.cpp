// Registration of drivers, print processors and printers, the spooler's
// folders and the default printer.
#include "platform/fs/WinFiles.h"
#include "platform/spooler/SpoolerInternal.h"

#include <cstring>

namespace ql::spool {
namespace {

// Sets the thread's last error and gives FALSE, so callers can return it directly.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

std::string Text(LPCSTR s) {
  return s ? std::string(s) : std::string();
}

// A name holding a backslash, slash or colon is checked as given; any other name is looked for
// directly under folder, which must end with a separator. Directories do not count.
bool FileIn(const std::string &folder, const std::string &name) {
  if (name.empty())
    return false;
  bool qualified = name.find_first_of("\\/:") != std::string::npos;
  DWORD attributes = GetFileAttributesA((qualified ? name : folder + name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An empty environment means the default one.
std::string EnvironmentKey(const std::string &environment) {
  return std::string(kPrintKey) + "\\Environments\\" +
         (environment.empty() ? DefaultEnvironment() : environment);
}

bool KeyExists(const std::string &path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// Opens the key when it exists, else creates it, with all access.
LONG CreateKey(const std::string &path, HKEY &key) {
  return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                         &key, nullptr);
}

BOOL CopyFolder(const std::string &folder, LPBYTE directory, DWORD bufferSize, LPDWORD needed) {
  // The folder is expected to end with a backslash: "C:\drv\" gives "C:\drv" and needs 7 bytes.
  std::string text = folder.substr(0, folder.size() - 1); // without the trailing backslash
  // needed is set even when the buffer is too small, so a caller can ask for the size first.
  if (needed)
    *needed = DWORD(text.size() + 1);
  if (!directory || bufferSize < text.size() + 1)
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(directory, text.c_str(), text.size() + 1);
  return TRUE;
}

bool KnownPort(const std::string &port) {
  // The fixed port names are always known; any other port needs a key under Ports.
  for (const char *known : {"LPT1:", "LPT2:", "LPT3:", "COM1:", "COM2:", "FILE:", "NUL:"})
    if (ql::reg::SameKeyName(port, known))
      return true;
  return KeyExists(std::string(kPrintKey) + "\\Ports\\" + port);
}

} // namespace
} // namespace ql::spool

using namespace ql::spool;

BOOL GetPrinterDriverDirectoryA(LPSTR serverName, LPSTR environment, DWORD level, LPBYTE directory,
                                DWORD bufferSize, LPDWORD needed) {
  // serverName and environment are not used; only level 1 is supported.
  if (level != 1)
    return Fail(ERROR_INVALID_LEVEL);
  return CopyFolder(DriverFolder(), directory, bufferSize, needed);
}

BOOL GetPrintProcessorDirectoryA(LPSTR serverName, LPSTR environment, DWORD level, LPBYTE directory,
                                 DWORD bufferSize, LPDWORD needed) {
  if (level != 1)
    return Fail(ERROR_INVALID_LEVEL);
  return CopyFolder(ProcessorFolder(), directory, bufferSize, needed);
}

BOOL AddPrinterDriverA(LPSTR serverName, DWORD level, LPBYTE driverInfo) {
  // A bad level gives ERROR_INVALID_LEVEL; a null record at a valid level gives
  // ERROR_INVALID_PARAMETER.
  if ((level != 2 && level != 3) || !driverInfo)
    return Fail(level == 2 || level == 3 ? ERROR_INVALID_PARAMETER : ERROR_INVALID_LEVEL);
  // Level 2 is read through the level-3 layout too; fields past the config file are only touched
  // at level 3.
  const auto *info = reinterpret_cast<const DRIVER_INFO_3A *>(driverInfo);
  if (!info->pName || !*info->pName || !info->pDriverPath || !info->pDataFile || !info->pConfigFile)
    return Fail(ERROR_INVALID_PARAMETER);
  std::string key = EnvironmentKey(Text(info->pEnvironment)) + "\\Drivers\\" + info->pName;
  if (KeyExists(key))
    return Fail(ERROR_PRINTER_DRIVER_ALREADY_INSTALLED);
  std::string folder = DriverFolder();
  std::vector<std::string> files{info->pDriverPath, info->pDataFile, info->pConfigFile};
  std::vector<BYTE> dependents;
  if (level == 3) {
    if (info->pHelpFile && *info->pHelpFile)
      files.push_back(info->pHelpFile);
    // The 95/98/Me spooler keeps the dependent files as a list for printer
    // sharing without looking for them; NT needs every one in place.
    bool checkDependents = !IsWin9x();
    // Walks the list of zero-ended names that ends with an empty one: "a.dll\0b.dll\0\0" adds both
    // names with their zeros.
    for (LPCSTR p = info->pDependentFiles; p && *p; p += std::strlen(p) + 1) {
      if (checkDependents)
        files.push_back(p);
      dependents.insert(dependents.end(), p, p + std::strlen(p) + 1);
    }
  }
  // The closing zero that makes a REG_MULTI_SZ value; with no dependents the value is a single
  // zero.
  dependents.push_back(0);
  // Every file is checked before any key is written, so a missing file leaves the registry as it
  // was.
  for (const auto &file : files)
    if (!FileIn(folder, file))
      return Fail(ERROR_FILE_NOT_FOUND);
  HKEY driver = nullptr;
  if (LONG r = CreateKey(key, driver))
    return Fail(DWORD(r));
  RegPutDword(driver, "Version", info->cVersion);
  RegPutString(driver, "Driver", info->pDriverPath);
  RegPutString(driver, "Data File", info->pDataFile);
  RegPutString(driver, "Configuration File", info->pConfigFile);
  if (level == 3) {
    RegPutString(driver, "Help File", Text(info->pHelpFile));
    RegSetValueExA(driver, "Dependent Files", 0, REG_MULTI_SZ, dependents.data(),
                   DWORD(dependents.size()));
    RegPutString(driver, "Monitor", Text(info->pMonitorName));
    RegPutString(driver, "Datatype", Text(info->pDefaultDataType));
  }
  RegCloseKey(driver);
  return TRUE;
}

BOOL AddPrintProcessorA(LPSTR serverName, LPSTR environment, LPSTR pathName,
                        LPSTR printProcessorName) {
  // The processor file must already be in the processor folder.
  if (!pathName || !*pathName || !printProcessorName || !*printProcessorName)
    return Fail(ERROR_INVALID_PARAMETER);
  std::string key = EnvironmentKey(Text(environment)) + "\\Print Processors\\" + printProcessorName;
  if (KeyExists(key))
    return Fail(ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED);
  if (!FileIn(ProcessorFolder(), pathName))
    return Fail(ERROR_FILE_NOT_FOUND);
  HKEY processor = nullptr;
  if (LONG r = CreateKey(key, processor))
    return Fail(DWORD(r));
  RegPutString(processor, "Driver", pathName);
  RegCloseKey(processor);
  return TRUE;
}

HANDLE AddPrinterA(LPSTR serverName, DWORD level, LPBYTE printer) {
  if (level != 2 || !printer) {
    SetLastError(level != 2 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const auto *info = reinterpret_cast<const PRINTER_INFO_2A *>(printer);
  auto fail = [](DWORD error) -> HANDLE {
    SetLastError(error);
    return nullptr;
  };
  std::string name = Text(info->pPrinterName);
  // Names must have 1 to 220 characters and no backslash, comma or exclamation mark.
  if (name.empty() || name.size() > 220 || name.find_first_of("\\,!") != std::string::npos)
    return fail(ERROR_INVALID_PRINTER_NAME);
  if (!info->pPortName || !info->pDriverName || !info->pPrintProcessor)
    return fail(ERROR_INVALID_PARAMETER);
  if (!FindPrinter(name).empty())
    return fail(ERROR_PRINTER_ALREADY_EXISTS);
  // Driver and processor are only looked up in the default environment.
  std::string environment = EnvironmentKey("");
  if (!KeyExists(environment + "\\Drivers\\" + info->pDriverName))
    return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  if (!KeyExists(environment + "\\Print Processors\\" + info->pPrintProcessor))
    return fail(ERROR_UNKNOWN_PRINTPROCESSOR);
  if (!KnownPort(info->pPortName))
    return fail(ERROR_UNKNOWN_PORT);
  HKEY key = nullptr;
  if (LONG r = CreateKey(std::string(kPrintKey) + "\\Printers\\" + name, key))
    return fail(DWORD(r));
  RegPutString(key, "Name", name);
  RegPutString(key, "Port", info->pPortName);
  RegPutString(key, "Printer Driver", info->pDriverName);
  RegPutString(key, "Print Processor", info->pPrintProcessor);
  RegPutString(key, "Datatype", Text(info->pDatatype));
  RegPutString(key, "Description", Text(info->pComment));
  RegPutString(key, "Location", Text(info->pLocation));
  RegPutString(key, "Share Name", Text(info->pShareName));
  RegPutDword(key, "Attributes", info->Attributes);
  // A priority of 0 is stored as 1.
  RegPutDword(key, "Priority", info->Priority ? info->Priority : 1);
  RegCloseKey(key);
  // The first printer of a user becomes the default one, as the system does.
  char current[256];
  DWORD size = sizeof current;
  // ERROR_INSUFFICIENT_BUFFER means a default with a long name already exists; any other failure
  // means there is none, so this printer becomes the default.
  if (!GetDefaultPrinterA(current, &size) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    SetDefaultPrinterA(name.c_str());
  HANDLE handle = nullptr;
  // The handle stays null if the new printer cannot be opened.
  OpenPrinterA(const_cast<LPSTR>(name.c_str()), &handle, nullptr);
  return handle;
}

BOOL DeletePrinter(HANDLE printer) {
  // Room for four records, so the record's strings fit after the first, which holds the name.
  PRINTER_INFO_4A info[4];
  DWORD needed = 0;
  if (!GetPrinterA(printer, 4, reinterpret_cast<LPBYTE>(info), sizeof info, &needed))
    return FALSE;
  std::string name = info[0].pPrinterName;
  // The printer's jobs are removed before its registry tree is deleted.
  for (const auto &job : Jobs(name))
    RemoveJob(name, job.id);
  LONG r =
      RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kPrintKey) + "\\Printers\\" + name).c_str());
  return r == ERROR_SUCCESS ? TRUE : Fail(DWORD(r));
}

namespace {
constexpr const char *kWindowsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
}

BOOL GetDefaultPrinterA(LPSTR buffer, LPDWORD size) {
  if (!size)
    return Fail(ERROR_INVALID_PARAMETER);
  HKEY key = nullptr;
  std::string device;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kWindowsKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    // The value has the form "name,winspool,port"; only the part before the first comma is the
    // name.
    device = RegString(key, "Device");
    RegCloseKey(key);
  }
  std::string name = device.substr(0, device.find(','));
  // A default naming a printer that is no longer registered counts as no default.
  if (name.empty() || FindPrinter(name).empty())
    return Fail(ERROR_FILE_NOT_FOUND);
  // size is in and out and counts the closing zero: "Office,winspool,FILE:" gives "Office" and 7.
  if (!buffer || *size < name.size() + 1) {
    *size = DWORD(name.size() + 1);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = DWORD(name.size() + 1);
  return TRUE;
}

BOOL SetDefaultPrinterA(LPCSTR printerName) {
  PrinterConfig config;
  if (!printerName || !ReadPrinter(printerName, config))
    return Fail(ERROR_INVALID_PRINTER_NAME);
  HKEY key = nullptr;
  if (LONG r = RegCreateKeyExA(HKEY_CURRENT_USER, kWindowsKey, 0, nullptr, 0, KEY_SET_VALUE,
                               nullptr, &key, nullptr))
    return Fail(DWORD(r));
  // Written in the same form GetDefaultPrinterA reads.
  LONG r = RegPutString(key, "Device", config.name + ",winspool," + config.port);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? TRUE : Fail(DWORD(r));
}

namespace ql::spool {

// Registers the virtual driver and processor and adds a queued printer on the FILE: port, giving
// ERROR_SUCCESS or the failing call's error code. Already installed drivers and processors are
// accepted, so repeated calls go on; an existing printer of the same name still fails with
// ERROR_PRINTER_ALREADY_EXISTS.
DWORD AddLocalPrinter(const std::string &name, const std::string &spoolFolder, bool keepPrinted) {
  // The machine's own virtual driver and processor: files of its own, so
  // that registration finds them where the spooler looks.
  const std::string driverName = "Quenlith Virtual Printer Driver";
  const std::string processorName = "QLPRINT";
  std::string driverFolder = DriverFolder(), processorFolder = ProcessorFolder();
  for (const auto &file : {driverFolder + "qlvdrv.dll", processorFolder + "qlprint.dll"}) {
    // OPEN_ALWAYS creates an empty file or leaves an existing one as it is.
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE)
      CloseHandle(h);
  }
  DRIVER_INFO_3A driver{};
  driver.cVersion = 3;
  driver.pName = const_cast<LPSTR>(driverName.c_str());
  driver.pDriverPath = const_cast<LPSTR>("qlvdrv.dll");
  driver.pDataFile = const_cast<LPSTR>("qlvdrv.dll");
  driver.pConfigFile = const_cast<LPSTR>("qlvdrv.dll");
  // The default datatype differs between the 95/98/Me and NT spoolers.
  driver.pDefaultDataType = const_cast<LPSTR>(IsWin9x() ? "EMF" : "NT EMF 1.008");
  if (!AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&driver)) &&
      GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED)
    return GetLastError();
  if (!AddPrintProcessorA(nullptr, nullptr, const_cast<LPSTR>("qlprint.dll"),
                          const_cast<LPSTR>(processorName.c_str())) &&
      GetLastError() != ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED)
    return GetLastError();
  PRINTER_INFO_2A info{};
  info.pPrinterName = const_cast<LPSTR>(name.c_str());
  info.pPortName = const_cast<LPSTR>("FILE:");
  info.pDriverName = const_cast<LPSTR>(driverName.c_str());
  info.pPrintProcessor = const_cast<LPSTR>(processorName.c_str());
  info.pDatatype = driver.pDefaultDataType;
  info.Attributes =
      PRINTER_ATTRIBUTE_QUEUED | (keepPrinted ? PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS : 0);
  HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!printer)
    return GetLastError();
  // Only the registration matters here, so the handle from AddPrinterA is closed at once.
  ClosePrinter(printer);
  // The spool folder is written after the printer's key exists; an empty one leaves the value
  // unset.
  if (!spoolFolder.empty()) {
    HKEY key = nullptr;
    std::string path = std::string(kPrintKey) + "\\Printers\\" + name;
    if (LONG r = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key))
      return DWORD(r);
    RegPutString(key, "SpoolDirectory", spoolFolder);
    RegCloseKey(key);
  }
  return ERROR_SUCCESS;
}

} // namespace ql::spool
