/*
 * Holds the state shared by one Office printing run: the caller's status callback and event sink,
 * the counters it fills through references, and the last percentage reported. Applications are
 * always connected as new instances.
 */
#include "engine/printing/OfficeGroup.h"

#include "engine/printing/PrintStatus.h"
#include "platform/com/ComTypes.h"

#include <cmath>

TOfficeGroup::TOfficeGroup(TPrintStatusCallback StatusCallback, HWND Handle, bool QuickViewPrinting,
                           bool Wait, std::int16_t &PrintedCount, std::string &FailedFiles,
                           IDispatch *Events)
    : statusCallback(StatusCallback), handle(Handle), quickViewPrinting(QuickViewPrinting),
      wait(Wait), printedCount(PrintedCount), failedFiles(FailedFiles), events(Events) {}

void TOfficeGroup::Report(const std::string &text) const {
  ReportPrintStatus(events.get(), statusCallback, text);
}

// A successful shell print adds to printedCount; a failed one appends the file and CRLF to
// failedFiles.
void TOfficeGroup::PrintByShell(const std::string &file) const {
  if (PrintOneFile(handle, file, quickViewPrinting, wait))
    ++printedCount;
  else
    failedFiles += file + "\r\n";
}

void TOfficeGroup::PrintByShellWithout(TOleServer &application, const std::string &file) const {
  application.Disconnect();
  PrintByShell(file);
}

// Reports only after a rise of at least 10 points: with LastPercent 0, i 3 and n 20 give 15 and
// report "15% Complete)"; then i 4 gives 20, only 5 more, and is skipped.
void TOfficeGroup::Progress(const std::string &prefix, long i, long n) {
  const double x = double(i) / double(n) * 100.0;
  if (std::nearbyint(x - LastPercent) < 10)
    return;
  LastPercent = int(std::nearbyint(x));
  Report(prefix + std::to_string(LastPercent) + "% Complete)");
}

bool TOfficeGroup::Connect(TOleServer &application) {
  try {
    application.ConnectKind = ckNewInstance;
    application.Connect();
    return true;
  } catch (...) {
    return false;
  }
}

bool TOfficeGroup::ApplicationEnded(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const EOleSysError &e) {
    // Only a disconnected server counts as ended; any other error leaves the application running.
    return e.ErrorCode == RPC_E_DISCONNECTED;
  } catch (...) {
    return false;
  }
}
