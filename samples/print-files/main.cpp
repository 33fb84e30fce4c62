// print-files [--quick-print] [--no-wait] [--no-office] FILE...
//
// Prints files to the product's virtual printer through the engine's print
// run, in this process: StartPrint, PrintFilesCallback with the files as a
// CR LF list, StopPrint. Each file prints through Quick Print (with
// --quick-print, when the viewer's handler is registered: qlview --register)
// or the shell's print verbs, and the run waits for each job unless
// --no-wait; the printed jobs stay in the spool folder for convert.
#include "engine/jobstore/JobStoreExports.h"
#include "engine/printing/PrintRun.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/RegistryStore.h"
#include "platform/vcl/SysUtils.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void WINAPI ShowStatus(const char *status) {
  std::printf("%s\n", status);
}

int Usage(const std::string &what = {}) {
  if (!what.empty())
    std::fprintf(stderr, "print-files: %s\n", what.c_str());
  std::fprintf(stderr, "usage: print-files [--quick-print] [--no-wait] [--no-office] FILE...\n");
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  bool quickPrint = false, wait = true, office = true;
  std::string list;
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick-print")
      quickPrint = true;
    else if (a == "--no-wait")
      wait = false;
    else if (a == "--no-office")
      office = false;
    else if (a == "--help")
      return Usage(), 0;
    else if (a.size() > 1 && a[0] == '-')
      return Usage("unknown option " + a);
    else {
      list += (a[0] == '/' || a.find(':') == std::string::npos ? ql::ToWindowsPath(a) : a) + "\r\n";
      ++files;
    }
  }
  if (files == 0)
    return Usage("no files to print");
  if (std::string problem = ql::reg::MachineProblem(true); !problem.empty()) {
    std::fprintf(stderr, "print-files: %s\n", problem.c_str());
    return 1;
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
