/*
 * Cancels the jobs that the virtual printer's queue reports as printed, for the CleanPrintQueue
 * export, inside GuardExport. It opens the printer by GetPrinterName, reads at most 99 JOB_INFO_1A
 * entries into a fixed buffer, and closes the printer on every return through ScopeExit.
 */
#include "common/UGlobal.h"
#include "engine/jobstore/ExportGuard.h"
#include "engine/jobstore/JobStoreExports.h"
#include "platform/base/ScopeExit.h"
#include "platform/spooler/WinSpool.h"
#include <vector>

namespace {

constexpr DWORD QueueBufferSize = 6400;
constexpr DWORD MostJobs = 99;

void CancelPrintedJobs() {
  // The 9x spooler keeps no printed jobs.
  if (GetOSFamily() == osWin9x)
    return;
  std::string name = GetPrinterName();
  HANDLE printer = nullptr;
  if (!OpenPrinterA(name.data(), &printer, nullptr))
    return;
  const ql::ScopeExit close([printer] { ClosePrinter(printer); });
  std::vector<BYTE> buffer(QueueBufferSize);
  DWORD needed = 0;
  DWORD returned = 0;
  // When the queue's entries need more than the buffer, EnumJobsA fails and nothing is cancelled.
  if (!EnumJobsA(printer, 0, MostJobs, 1, buffer.data(), QueueBufferSize, &needed, &returned))
    return;
  const auto *jobs = reinterpret_cast<const JOB_INFO_1A *>(buffer.data());
  // fit keeps the loop within the entries that the buffer can hold, even if returned were larger.
  const DWORD fit = QueueBufferSize / sizeof(JOB_INFO_1A);
  for (DWORD i = 0; i < returned && i < fit; ++i)
    if (jobs[i].Status == JOB_STATUS_PRINTED)
      SetJobA(printer, jobs[i].JobId, 0, nullptr, JOB_CONTROL_CANCEL);
}

} // namespace

extern "C" void WINAPI CleanPrintQueue() {
  GuardExport([] { CancelPrintedJobs(); });
}
