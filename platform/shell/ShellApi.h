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

// The LibreOffice program (soffice) of this host, empty when there is none;
// $QL_LIBREOFFICE names another program, or none when it is empty.
std::string FindLibreOffice();

// Writes the machine's own verbs once per machine folder (only keys that
// are missing): metafiles print through qlprint, and with xdg-open on the
// host, folders, documents and addresses open through it; with LibreOffice,
// the documents it opens print through qlprint.
void RegisterDefaultVerbs();

} // namespace ql
