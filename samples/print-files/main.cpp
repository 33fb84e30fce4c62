// print-files [--quick-print] [--no-wait] [--no-office] FILE...
//
// Prints files to the product's virtual printer through the engine's print
// run, in this process: StartPrint, PrintFilesCallback with the files as a
// CR LF list, StopPrint. Each file prints through Quick Print (with
// --quick-print, when the viewer's handler is registered: qlview --register)
// or the shell's print verbs, and the run waits for each job unless
// --no-wait; the printed jobs stay in the spool folder for convert.
#include "common/UGlobal.h"
#include "engine/jobstore/JobStoreExports.h"
#include "engine/printing/PrintRun.h"
#include "platform/base/WinNls.h"
#include "platform/fs/HostPath.h"
#include "platform/vcl/SysUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

void WINAPI ShowStatus(const char *status) {
  std::printf("%s\n", status);
}

const char kUsage[] = "usage: print-files [--quick-print] [--no-wait] [--no-office] FILE...\n";

int Usage(const std::string &what = {}) {
  if (!what.empty())
    std::fprintf(stderr, "print-files: %s\n", what.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// The file as a name of the print run's list, or why it cannot be one: a
// missing file, a name with a line break (which would end its line of the
// list) and a name the system cannot write as one of its paths. A host path
// is the usual form; a Windows path of an existing file is taken as written.
std::string ListName(const std::string &file, std::string &problem) {
  if (file.find_first_of("\r\n") != std::string::npos) {
    problem = "a file name holding a line break cannot be printed";
    return {};
  }
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    const int error = errno;
    if (ql::HostTextProblem(file).empty() && FileExists(ql::Utf8ToAnsi(file)))
      return ql::Utf8ToAnsi(file);
    problem = file + ": " + std::strerror(error);
    return {};
  }
  if (std::string text = ql::HostTextProblem(file); !text.empty()) {
    problem = file + ": " + text;
    return {};
  }
  std::error_code ec;
  const std::string host = std::filesystem::absolute(file, ec).lexically_normal().string();
  const std::string windows = ql::ToWindowsPath(host);
  if (ec || windows.empty() || ql::ToHostPath(windows) != host || !FileExists(windows)) {
    problem = file + ": the name cannot be written as a path of this system";
    return {};
  }
  return windows;
}

} // namespace

int main(int argc, char **argv) {
  bool quickPrint = false, wait = true, office = true;
  std::string list;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick-print")
      quickPrint = true;
    else if (a == "--no-wait")
      wait = false;
    else if (a == "--no-office")
      office = false;
    else if (a == "--help")
      return std::fputs(kUsage, stdout), 0;
    else if (a == "--version")
      return std::printf("print-files %s\n", QL_VERSION), 0;
    else if (a.size() > 1 && a[0] == '-')
      return Usage("unknown option " + a);
    else
      names.push_back(a);
  }
  if (names.empty())
    return Usage("no files to print");
  if (std::string problem = ProductProblem(true); !problem.empty()) {
    std::fprintf(stderr, "print-files: %s\n", problem.c_str());
    return 1;
  }
  for (const auto &name : names) {
    std::string problem;
    const std::string listed = ListName(name, problem);
    if (!problem.empty()) {
      std::fprintf(stderr, "print-files: %s\n", problem.c_str());
      return 1;
    }
    list += listed + "\r\n";
  }
  StartPrint();
  int status = 0;
  try {
    const int printed = PrintFilesCallback(&ShowStatus, nullptr, list.c_str(), 0, office, 0,
                                           quickPrint, wait, nullptr);
    std::printf("%d file(s) printed; %d job(s) in the spool folder\n", printed,
                GetPrintedJobCount());
  } catch (const EOleSysError &e) {
    std::fprintf(stderr, "print-files: not printed (error %d):\n%s", int(e.ErrorCode),
                 e.Message().c_str());
    status = 1;
  }
  StopPrint();
  return status;
}
