#include "engine/printing/OfficePrinting.h"

#include "engine/printing/PrintStatus.h"
#include "platform/vcl/SysUtils.h"

namespace {

// Without the application every existing file of the group goes to the
// one-file printer, each announced first.
void PrintGroupByShell(TPrintStatusCallback StatusCallback, HWND Handle,
                       const std::vector<std::string> &Files, bool QuickViewPrinting, bool Wait,
                       std::int16_t &PrintedCount, std::string &FailedFiles, IDispatch *Events) {
  for (const auto &file : Files) {
    if (!FileExists(file))
      continue;
    ReportPrintStatus(Events, StatusCallback, "Printing " + file + "...");
    if (PrintOneFile(Handle, file, QuickViewPrinting, Wait))
      ++PrintedCount;
    else
      FailedFiles += file + "\r\n";
  }
}

} // namespace

// No Office application can be started on this machine yet: each group
// takes the road the printers take when their application is missing.
void PrintWordFiles(TPrintStatusCallback StatusCallback, HWND Handle,
                    const std::vector<std::string> &Files, bool, bool, bool QuickViewPrinting,
                    bool Wait, std::int16_t &PrintedCount, std::string &FailedFiles,
                    IDispatch *Events) {
  PrintGroupByShell(StatusCallback, Handle, Files, QuickViewPrinting, Wait, PrintedCount,
                    FailedFiles, Events);
}

void PrintExcelFiles(TPrintStatusCallback StatusCallback, HWND Handle,
                     const std::vector<std::string> &Files, bool, bool QuickViewPrinting, bool Wait,
                     std::int16_t &PrintedCount, std::string &FailedFiles, IDispatch *Events) {
  PrintGroupByShell(StatusCallback, Handle, Files, QuickViewPrinting, Wait, PrintedCount,
                    FailedFiles, Events);
}

void PrintPowerPointFiles(TPrintStatusCallback StatusCallback, HWND Handle,
                          const std::vector<std::string> &Files, bool, bool QuickViewPrinting,
                          bool Wait, std::int16_t &PrintedCount, std::string &FailedFiles,
                          IDispatch *Events) {
  PrintGroupByShell(StatusCallback, Handle, Files, QuickViewPrinting, Wait, PrintedCount,
                    FailedFiles, Events);
}
