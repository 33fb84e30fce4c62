#include "common/UGlobal.h"
#include "engine/printing/PrintRun.h"
#include "engine/printing/PrintedJobWatch.h"
#include "engine/printing/QuickView.h"
#include "engine/printing/WaitForm.h"
#include "platform/base/KernelObject.h"
#include "platform/base/WinTime.h"
#include "platform/fs/HostPath.h"
#include "platform/shell/ShellApi.h"
#include "platform/vcl/SysUtils.h"

#include <optional>

namespace {

// The program a verb started, closed when the attempt is over.
class TStartedProgram {
public:
  TStartedProgram() = default;
  ~TStartedProgram() {
    if (Process)
      CloseHandle(Process);
  }
  TStartedProgram(const TStartedProgram &) = delete;
  TStartedProgram &operator=(const TStartedProgram &) = delete;

  // Runs the file's verb; the shell's code (more than 32 when started).
  INT_PTR Start(HWND Handle, const char *verb, const std::string &FileName,
                const std::string &parameters) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = Handle;
    info.lpVerb = verb;
    info.lpFile = FileName.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    ShellExecuteExA(&info);
    Process = info.hProcess;
    return reinterpret_cast<INT_PTR>(info.hInstApp);
  }
  // The program ended with a failure: its exit status is not 0.
  bool Failed() const {
    DWORD code = STILL_ACTIVE;
    return Process && GetExitCodeProcess(Process, &code) && code != STILL_ACTIVE && code != 0;
  }
  // Why it failed: what it wrote on standard error, else its status.
  std::string Failure(const std::string &command) const {
    std::string text = ql::ProcessErrorText(Process);
    for (char &c : text)
      if (c == '\r' || c == '\n')
        c = ' ';
    DWORD code = 0;
    GetExitCodeProcess(Process, &code);
    return text.empty() ? "the print command " + command + " ended with exit status " +
                              std::to_string(code)
                        : text;
  }

private:
  HANDLE Process = nullptr;
};

// The printer as the first parameter of the verbs: between double quotes,
// and quoted by the command-line rules, so that a name holding a double
// quote or ending in a backslash still comes through as one argument.
std::string PrinterParameter(const std::string &printer) {
  const std::string quoted = ql::QuoteArgument(printer);
  if (!quoted.empty() && quoted[0] == '"')
    return quoted;
  size_t slashes = 0;
  while (slashes < printer.size() && printer[printer.size() - 1 - slashes] == '\\')
    ++slashes;
  return "\"" + printer + std::string(slashes, '\\') + "\"";
}

// Scans the spool folder until the file's job arrives, the program that
// prints it ends with a failure, or the user cancels in the wait window,
// which shows once 3000 ms have passed. Between scans the thread waits up
// to 100 ms for messages instead of scanning on at once.
bool WaitForPrintedJob(TPrintedJobWatch &watch, const TStartedProgram &program,
                       const std::string &command, std::string &Reason) {
  TWaitForm form;
  const DWORD start = GetTickCount();
  while (!form.CancelPressed) {
    if (watch.JobArrived())
      return true;
    if (program.Failed()) {
      // Its job may have come just before it ended.
      if (watch.JobArrived())
        return true;
      Reason = program.Failure(command);
      return false;
    }
    if (!form.IsVisible() && DWORD(GetTickCount() - start) >= 3000)
      form.Show();
    WaitForMessages(100);
  }
  return false;
}

// The host folder of the product's programs, where the verbs find them;
// empty when the product's folder is not known.
std::string ProgramsFolder() {
  try {
    const std::string root = ql::ToHostPath(GetRootFolder());
    return root.empty() ? std::string() : root + "bin";
  } catch (const Exception &) {
    return {};
  }
}

} // namespace

bool PrintOneFile(HWND Handle, const std::string &FileName, bool QuickViewPrinting, bool Wait) {
  std::string reason;
  return PrintOneFile(Handle, FileName, QuickViewPrinting, Wait, reason);
}

bool PrintOneFile(HWND Handle, const std::string &FileName, bool QuickViewPrinting, bool Wait,
                  std::string &Reason) {
  if (!FileExists(FileName))
    return false;
  ql::RegisterDefaultVerbs(ProgramsFolder());
  // The jobs there are before the file prints are not its job.
  std::optional<TPrintedJobWatch> watch;
  if (Wait && PrintStarted())
    watch.emplace(FileName);
  bool printed = QuickViewPrinting && QuickViewPrint(Handle, FileName);
  TStartedProgram program;
  const char *verb = "printto";
  if (!printed) {
    const std::string parameters = PrinterParameter(GetPrinterName()) + " \"\" \"\"";
    INT_PTR code = program.Start(Handle, verb, FileName, parameters);
    if (code <= 32) {
      verb = "print";
      code = program.Start(Handle, verb, FileName, parameters);
    }
    printed = code > 32;
    if (code == SE_ERR_FNF)
      Reason = "the program of its print command was not found: " +
               ql::VerbProgramOf(FileName, verb);
  }
  if (printed && watch)
    printed = WaitForPrintedJob(*watch, program, ql::VerbProgramOf(FileName, verb), Reason);
  return printed;
}
