#include "platform/base/Machine.h"
#include "platform/base/WinError.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"
#include "platform/shell/ChildProcess.h"
#include "platform/shell/ShellApi.h"
#include "platform/shell/ShellClasses.h"
#include "platform/vcl/Registry.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

HINSTANCE Result(INT_PTR code) {
  return reinterpret_cast<HINSTANCE>(code);
}

// Win32 errors of starting a program, as the shell reports them.
INT_PTR ShellError(DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
    return SE_ERR_FNF;
  case ERROR_PATH_NOT_FOUND:
    return SE_ERR_PNF;
  case ERROR_ACCESS_DENIED:
    return SE_ERR_ACCESSDENIED;
  default:
    return SE_ERR_OOM;
  }
}

// The file as the started program sees it: a host path for a file or
// folder of the machine, the text itself for an address.
std::string FileArgument(const std::string &file) {
  if (ql::IsShellAddress(file))
    return file;
  const std::string host = ql::ToHostPath(file);
  return host.empty() ? file : host;
}

std::string CommandFor(const std::vector<std::string> &classes, const char *verb) {
  for (const auto &c : classes) {
    std::string v = verb && *verb ? verb : ql::DefaultVerbOf(c);
    if (v.empty())
      v = "open";
    if (std::string command = ql::VerbCommandOf(c, v); !command.empty())
      return command;
  }
  return {};
}

// Writes a key of HKEY_CLASSES_ROOT with its default value unless the key
// is there already.
void SetMissingKey(const std::string &key, const std::string &value) {
  TRegistry registry(KEY_ALL_ACCESS);
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  if (registry.KeyExists(key) || !registry.OpenKey(key, true))
    return;
  registry.WriteString("", value);
}

// The name of a command's program without its folder.
std::string ProgramNameOf(const std::string &command) {
  const auto arguments = ql::SplitCommandLine(command);
  if (arguments.empty())
    return {};
  const std::string &program = arguments[0];
  return program.substr(program.find_last_of("\\/") + 1);
}

// Writes a verb command of the system's own programs: a missing key, or
// one that runs the same program from another place or by another form
// (an earlier set-up, a moved program folder).
void SetOwnCommand(const std::string &key, const std::string &command) {
  TRegistry registry(KEY_ALL_ACCESS);
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  if (registry.KeyExists(key)) {
    if (!registry.OpenKey(key, false))
      return;
    const std::string now = registry.ReadString("");
    if (now == command || ProgramNameOf(now) != ProgramNameOf(command))
      return;
  } else if (!registry.OpenKey(key, true)) {
    return;
  }
  registry.WriteString("", command);
}

// The programs the default verbs run, as the marker records them.
struct VerbPrograms {
  std::string print, viewer, libreOffice, open;

  std::string Text() const {
    return "qlprint=" + print + "\nqlview=" + viewer + "\nlibreoffice=" + libreOffice +
           "\nxdg-open=" + open + "\n";
  }
};

std::string RecordedProgram(const std::string &marker, const std::string &name) {
  const std::string key = "\n" + name + "=";
  const size_t at = ("\n" + marker).find(key);
  if (at == std::string::npos)
    return {};
  const size_t from = at + key.size() - 1, to = marker.find('\n', from);
  return marker.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// A program of the system: in the given folder, else where the verbs found
// it before while it is still there, else beside the running program or
// on PATH; else where the given folder (or else the marker) would have it,
// or its bare name, so that the error of a verb names the missing program.
std::string SystemProgram(const std::string &name, const std::string &folder,
                          const std::string &recorded) {
  if (!folder.empty())
    if (std::string found = ql::FindProgram(folder + "/" + name); !found.empty())
      return found;
  if (!recorded.empty() && !ql::FindProgram(recorded).empty())
    return recorded;
  const std::string found = ql::FindProgram(name);
  if (!found.empty())
    return found;
  if (!folder.empty())
    return folder + "/" + name;
  return recorded.empty() ? name : recorded;
}

void WriteDefaultVerbs(const VerbPrograms &programs) {
  const std::string print = ql::QuoteArgument(programs.print);
  // "--" ends the options: a file name starting with "-" stays a file.
  const std::string printCommand = print + " -- \"%1\"";
  const std::string printToCommand = print + " -P \"%2\" -- \"%1\"";
  SetMissingKey(".emf", "emffile");
  SetOwnCommand("emffile\\shell\\print\\command", printCommand);
  SetOwnCommand("emffile\\shell\\printto\\command", printToCommand);
  // Plain text prints through the viewer, to the product's printer.
  const std::string viewCommand = ql::QuoteArgument(programs.viewer) + " --print -- \"%1\"";
  SetOwnCommand("Quenlith.Text\\shell\\print\\command", viewCommand);
  SetOwnCommand("Quenlith.Text\\shell\\printto\\command", viewCommand);
  for (const char *e : {".txt", ".asc", ".ans"})
    SetMissingKey(e, "Quenlith.Text");
  if (!programs.libreOffice.empty()) {
    // Documents that LibreOffice opens print through qlprint too: the Word,
    // Excel and PowerPoint types and the others it reads.
    SetOwnCommand("Quenlith.Document\\shell\\print\\command", printCommand);
    SetOwnCommand("Quenlith.Document\\shell\\printto\\command", printToCommand);
    for (const char *e :
         {".doc",  ".dot",  ".rtf",  ".wri",  ".xls", ".xlw", ".xlc", ".xlt", ".xlk",
          ".ppt",  ".pps",  ".pot",  ".pdf",  ".odt", ".ods", ".odp", ".odg", ".fodt",
          ".fods", ".fodp", ".docx", ".xlsx", ".pptx", ".htm", ".html", ".png", ".jpg",
          ".jpeg", ".gif",  ".bmp",  ".tif",  ".tiff", ".svg"})
      SetMissingKey(e, "Quenlith.Document");
  }
  if (!programs.open.empty()) {
    const std::string open = ql::QuoteArgument(programs.open) + " \"%1\"";
    SetMissingKey("Folder\\shell\\explore\\command", open);
    for (const char *c : {"Folder", "*", "http", "https", "ftp", "mailto", "file"})
      SetMissingKey(std::string(c) + "\\shell\\open\\command", open);
  }
}

} // namespace

namespace ql {

std::string FindLibreOffice() {
  if (const char *forced = std::getenv("QL_LIBREOFFICE"))
    return *forced && access(forced, X_OK) == 0 ? forced : std::string();
  return FindProgram("soffice");
}

void RegisterDefaultVerbs(const std::string &programFolder) {
  const std::string marker = MachineFile("shell-verbs");
  std::string recorded;
  if (std::ifstream in{marker})
    recorded.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  VerbPrograms programs;
  programs.print = SystemProgram("qlprint", programFolder, RecordedProgram(recorded, "qlprint"));
  programs.viewer = SystemProgram("qlview", programFolder, RecordedProgram(recorded, "qlview"));
  programs.libreOffice = FindLibreOffice();
  programs.open = FindProgram("xdg-open");
  // The verbs are looked at again whenever what they run has changed: a
  // LibreOffice installed later, a program folder set up anew.
  if (programs.Text() == recorded)
    return;
  WriteDefaultVerbs(programs);
  std::ofstream(marker) << programs.Text();
}

std::string VerbProgramOf(const std::string &file, const char *verb) {
  bool isFolder = false;
  if (!IsShellAddress(file)) {
    const DWORD attributes = GetFileAttributesA(file.c_str());
    isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  const auto arguments = SplitCommandLine(CommandFor(ShellClassesOf(file, isFolder), verb));
  return arguments.empty() ? std::string() : arguments[0];
}

} // namespace ql

namespace {

// Runs the file's verb: 0 and the started program's arguments, or the
// shell's error code.
INT_PTR PrepareVerb(LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                    std::vector<std::string> &arguments, std::string &folder) {
  if (!file || !*file)
    return SE_ERR_FNF;
  ql::RegisterDefaultVerbs();
  const std::string name = file;
  bool isFolder = false;
  if (!ql::IsShellAddress(name)) {
    const DWORD attributes = GetFileAttributesA(file);
    if (attributes == INVALID_FILE_ATTRIBUTES)
      return SE_ERR_FNF;
    isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  const std::string command = CommandFor(ql::ShellClassesOf(name, isFolder), verb);
  if (command.empty())
    return SE_ERR_NOASSOC;
  arguments = ql::ExpandVerbCommand(command, FileArgument(name),
                                    ql::SplitCommandLine(parameters ? parameters : ""));
  if (directory && *directory) {
    folder = ql::ToHostPath(directory);
    if (folder.empty())
      return SE_ERR_PNF;
  }
  return 0;
}

} // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT) {
  std::vector<std::string> arguments;
  std::string folder;
  if (const INT_PTR code = PrepareVerb(verb, file, parameters, directory, arguments, folder))
    return Result(code);
  const DWORD error = ql::StartDetachedProcess(arguments, folder);
  return Result(error ? ShellError(error) : 42);
}

BOOL ShellExecuteExA(SHELLEXECUTEINFOA *info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;
  std::vector<std::string> arguments;
  std::string folder;
  INT_PTR code = PrepareVerb(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory,
                             arguments, folder);
  if (code == 0) {
    DWORD error = 0;
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
      std::unique_ptr<ql::ChildProcess> child;
      error = ql::ChildProcess::Start(arguments, folder, child);
      if (!error)
        info->hProcess = ql::RegisterHandle(std::move(child));
    } else {
      error = ql::StartDetachedProcess(arguments, folder);
    }
    code = error ? ShellError(error) : 42;
  }
  info->hInstApp = Result(code);
  if (code <= 32) {
    SetLastError(code == SE_ERR_NOASSOC ? ERROR_NO_ASSOCIATION : DWORD(code));
    return FALSE;
  }
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto *child = ql::LookupHandleAs<ql::ChildProcess>(process);
  if (!child || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = child->Ended() ? child->ExitCode() : STILL_ACTIVE;
  return TRUE;
}

namespace ql {

std::string ProcessErrorText(HANDLE process) {
  auto *child = LookupHandleAs<ChildProcess>(process);
  return child ? child->ErrorText() : std::string();
}

} // namespace ql
