// Printers, folders and registry helpers of the spooler.
#include "platform/base/WinSystem.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"
#include "platform/spooler/SpoolerInternal.h"

#include <sys/stat.h>

namespace ql::spool {
namespace {

// Creates each prefix that ends at a backslash, then the whole path, ignoring failures such as an
// existing folder; starting at index 3 skips the drive root. "C:\WINDOWS\SYSTEM" makes C:\WINDOWS,
// then C:\WINDOWS\SYSTEM. The result ends in a backslash so callers can append file names.
std::string MakeFolder(const std::string &windowsPath) {
  // Each level in turn, so that a fresh machine gets the whole tree.
  for (size_t i = 3; i <= windowsPath.size(); ++i)
    if (i == windowsPath.size() || windowsPath[i] == '\\')
      CreateDirectoryA(windowsPath.substr(0, i).c_str(), nullptr);
  return windowsPath + "\\";
}

} // namespace

// VER_PLATFORM_WIN32_WINDOWS marks the 9x family; a failed GetVersionExA counts as not 9x.
bool IsWin9x() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

std::string DefaultEnvironment() {
  return IsWin9x() ? "Windows 4.0" : "Windows NT x86";
}

std::string DriverFolder() {
  return MakeFolder(IsWin9x() ? "C:\\WINDOWS\\SYSTEM"
                              : "C:\\WINDOWS\\System32\\spool\\drivers\\w32x86");
}

std::string ProcessorFolder() {
  return MakeFolder(IsWin9x() ? "C:\\WINDOWS\\SYSTEM"
                              : "C:\\WINDOWS\\System32\\spool\\prtprocs\\w32x86");
}

std::string DefaultSpoolFolder() {
  return MakeFolder(IsWin9x() ? "C:\\WINDOWS\\SPOOL\\PRINTERS"
                              : "C:\\WINDOWS\\System32\\spool\\PRINTERS");
}

std::string Win9xPageFolder() {
  return MakeFolder("C:\\WINDOWS\\SPOOL\\PRINTERS");
}

// The first query gets the type and size, and only REG_SZ and REG_EXPAND_SZ are read (unexpanded);
// anything else gives an empty string. The buffer is one byte longer and zeroed, so data stored
// without a terminator still ends, and the text stops at the first NUL.
std::string RegString(HKEY key, const char *name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return {};
  std::vector<char> data(size + 1, '\0');
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &size) !=
      ERROR_SUCCESS)
    return {};
  return std::string(data.data());
}

// fallback also covers a value stored with another type.
DWORD RegDword(HKEY key, const char *name, DWORD fallback) {
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD)
    return fallback;
  return value;
}

// The size counts the terminating NUL, as REG_SZ data carries it.
LONG RegPutString(HKEY key, const char *name, const std::string &value) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                        DWORD(value.size() + 1));
}

LONG RegPutDword(HKEY key, const char *name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), 4);
}

// Rejects empty names and names with a backslash, which would reach below a printer's key or name
// a server. The answer is the last part of the opened key's path, the stored spelling, which can
// differ from name. Queue folders and printer handles use this spelling.
std::string FindPrinter(const std::string &name) {
  if (name.empty() || name.find('\\') != std::string::npos)
    return {};
  HKEY key = nullptr;
  std::string path = std::string(kPrintKey) + "\\Printers\\" + name;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return {};
  std::string stored = KeyPath(key);
  RegCloseKey(key);
  return stored.substr(stored.find_last_of('\\') + 1);
}

// Returns false only when the key cannot be opened; absent string values read as empty, and
// Priority defaults to 1.
bool ReadPrinter(const std::string &name, PrinterConfig &config) {
  HKEY key = nullptr;
  std::string path = std::string(kPrintKey) + "\\Printers\\" + name;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  std::string stored = KeyPath(key);
  config.name = stored.substr(stored.find_last_of('\\') + 1);
  config.port = RegString(key, "Port");
  config.driver = RegString(key, "Printer Driver");
  config.processor = RegString(key, "Print Processor");
  config.datatype = RegString(key, "Datatype");
  config.comment = RegString(key, "Description");
  config.location = RegString(key, "Location");
  config.share = RegString(key, "Share Name");
  config.spoolDirectory = RegString(key, "SpoolDirectory");
  config.attributes = RegDword(key, "Attributes");
  config.priority = RegDword(key, "Priority", 1);
  RegCloseKey(key);
  return true;
}

std::vector<PrinterConfig> AllPrinters() {
  std::vector<PrinterConfig> printers;
  HKEY key = nullptr;
  std::string path = std::string(kPrintKey) + "\\Printers";
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return printers;
  char name[256];
  // Enumerates until RegEnumKeyExA fails, as it does past the last key; size is reset each pass
  // because the call overwrites it. Printers whose key cannot be read are left out.
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    PrinterConfig config;
    if (ReadPrinter(std::string(name, size), config))
      printers.push_back(config);
  }
  RegCloseKey(key);
  return printers;
}

// The printer's SpoolDirectory with a trailing separator added, or else the default spool folder.
std::string PrinterSpoolFolder(const std::string &printerName) {
  PrinterConfig config;
  if (ReadPrinter(printerName, config) && !config.spoolDirectory.empty()) {
    std::string folder = config.spoolDirectory;
    if (folder.back() != '\\' && folder.back() != '/')
      folder += '\\';
    return folder;
  }
  return DefaultSpoolFolder();
}

// The host path with trailing slashes stripped (a lone "/" is kept), or the Windows form when
// ToHostPath gives nothing.
std::string PrinterSpoolHostFolder(const std::string &printerName) {
  const std::string folder = PrinterSpoolFolder(printerName);
  std::string host = ToHostPath(folder);
  if (host.empty())
    return folder;
  while (host.size() > 1 && host.back() == '/')
    host.pop_back();
  return host;
}

} // namespace ql::spool

#include "platform/security/Identity.h"

std::string ql::spool::CurrentIdentityName() {
  return CurrentIdentity().user;
}
