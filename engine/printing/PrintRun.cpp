/*
 * Runs one print call: the caller's CR LF list is parsed, each file is sorted by its Office kind,
 * and every other file is printed on its own through PrintOneFile. The Word, Excel and PowerPoint
 * groups follow. The spool folder is then scanned and the queue cleaned. A run that printed fewer
 * files than the list named raises an error carrying the failed names. StartPrint and StopPrint
 * bracket runs with one lock.
 */
#include "engine/printing/PrintRun.h"

#include "engine/jobstore/JobStoreExports.h"
#include "engine/printing/OfficeFileKind.h"
#include "engine/printing/OfficePrinting.h"
#include "engine/printing/PrintStatus.h"
#include "platform/com/ComPtr.h"
#include "platform/vcl/SyncObjs.h"
#include "platform/vcl/SysUtils.h"

#include <atomic>

namespace {

// Made when the library is loaded, freed when it is unloaded.
TCriticalSection PrintLock;
// StartPrint sets this only once the lock is held; PrintStarted reads it without the lock, hence
// the atomic.
std::atomic<bool> PrintStartedFlag{false};

// The code of an incomplete run, carried by the error it raises.
constexpr HRESULT IncompletePrintRun = 102;

} // namespace

bool PrintStarted() {
  return PrintStartedFlag;
}

void WINAPI StartPrint() {
  PrintLock.Enter();
  PrintStartedFlag = true;
}

void WINAPI StopPrint() {
  PrintLock.Leave();
  PrintStartedFlag = false;
}

// Example: "a\r\nb\r\n" gives a then b, and the rest is then shorter than 2, so the loop stops; in
// "a\r\n\r\nb\r\n" the empty line gives end 0 and b is never read; in "a\r\nb" the rest "b" is too
// short, so b is not taken. Names that do not exist are dropped.
std::vector<std::string> ParsePrintFileList(const std::string &filenames) {
  std::vector<std::string> files;
  std::string rest = filenames;
  size_t end = rest.find("\r\n");
  while (end != std::string::npos && end >= 1) {
    const std::string name = rest.substr(0, end);
    if (FileExists(name))
      files.push_back(name);
    rest = rest.substr(end + 2);
    if (rest.size() < 2)
      break;
    end = rest.find("\r\n");
  }
  return files;
}

std::int16_t WINAPI PrintFilesCallback(TPrintStatusCallback StatusCallback, HWND Handle,
                                       const char *Filenames, BYTE ExtractWordHeadings,
                                       BYTE UseOfficeAutomation, BYTE OfficeVisible,
                                       BYTE QuickViewPrinting, BYTE Wait, IDispatch *Events) {
  // Keeps the sink referenced for the whole call, over every event fired below.
  const ql::ComPtr<IDispatch> holdEvents(Events);
  std::int16_t PrintedCount = 0;
  std::string FailedFiles;
  // Why files failed, where that is known; after the list and an empty
  // line, so that the list itself still reads as a file list.
  std::string Reasons;
  std::vector<std::string> wordFiles, excelFiles, powerPointFiles;
  // A null list is treated as an empty one.
  const std::vector<std::string> files = ParsePrintFileList(Filenames ? Filenames : "");
  for (const auto &file : files) {
    BYTE kind = GetOfficeFileKind(file);
    // With Quick Print, or without automation, every file takes the one-file path, Office files
    // included.
    if (QuickViewPrinting || !UseOfficeAutomation)
      kind = OfficeKindOther;
    if (kind == OfficeKindWord) {
      wordFiles.push_back(file);
    } else if (kind == OfficeKindExcel) {
      excelFiles.push_back(file);
    } else if (kind == OfficeKindPowerPoint) {
      powerPointFiles.push_back(file);
    } else {
      std::string reason;
      if (PrintOneFile(Handle, file, QuickViewPrinting, Wait, reason))
        ++PrintedCount;
      else
        FailedFiles += file + "\r\n";
      if (!reason.empty())
        Reasons += file + ": " + reason + "\r\n";
      FirePrintFileStatus(Events, "Printing " + file + "...");
    }
  }
  // The Office groups run after all other files, in the order Word, Excel, PowerPoint, and each
  // only when it holds a file.
  if (!wordFiles.empty())
    PrintWordFiles(StatusCallback, Handle, wordFiles, ExtractWordHeadings, OfficeVisible,
                   QuickViewPrinting, Wait, PrintedCount, FailedFiles, Events);
  if (!excelFiles.empty())
    PrintExcelFiles(StatusCallback, Handle, excelFiles, OfficeVisible, QuickViewPrinting, Wait,
                    PrintedCount, FailedFiles, Events);
  if (!powerPointFiles.empty())
    PrintPowerPointFiles(StatusCallback, Handle, powerPointFiles, OfficeVisible, QuickViewPrinting,
                         Wait, PrintedCount, FailedFiles, Events);
  // Runs before the check below, so the jobs of the files that did print are taken even when the
  // run then raises.
  ScanForPrintedJobs();
  CleanPrintQueue();
  // files counts only names that existed when parsed; with 3 listed and 2 printed, the error
  // carries the failed name, then an empty line and the known reasons.
  if (std::int16_t(files.size()) > PrintedCount)
    throw EOleSysError(Reasons.empty() ? FailedFiles : FailedFiles + "\r\n" + Reasons,
                       IncompletePrintRun, 0);
  return PrintedCount;
}

std::int16_t WINAPI PrintFiles(HWND Handle, const char *Filenames, BYTE ExtractWordHeadings,
                               BYTE UseOfficeAutomation, BYTE OfficeVisible, BYTE QuickViewPrinting,
                               BYTE Wait, IDispatch *Events) {
  const ql::ComPtr<IDispatch> holdEvents(Events);
  return PrintFilesCallback(nullptr, Handle, Filenames, ExtractWordHeadings, UseOfficeAutomation,
                            OfficeVisible, QuickViewPrinting, Wait, Events);
}
