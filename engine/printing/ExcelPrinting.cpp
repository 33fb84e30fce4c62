#include "common/UGlobal.h"
#include "engine/printing/OfficeGroup.h"
#include "engine/printing/OfficePrinting.h"
#include "platform/base/WinNls.h"
#include "platform/office/OfficeServer.h"
#include "platform/vcl/SysUtils.h"

namespace {

// One call of the Excel printer.
class TExcelPrinter {
public:
  explicit TExcelPrinter(TOfficeGroup &run) : group(run) {}

  void Run(const std::vector<std::string> &Files, bool OfficeVisible) {
    Connected = TOfficeGroup::Connect(ExcelApp);
    const LCID lcid = GetUserDefaultLCID();
    if (Connected) {
      try {
        ExcelApp->SetVisible(OfficeVisible, lcid);
      } catch (...) {
        ExcelApp.Disconnect();
        Connected = false;
      }
    }
    group.ForEachFile(Files, Connected, [&](const std::string &file) { PrintFile(file, lcid); });
    if (Connected)
      TOfficeGroup::Quit(ExcelApp, [this] { ExcelApp->Quit(); });
  }

private:
  void PrintFile(const std::string &file, LCID lcid) {
    bool printed = false;
    Workbook.reset();
    try {
      Workbook = ExcelApp->GetWorkbooks()->Open(file, false, lcid);
      Workbook->PrintOut(1, false, GetPrinterName(), lcid);
      printed = true;
      group.CountPrinted();
    } catch (...) {
      CloseWorkbook(lcid);
      if (!printed)
        group.PrintByShell(file);
    }
    CloseWorkbook(lcid);
  }

  void CloseWorkbook(LCID lcid) {
    if (!Workbook)
      return;
    auto workbook = std::move(Workbook);
    workbook->Close(Excel::xlDoNotSaveChanges, lcid);
  }

  TOfficeGroup &group;
  TExcelApplication ExcelApp;
  bool Connected = false;
  Office::Ref<Excel::Workbook> Workbook;
};

} // namespace

void PrintExcelFiles(TPrintStatusCallback StatusCallback, HWND Handle,
                     const std::vector<std::string> &Files, bool OfficeVisible,
                     bool QuickViewPrinting, bool Wait, std::int16_t &PrintedCount,
                     std::string &FailedFiles, IDispatch *Events) {
  TOfficeGroup group(StatusCallback, Handle, QuickViewPrinting, Wait, PrintedCount, FailedFiles,
                     Events);
  TExcelPrinter(group).Run(Files, OfficeVisible);
}
