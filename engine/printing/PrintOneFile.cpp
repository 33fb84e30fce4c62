#include "common/UGlobal.h"
#include "engine/jobstore/JobStoreExports.h"
#include "engine/printing/PrintRun.h"
#include "engine/printing/QuickView.h"
#include "engine/printing/WaitForm.h"
#include "platform/base/WinTime.h"
#include "platform/shell/ShellApi.h"
#include "platform/vcl/SysUtils.h"

namespace {

bool ShellPrinted(HINSTANCE code) {
  return reinterpret_cast<INT_PTR>(code) > 32;
}

// Scans the spool folder until a job arrives or the user cancels in the
// wait window, which shows once 3000 ms have passed. Between scans the
// thread waits up to 100 ms for messages instead of scanning on at once.
bool WaitForPrintedJob() {
  TWaitForm form;
  const DWORD start = GetTickCount();
  while (!form.CancelPressed) {
    if (ScanForPrintedJobs() > 0)
      break;
    if (!form.IsVisible() && DWORD(GetTickCount() - start) >= 3000)
      form.Show();
    WaitForMessages(100);
  }
  return !form.CancelPressed;
}

} // namespace

bool PrintOneFile(HWND Handle, const std::string &FileName, bool QuickViewPrinting, bool Wait) {
  if (!FileExists(FileName))
    return false;
  bool printed = QuickViewPrinting && QuickViewPrint(Handle, FileName);
  if (!printed) {
    const std::string parameters = "\"" + GetPrinterName() + "\" \"\" \"\"";
    printed = ShellPrinted(ShellExecuteA(Handle, "printto", FileName.c_str(), parameters.c_str(),
                                         nullptr, SW_HIDE)) ||
              ShellPrinted(ShellExecuteA(Handle, "print", FileName.c_str(), parameters.c_str(),
                                         nullptr, SW_HIDE));
  }
  if (printed && Wait && PrintStarted())
    printed = WaitForPrintedJob();
  return printed;
}
