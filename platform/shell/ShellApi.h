#pragma once
// Shell execution: a file's verb ("open", "print", "printto", ...) runs the
// command its class registers under HKEY_CLASSES_ROOT (.ext -> class ->
// shell\VERB\command). The command is split into arguments by the Windows
// command-line rules before %1, %2... are put in, and the program is started
// directly, without a shell, so no file or printer name can add a command.
#include "platform/shell/WinUser.h"

#include <string>
#include <vector>

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// More than 32 on success; else an error: 2 for a missing file or program,
// SE_ERR_NOASSOC when the file's class has no such verb. A null verb is the
// class's default verb, else "open". parameters give %2, %3...; directory
// (may be null) is the started program's working folder.
HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT show);

#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define STILL_ACTIVE 259

struct SHELLEXECUTEINFOA {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCSTR lpVerb;
  LPCSTR lpFile;
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  INT nShow;
  HINSTANCE hInstApp; // the code ShellExecuteA would return
  void *lpIDList;
  LPCSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess; // with SEE_MASK_NOCLOSEPROCESS: the started program
};

// As ShellExecuteA; TRUE when the program started. With
// SEE_MASK_NOCLOSEPROCESS the program stays this process's child and
// hProcess is its handle (closed with CloseHandle); what it writes on
// standard error is kept (ql::ProcessErrorText).
BOOL ShellExecuteExA(SHELLEXECUTEINFOA *info);
// STILL_ACTIVE while the process runs, then its exit status.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

namespace ql {

// The arguments of a command line by the Windows rules: blanks and tabs
// separate outside double quotes; 2n backslashes before a quote give n
// backslashes and the quote opens or closes; 2n+1 give n and a literal
// quote; "" inside quotes gives a literal quote; other backslashes stay.
std::vector<std::string> SplitCommandLine(const std::string &commandLine);
// One argument quoted so that SplitCommandLine gives it back unchanged.
std::string QuoteArgument(const std::string &argument);

// The arguments of a verb's command: %1 (and %L, %l) the file, %2...%9 the
// parameters in order, %* all parameters, %% a percent sign; a placeholder
// without a value is empty. A command naming neither %1 nor %L gets the file
// as its last argument. Substitution happens inside each argument, so a
// value never becomes more than the argument it stands in.
std::vector<std::string> ExpandVerbCommand(const std::string &command, const std::string &file,
                                           const std::vector<std::string> &parameters);

// Starts a program with these arguments (argument 0 names the program: a
// host path, a Windows path, or a name found beside the running program or
// on PATH) in a folder (host path; empty keeps the current one), without
// waiting for it. 0 on success, else a Win32 error.
DWORD StartDetachedProcess(const std::vector<std::string> &arguments, const std::string &folder);
// Host path of a program named as StartDetachedProcess names it; empty
// when there is none.
std::string FindProgram(const std::string &name);

// What a process of ShellExecuteExA wrote on standard error (its end).
std::string ProcessErrorText(HANDLE process);
// The program that a file's verb runs, as its command names it; empty
// when the file's class has no such verb.
std::string VerbProgramOf(const std::string &file, const char *verb);

// The LibreOffice program (soffice) of this host, empty when there is none;
// $QL_LIBREOFFICE names another program, or none when it is empty.
std::string FindLibreOffice();

// Writes the machine's own verbs: metafiles print through qlprint, plain
// text through qlview, and with LibreOffice, the documents it opens
// (Word, Excel and PowerPoint files among them) print through qlprint;
// with xdg-open on the host, folders, documents and addresses open through
// it. The programs are taken from programFolder when it holds them, else
// where they were found before, else beside the running program or on PATH;
// each command names its program by its full path. A class's key that is
// there is kept, except a command of these programs, which is brought up
// to date. The machine folder's marker "shell-verbs" records what the
// verbs run; they are written again whenever that changes (LibreOffice
// installed later, the program folder set up again somewhere else).
void RegisterDefaultVerbs(const std::string &programFolder = {});

} // namespace ql
