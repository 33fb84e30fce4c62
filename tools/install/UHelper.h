#pragma once
// The installer's helpers: its own folder, the Windows and spooler folders,
// the installed file paths and names of each Windows family, the in-use
// test, short paths, the printer lookup and the error box.
#include "platform/base/WinTypes.h"

#include <string>

// The installer's own folder, ending with a backslash; every source file
// is taken from it or from its family subfolder.
extern std::string InstallDir;

std::string GetWindowsDir();
std::string GetPrinterDriverDir();
std::string GetPrintProcessorDir();
std::string GetDriverFilePath();
std::string GetGpdFilePath();
std::string GetPrintProcessorFilePath();
std::string GetDriverName();
std::string GetPrinterPort();

// True when the file exists and cannot be opened for reading and writing
// without sharing.
bool FileInUse(const std::string &path);
// The short form of the path, or the path itself when there is none.
std::string GetShortPath(const std::string &path);
// Whether a local printer is called GetPrinterName(), case ignored; false
// also when the printers cannot be listed into 1600 bytes.
bool PrinterExists();
// Shows the last error's number and system text in the "Error" box.
void ShowLastError();
// The "Error" box of the error's number and system text, followed by a
// line that says what failed (naming the file) when doing is not empty.
// Always false, for the step that failed to return.
bool ShowFailure(DWORD error, const std::string &doing);
// The host path of a Windows path, for the error box; the Windows path
// itself when it has no host path.
std::string HostName(const std::string &windowsPath);
// The installer's error box: shown on a display, else its title and text
// go to standard error.
void ShowErrorBox(const std::string &title, const std::string &text);
