/*
 * Prints a list of workbooks through a newly started Excel instance and falls back to printing by
 * the shell for a file Excel cannot print. Run connects, lets the group walk the files with
 * PrintFile, then quits the instance if it is still connected. PrintFile opens, prints and closes
 * each workbook, and starts a fresh instance whenever the application has ended or a shell print
 * has disconnected it.
 */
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
    const LCID lcid = GetUserDefaultLCID();
    Connect(OfficeVisible, lcid);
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
      bool ended = TOfficeGroup::ApplicationEnded(std::current_exception());
      // The quiet close runs whatever the error was; a disconnect seen by either check leads to a
      // restart.
      ended = CloseWorkbook(lcid, true) || ended;
      if (!printed) {
        group.PrintByShellWithout(ExcelApp, file);
        ended = true; // a new instance takes the rest of the list
      }
      if (ended)
        Restart(lcid);
      return;
    }
    // After a good print, a close that finds the application ended also restarts it for the next
    // file.
    if (CloseWorkbook(lcid, false))
      Restart(lcid);
  }

  void Connect(bool OfficeVisible, LCID lcid) {
    Visible = OfficeVisible;
    Connected = TOfficeGroup::Connect(ExcelApp);
    if (!Connected)
      return;
    try {
      ExcelApp->SetVisible(OfficeVisible, lcid);
    } catch (...) {
      // A server that refuses the visibility setting is dropped and counted as not connected.
      ExcelApp.Disconnect();
      Connected = false;
    }
  }

  // A new instance in place of one that has ended.
  void Restart(LCID lcid) {
    ExcelApp.Disconnect();
    Connect(Visible, lcid);
  }

  // True when the application has ended.
  bool CloseWorkbook(LCID lcid, bool quietly) {
    if (!Workbook)
      return false;
    // Moving the reference out leaves Workbook empty even if Close throws, so a second call
    // returns false at once.
    auto workbook = std::move(Workbook);
    return TOfficeGroup::CloseDocument(
        [&] { workbook->Close(Excel::xlDoNotSaveChanges, lcid); }, quietly);
  }

  TOfficeGroup &group;
  TExcelApplication ExcelApp;
  bool Connected = false;
  bool Visible = false;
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
