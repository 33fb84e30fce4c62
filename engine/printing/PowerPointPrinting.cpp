/*
 * Prints a list of presentations through a PowerPoint automation instance, one at a time, and
 * sends the files it cannot take to the one-file printer of the shared TOfficeGroup. Run connects
 * once, hands each file to PrintFile and quits the instance at the end. An ended instance, or a
 * file that failed to print, makes PrintFile drop the instance and connect a new one, so Connected
 * can change partway through the list.
 */
#include "common/UGlobal.h"
#include "engine/jobstore/JobStore.h"
#include "engine/jobstore/SpoolFile.h"
#include "engine/printing/OfficeGroup.h"
#include "engine/printing/OfficePrinting.h"
#include "platform/base/WinNls.h"
#include "platform/office/OfficeServer.h"
#include "platform/vcl/SysUtils.h"

namespace {

// One call of the PowerPoint printer.
class TPowerPointPrinter {
public:
  explicit TPowerPointPrinter(TOfficeGroup &run) : group(run) {}

  void Run(const std::vector<std::string> &Files) {
    // ForEachFile holds Connected by reference, so when Restart cannot start a new instance, the
    // files still to come go to the one-file printer.
    Connected = TOfficeGroup::Connect(PowerPointApp);
    group.ForEachFile(Files, Connected, [this](const std::string &file) { PrintFile(file); });
    if (Connected)
      TOfficeGroup::Quit(PowerPointApp, [this] { PowerPointApp->Quit(); });
  }

private:
  void PrintFile(const std::string &file) {
    bool printed = false;
    // Cleared first so that a close after an error sees only this file's presentation and never
    // restores a printer read for an earlier file.
    Presentation.reset();
    SavedPrinter.clear();
    try {
      Presentation = PowerPointApp->GetPresentations()->Open(file);
      // When GetOSFamily reports 1, the slides become a job directly; otherwise they print to the
      // printer GetPrinterName gives.
      if (GetOSFamily() == 1)
        ExportSlides(file);
      else
        PrintSlides();
      printed = true;
      group.CountPrinted();
    } catch (...) {
      bool ended = TOfficeGroup::ApplicationEnded(std::current_exception());
      ended = ClosePresentation(true) || ended;
      // A file that failed before it was counted goes to the shell, and the instance is then
      // always replaced; an error after the count replaces the instance only when it has ended.
      if (!printed) {
        group.PrintByShellWithout(PowerPointApp, file);
        ended = true; // a new instance takes the rest of the list
      }
      if (ended)
        Restart();
      return;
    }
    // True here means the instance ended while closing; the file stays counted.
    if (ClosePresentation(false))
      Restart();
  }

  // A new instance in place of one that has ended.
  void Restart() {
    PowerPointApp.Disconnect();
    Connected = TOfficeGroup::Connect(PowerPointApp);
  }

  // Windows 95/98/Me: each slide exported as a Windows metafile becomes a
  // page of a new job; nothing is printed.
  void ExportSlides(const std::string &file) {
    TSpoolFile job;
    job.CreateNew(NextJobFileName());
    job.SetDocument("Microsoft PowerPoint - " + ql::WideToAnsi(Presentation->Name()) +
                        ExtractFileExt(file),
                    -1);
    auto slides = Presentation->GetSlides();
    const long n = slides->Count();
    const std::string folder = GetSpoolFolder();
    // Slides are numbered from 1: slide 3 is exported to the spool folder under the base name "3",
    // and its page file "3.wmf" is appended to the job and then deleted.
    for (long i = 1; i <= n; ++i) {
      const std::string base = folder + std::to_string(i);
      slides->Item(i)->Export(base, "WMF", 1, 1);
      job.AppendPageFile(base + ".wmf");
      if (FileExists(base + ".wmf"))
        DeleteFile(base + ".wmf");
    }
    job.Save();
    job.Close();
  }

  void PrintSlides() {
    auto options = Presentation->GetPrintOptions();
    // Read before the switch so that ClosePresentation can put it back.
    SavedPrinter = options->GetActivePrinter();
    options->SetActivePrinter(GetPrinterName());
    options->SetPrintColorType(PowerPoint::ppPrintColor);
    options->SetPrintInBackground(PowerPoint::msoFalse);
    const long count = Presentation->GetSlides()->Count();
    if (count > 0)
      Presentation->PrintOut(1, count, 1, PowerPoint::msoCTrue);
  }

  // True when the application has ended.
  bool ClosePresentation(bool quietly) {
    if (!Presentation)
      return false;
    // Moved out first, so Presentation is empty even when closing throws, and no later call tries
    // to close it again.
    auto presentation = std::move(Presentation);
    return TOfficeGroup::CloseDocument(
        [&] {
          if (!SavedPrinter.empty())
            presentation->GetPrintOptions()->SetActivePrinter(SavedPrinter);
          presentation->Close();
        },
        quietly);
  }

  TOfficeGroup &group;
  TPowerPointApplication PowerPointApp;
  bool Connected = false;
  Office::Ref<PowerPoint::Presentation> Presentation;
  std::string SavedPrinter;
};

} // namespace

void PrintPowerPointFiles(TPrintStatusCallback StatusCallback, HWND Handle,
                          const std::vector<std::string> &Files, bool, bool QuickViewPrinting,
                          bool Wait, std::int16_t &PrintedCount, std::string &FailedFiles,
                          IDispatch *Events) {
  TOfficeGroup group(StatusCallback, Handle, QuickViewPrinting, Wait, PrintedCount, FailedFiles,
                     Events);
  TPowerPointPrinter(group).Run(Files);
}
