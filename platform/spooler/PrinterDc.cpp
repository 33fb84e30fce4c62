#include "platform/spooler/PrinterDc.h"

#include "platform/base/WinNls.h"
#include "platform/fs/WinFiles.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/emf/EmfRecorder.h"
#include "platform/gdi/GdiDc.h"
#include "platform/spooler/DeviceModes.h"
#include "platform/spooler/SpoolFileWriter.h"
#include "platform/spooler/SpoolerInternal.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace ql::spool {
namespace {

struct PrinterJob {
  std::string printer;
  DEVMODEA devMode{};
  DEVMODEA spooledMode{}; // the paper the spool file last told of
  bool tellMode = false;  // the next page is told its paper whatever the last one was
  SIZE paper{0, 0};       // .1 mm
  SIZE pixels{0, 0}, millimeters{0, 0};
  bool inDoc = false, inPage = false;
  DWORD jobId = 0;
  SpoolLayout layout = SpoolLayout::Win2000;
  HANDLE spool = INVALID_HANDLE_VALUE;
  std::string spoolPath, shadowPath, document;
  DWORD pages = 0, size = 0;
  std::vector<std::string> pageFiles;     // 9x
  const DeviceContext *context = nullptr; // the graphics layer's DC it belongs to
};

// The printer side of each printer DC. The DC itself belongs to the
// graphics layer; this table holds what a printer adds to it.
std::mutex &TableLock() {
  static std::mutex lock;
  return lock;
}
std::map<HDC, std::shared_ptr<PrinterJob>> &Table() {
  static std::map<HDC, std::shared_ptr<PrinterJob>> table;
  return table;
}

std::shared_ptr<PrinterJob> JobOf(HDC dc) {
  std::lock_guard guard(TableLock());
  auto it = Table().find(dc);
  if (it == Table().end() || !DcOf(dc) || DcOf(dc) != it->second->context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

void NewRecording(HDC dc, const PrinterJob &job) {
  DeviceContext *d = DcOf(dc);
  RECT frame{0, 0, job.paper.cx * 10, job.paper.cy * 10};
  d->recorder = std::make_unique<EmfRecorder>(job.pixels, job.millimeters, &frame, std::u16string(),
                                              std::string());
  // A page starts with the objects the DC has selected.
  for (HGDIOBJ object : {d->state.pen, d->state.brush, d->state.font}) {
    DWORD index = object ? d->recorder->ObjectIndex(object) : 0;
    if (!index)
      continue;
    RecordBuilder select(EMR_SELECTOBJECT);
    select.Put32(index);
    d->recorder->Append(select);
  }
}

bool WriteAll(HANDLE file, const std::vector<BYTE> &bytes) {
  DWORD written = 0;
  return WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// The ".shd" companion of an NT job. It exists from StartDoc on, as the
// system's own, so that it is in place before the spool file is released
// and a reader that takes the spool file finds (and removes) it.
void WriteShadow(const PrinterJob &job, const std::string &user) {
  if (job.shadowPath.empty())
    return;
  std::vector<BYTE> shadow =
      ShadowFile(job.layout, job.jobId, job.printer, job.document, user, job.pages, job.size);
  HANDLE h =
      CreateFileA(job.shadowPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    WriteAll(h, shadow);
    CloseHandle(h);
  }
}

// An abandoned job leaves none of its files.
void DeleteJobFiles(const PrinterJob &job) {
  DeleteFileA(job.spoolPath.c_str());
  DeleteFileA(UnfinishedSpoolName(job.spoolPath).c_str());
  if (!job.shadowPath.empty())
    DeleteFileA(job.shadowPath.c_str());
  for (const auto &page : job.pageFiles)
    DeleteFileA(page.c_str());
}

void CloseSpool(PrinterJob &job) {
  if (job.spool != INVALID_HANDLE_VALUE)
    CloseHandle(job.spool);
  job.spool = INVALID_HANDLE_VALUE;
}

// DCs deleted in the middle of a document: their jobs are abandoned as the
// system abandons them (spool file and queue entry removed).
void ForgetDeletedDcs() {
  std::vector<std::shared_ptr<PrinterJob>> dead;
  {
    std::lock_guard guard(TableLock());
    for (auto it = Table().begin(); it != Table().end();) {
      if (DcOf(it->first) == it->second->context) {
        ++it;
        continue;
      }
      dead.push_back(it->second);
      it = Table().erase(it);
    }
  }
  for (auto &job : dead) {
    if (!job->inDoc)
      continue;
    CloseSpool(*job);
    DeleteJobFiles(*job);
    RemoveJob(job->printer, job->jobId);
  }
}

// The page size of the job's device mode, on the job and on its DC.
void TakePaper(PrinterJob &job, DeviceContext &context) {
  job.paper = PaperTenths(job.devMode);
  job.millimeters =
      SIZE{LONG(std::lround(job.paper.cx / 10.0)), LONG(std::lround(job.paper.cy / 10.0))};
  job.pixels = SIZE{LONG(std::lround(job.paper.cx * kPrinterDpi / 254.0)),
                    LONG(std::lround(job.paper.cy * kPrinterDpi / 254.0))};
  context.devicePixels = job.pixels;
  context.deviceMillimeters = job.millimeters;
}

} // namespace
} // namespace ql::spool

using namespace ql::spool;

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA *initData) {
  std::string name = device ? FindPrinter(device) : std::string();
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  auto job = std::make_shared<PrinterJob>();
  job->printer = name;
  job->devMode = DefaultDevMode(name);
  job->spooledMode = job->devMode;
  if (initData)
    MergeDevMode(job->devMode, *initData);
  std::unique_ptr<ql::DeviceContext> context = ql::NewMemoryDc();
  context->kind = ql::DcKind::Printer;
  TakePaper(*job, *context);
  job->context = context.get();
  HDC dc = ql::RegisterDc(std::move(context));
  if (!dc)
    return nullptr;
  NewRecording(dc, *job);
  ForgetDeletedDcs();
  std::lock_guard guard(TableLock());
  Table()[dc] = job;
  return dc;
}

int StartDocA(HDC dc, const DOCINFOA *docInfo) {
  auto job = JobOf(dc);
  if (!job || job->inDoc || !docInfo) {
    if (job)
      SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  PrinterConfig config;
  if (!ReadPrinter(job->printer, config)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return SP_ERROR;
  }
  job->document = docInfo->lpszDocName ? docInfo->lpszDocName : "";
  job->layout = CurrentSpoolLayout();
  job->pageFiles.clear(); // an earlier document's pages belong to its own job
  job->jobId = AddJob(job->printer, job->document, JOB_STATUS_SPOOLING);
  if (!job->jobId)
    return SP_ERROR;
  char number[16];
  std::snprintf(number, sizeof number, "%05u", unsigned(job->jobId));
  std::string folder = PrinterSpoolFolder(job->printer);
  job->spoolPath = folder + number + ".SPL";
  job->shadowPath = job->layout == SpoolLayout::Win9x ? "" : folder + number + ".SHD";
  // Held share-none while it is written, under its unfinished name.
  job->spool = CreateFileA(UnfinishedSpoolName(job->spoolPath).c_str(),
                           GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (job->spool == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    RemoveJob(job->printer, job->jobId);
    SetLastError(error);
    return SP_ERROR;
  }
  std::vector<BYTE> start = SpoolFileStart(job->layout, job->document, config.port, job->devMode);
  job->inDoc = true; // from here on AbortDoc removes what the job has made
  if (!WriteAll(job->spool, start)) {
    AbortDoc(dc);
    return SP_ERROR;
  }
  job->size = DWORD(start.size());
  job->pages = 0;
  // The NT 4 layout tells the paper before the first page, once the
  // program has set it (ResetDC may come before the first StartPage).
  job->tellMode = job->layout == SpoolLayout::Nt4;
  JobRecord record;
  for (auto &r : Jobs(job->printer))
    if (r.id == job->jobId)
      record = r;
  record.spoolFile = job->spoolPath;
  record.shadowFile = job->shadowPath;
  UpdateJob(record);
  WriteShadow(*job, record.user);
  return int(job->jobId);
}

int StartPage(HDC dc) {
  auto job = JobOf(dc);
  if (!job || !job->inDoc || job->inPage) {
    if (job)
      SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  NewRecording(dc, *job);
  job->inPage = true;
  return 1;
}

int EndPage(HDC dc) {
  auto job = JobOf(dc);
  if (!job || !job->inPage) {
    if (job)
      SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  ql::DeviceContext *d = ql::DcOf(dc);
  std::vector<BYTE> metafile = d->recorder->Finish();
  NewRecording(dc, *job); // drawing between pages goes nowhere
  job->inPage = false;
  std::string pageFile;
  if (job->layout == SpoolLayout::Win9x) {
    // The 9x spooler keeps each page as a metafile file of its own.
    char name[MAX_PATH];
    if (!GetTempFileNameA(Win9xPageFolder().c_str(), "EMF", 0, name))
      return SP_ERROR;
    pageFile = name;
    HANDLE page = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    bool ok = page != INVALID_HANDLE_VALUE && WriteAll(page, metafile);
    if (page != INVALID_HANDLE_VALUE)
      CloseHandle(page);
    if (!ok)
      return SP_ERROR;
    job->pageFiles.push_back(pageFile);
  }
  std::vector<BYTE> records;
  if (job->tellMode || std::memcmp(&job->spooledMode, &job->devMode, sizeof(DEVMODEA)) != 0) {
    records = SpoolFileDevMode(job->layout, job->devMode);
    job->spooledMode = job->devMode;
    job->tellMode = false;
  }
  std::vector<BYTE> page = SpoolFilePage(job->layout, metafile, pageFile);
  records.insert(records.end(), page.begin(), page.end());
  if (!WriteAll(job->spool, records))
    return SP_ERROR;
  job->size += DWORD(records.size());
  ++job->pages;
  return 1;
}

int EndDoc(HDC dc) {
  auto job = JobOf(dc);
  if (!job || !job->inDoc) {
    if (job)
      SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (job->inPage)
    EndPage(dc);
  job->inDoc = false;
  JobRecord record;
  bool found = false;
  for (auto &r : Jobs(job->printer))
    if (r.id == job->jobId) {
      record = r;
      found = true;
    }
  if (found && (record.status & JOB_STATUS_DELETING)) {
    // Cancelled while it was written.
    CloseSpool(*job);
    DeleteJobFiles(*job);
    RemoveJob(job->printer, job->jobId);
    return 1;
  }
  // The companion is complete before the spool file is let go.
  WriteShadow(*job, record.user);
  CloseSpool(*job);
  if (!ReleaseSpoolFile(job->spoolPath)) {
    DWORD error = GetLastError();
    DeleteJobFiles(*job);
    RemoveJob(job->printer, job->jobId);
    SetLastError(error);
    return SP_ERROR;
  }
  PrinterConfig config;
  ReadPrinter(job->printer, config);
  if (found && (config.attributes & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS)) {
    record.status = JOB_STATUS_PRINTED;
    record.pages = job->pages;
    record.size = job->size;
    UpdateJob(record);
  } else {
    RemoveJob(job->printer, job->jobId); // the spool file stays for the printer's processor
  }
  return 1;
}

int AbortDoc(HDC dc) {
  auto job = JobOf(dc);
  if (!job || !job->inDoc)
    return SP_ERROR;
  CloseSpool(*job);
  DeleteJobFiles(*job);
  RemoveJob(job->printer, job->jobId);
  job->inDoc = job->inPage = false;
  return 1;
}

HDC ResetDCA(HDC dc, const DEVMODEA *devMode) {
  auto job = JobOf(dc);
  if (!job)
    return nullptr;
  if (job->inPage || !devMode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  MergeDevMode(job->devMode, *devMode);
  TakePaper(*job, *ql::DcOf(dc));
  NewRecording(dc, *job); // the next page is recorded on the new paper
  return dc;
}

std::string ql::spool::PrinterNameOfDc(HDC dc) {
  auto job = JobOf(dc);
  return job ? job->printer : std::string();
}
