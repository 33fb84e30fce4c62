#pragma once
// The print run: prints the caller's files to the virtual printer, waits for
// the jobs of shell-printed files, and turns the spool files into jobs.
#include "common/QLServerTypeLib.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" {

using TPrintStatusCallback = void(WINAPI *)(const char *status);

// Bracket a print run: StartPrint takes the print lock (re-entrant for its
// thread) and sets the print flag; StopPrint releases it and clears the flag.
__attribute__((visibility("default"))) void WINAPI StartPrint();
__attribute__((visibility("default"))) void WINAPI StopPrint();

// Prints every existing file of the CR LF list and returns how many printed;
// a run that leaves files unprinted raises EOleSysError with code 102 and the
// failed names (each followed by CR LF) as its message. Events may be null.
__attribute__((visibility("default"))) std::int16_t WINAPI
PrintFiles(HWND Handle, const char *Filenames, BYTE ExtractWordHeadings, BYTE UseOfficeAutomation,
           BYTE OfficeVisible, BYTE QuickViewPrinting, BYTE Wait, IDispatch *Events);
__attribute__((visibility("default"))) std::int16_t WINAPI
PrintFilesCallback(TPrintStatusCallback StatusCallback, HWND Handle, const char *Filenames,
                   BYTE ExtractWordHeadings, BYTE UseOfficeAutomation, BYTE OfficeVisible,
                   BYTE QuickViewPrinting, BYTE Wait, IDispatch *Events);
}

// The names of the CR LF list that name existing files, in list order: an
// empty line ends the list and a last name without CR LF is not taken.
std::vector<std::string> ParsePrintFileList(const std::string &filenames);

// Prints one file through Quick Print or the shell's print verbs; inside a
// print run and with Wait, waits until its job arrives or the user cancels.
bool PrintOneFile(HWND Handle, const std::string &FileName, bool QuickViewPrinting, bool Wait);
// The same, giving why a file did not print when that is known beyond the
// shell's code: the message of the program that failed to print it, or the
// program of its print command that is missing. The wait ends on the job of
// this file only, and when the program that prints it has ended with a
// failure before its job came.
bool PrintOneFile(HWND Handle, const std::string &FileName, bool QuickViewPrinting, bool Wait,
                  std::string &Reason);

// Whether a print run is open (between StartPrint and StopPrint).
bool PrintStarted();
