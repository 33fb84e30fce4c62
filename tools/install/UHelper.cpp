/*
 * Wraps the Windows, file and spooler calls the installer needs into plain strings and booleans.
 * Folder queries return paths ending with a backslash, and the installed file paths are built on
 * top of them. The file paths and driver name use the NT names on NT 4 and 2000 and the other
 * names on every other family. ShowFailure and ShowLastError turn a system error number into the
 * error box and return false, so a failing step can end with return ShowFailure(...).
 */
#include "tools/install/UHelper.h"
#include "common/UGlobal.h"
#include "platform/base/WinError.h"
#include "platform/base/WinMessageText.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"
#include "platform/shell/WinUser.h"
#include "platform/spooler/WinSpool.h"

#include <strings.h>

std::string InstallDir;

namespace {

// Every folder and short-path buffer in this file uses this size.
constexpr DWORD kFolderBuffer = 260;

bool IsNtDriverFamily() {
  BYTE family = GetOSFamily();
  return family == osNT4 || family == osWin2000;
}

// The driver or print-processor folder of the local machine's default
// environment, with a backslash; empty when the spooler cannot say.
using FolderQuery = BOOL (*)(LPSTR, LPSTR, DWORD, LPBYTE, DWORD, LPDWORD);
std::string SpoolerFolder(FolderQuery query) {
  BYTE buffer[kFolderBuffer];
  DWORD needed = 0;
  // Level 1 is asked for. On failure the result is empty, so a path built on it becomes the bare
  // file name.
  if (!query(nullptr, nullptr, 1, buffer, kFolderBuffer, &needed))
    return {};
  return std::string(reinterpret_cast<char *>(buffer)) + "\\";
}

} // namespace

std::string GetWindowsDir() {
  char buffer[kFolderBuffer];
  UINT n = GetWindowsDirectoryA(buffer, kFolderBuffer);
  // A result of 0 is a failure, and one of 260 or more is the size needed, so both fall back to
  // the fixed folder.
  if (n == 0 || n >= kFolderBuffer)
    return "C:\\Windows\\";
  return std::string(buffer, n) + "\\";
}

std::string GetPrinterDriverDir() {
  return SpoolerFolder(GetPrinterDriverDirectoryA);
}

std::string GetPrintProcessorDir() {
  return SpoolerFolder(GetPrintProcessorDirectoryA);
}

std::string GetDriverFilePath() {
  return GetPrinterDriverDir() + (IsNtDriverFamily() ? "htmldrv.dll" : "html.drv");
}

std::string GetGpdFilePath() {
  return GetPrinterDriverDir() + "htmldrv.gpd";
}

std::string GetPrintProcessorFilePath() {
  return GetPrintProcessorDir() + "htmlprnt.dll";
}

std::string GetDriverName() {
  return IsNtDriverFamily() ? "HTMLDriver" : "HTML";
}

std::string GetPrinterPort() {
  return "LPT1:";
}

bool FileInUse(const std::string &path) {
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
    return false;
  // Share mode 0 asks for sole access, so any other open handle makes the open fail. Any failure,
  // access denied included, counts as in use; a missing file was already reported as not in use.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return true;
  CloseHandle(file);
  return false;
}

std::string GetShortPath(const std::string &path) {
  char buffer[kFolderBuffer];
  DWORD n = GetShortPathNameA(path.c_str(), buffer, kFolderBuffer);
  // When the buffer is too small or the call fails, the long path is returned unchanged.
  if (n == 0 || n >= kFolderBuffer)
    return path;
  return std::string(buffer, n);
}

bool PrinterExists() {
  // Records and their names share one buffer, as the spooler fills it.
  alignas(PRINTER_INFO_5A) BYTE buffer[1600];
  DWORD needed = 0, returned = 0;
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, buffer, sizeof buffer, &needed, &returned))
    return false;
  std::string name = GetPrinterName();
  const auto *printers = reinterpret_cast<const PRINTER_INFO_5A *>(buffer);
  // The names point into the same buffer, after the records; a record with no name is skipped.
  for (DWORD i = 0; i < returned; ++i)
    if (printers[i].pPrinterName && strcasecmp(printers[i].pPrinterName, name.c_str()) == 0)
      return true;
  return false;
}

void ShowLastError() {
  ShowFailure(GetLastError(), {});
}

bool ShowFailure(DWORD error, const std::string &doing) {
  char text[1024] = "";
  // If FormatMessageA fails, text stays empty and the box shows only the number.
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error,
                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  std::string box = "Error #: " + std::to_string(error) + "\r\nMessage: " + text;
  if (!doing.empty()) {
    // The system text ends with its line break.
    while (!box.empty() && (box.back() == '\n' || box.back() == '\r'))
      box.pop_back();
    box += "\r\n" + doing;
  }
  ShowErrorBox("Error", box);
  return false;
}

std::string HostName(const std::string &windowsPath) {
  std::string host = ql::ToHostPath(windowsPath);
  return host.empty() ? windowsPath : host;
}

void ShowErrorBox(const std::string &title, const std::string &text) {
  MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}
