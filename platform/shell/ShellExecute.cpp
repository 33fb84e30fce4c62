#include "platform/base/Machine.h"
#include "platform/base/WinError.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"
#include "platform/shell/ShellApi.h"
#include "platform/shell/ShellClasses.h"
#include "platform/vcl/Registry.h"

#include <cstdlib>
#include <fstream>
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

} // namespace

namespace ql {

std::string FindLibreOffice() {
  if (const char *forced = std::getenv("QL_LIBREOFFICE"))
    return *forced && access(forced, X_OK) == 0 ? forced : std::string();
  return FindProgram("soffice");
}

void RegisterDefaultVerbs() {
  const std::string marker = MachineFile("shell-verbs");
  if (std::ifstream(marker))
    return;
  SetMissingKey(".emf", "emffile");
  SetMissingKey("emffile\\shell\\print\\command", "qlprint \"%1\"");
  SetMissingKey("emffile\\shell\\printto\\command", "qlprint -P \"%2\" \"%1\"");
  if (!FindLibreOffice().empty()) {
    // Documents that LibreOffice opens print through qlprint too.
    SetMissingKey("Quenlith.Document\\shell\\print\\command", "qlprint \"%1\"");
    SetMissingKey("Quenlith.Document\\shell\\printto\\command", "qlprint -P \"%2\" \"%1\"");
    for (const char *e : {".pdf",  ".odt",  ".ods",  ".odp", ".odg",  ".fodt", ".fods", ".fodp",
                          ".docx", ".xlsx", ".pptx", ".rtf", ".htm",  ".html", ".png",  ".jpg",
                          ".jpeg", ".gif",  ".bmp",  ".tif", ".tiff", ".svg"})
      SetMissingKey(e, "Quenlith.Document");
  }
  if (!FindProgram("xdg-open").empty()) {
    const std::string open = "xdg-open \"%1\"";
    SetMissingKey("Folder\\shell\\explore\\command", open);
    for (const char *c : {"Folder", "*", "http", "https", "ftp", "mailto", "file"})
      SetMissingKey(std::string(c) + "\\shell\\open\\command", open);
  }
  std::ofstream(marker) << "written\n";
}

} // namespace ql

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT) {
  if (!file || !*file)
    return Result(SE_ERR_FNF);
  ql::RegisterDefaultVerbs();
  const std::string name = file;
  bool isFolder = false;
  if (!ql::IsShellAddress(name)) {
    const DWORD attributes = GetFileAttributesA(file);
    if (attributes == INVALID_FILE_ATTRIBUTES)
      return Result(SE_ERR_FNF);
    isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  const std::string command = CommandFor(ql::ShellClassesOf(name, isFolder), verb);
  if (command.empty())
    return Result(SE_ERR_NOASSOC);
  const auto arguments = ql::ExpandVerbCommand(command, FileArgument(name),
                                               ql::SplitCommandLine(parameters ? parameters : ""));
  std::string folder;
  if (directory && *directory) {
    folder = ql::ToHostPath(directory);
    if (folder.empty())
      return Result(SE_ERR_PNF);
  }
  const DWORD error = ql::StartDetachedProcess(arguments, folder);
  return Result(error ? ShellError(error) : 42);
}
