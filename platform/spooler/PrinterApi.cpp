// Printer handles, the job queue calls and printer enumeration.
#include "platform/base/KernelObject.h"
#include "platform/fs/WinFiles.h"
#include "platform/spooler/DeviceModes.h"
#include "platform/spooler/PrinterDc.h"
#include "platform/spooler/SpoolFileWriter.h"
#include "platform/spooler/SpoolerInternal.h"

namespace ql::spool {
namespace {

// A printer handle's object, holding the name as FindPrinter returned it. It answers false to
// ClosedByCloseHandle; ClosePrinter is the call here that releases it.
struct PrinterObject : KernelObject {
  std::string name; // stored spelling
  bool ClosedByCloseHandle() const override { return false; }
};

// Sets the last error and returns FALSE, so each error path is one return.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Null, with ERROR_INVALID_HANDLE set, when the handle is not a printer handle.
PrinterObject *Printer(HANDLE handle) {
  auto *printer = LookupHandleAs<PrinterObject>(handle);
  if (!printer)
    SetLastError(ERROR_INVALID_HANDLE);
  return printer;
}

// Empty when the job has no spool file named yet, so callers skip it.
std::string UnfinishedFile(const JobRecord &job) {
  return job.spoolFile.empty() ? std::string() : UnfinishedSpoolName(job.spoolFile);
}

// The spool file a job has or is to have: a printer DC names it in the job
// once it has made it, after the job number is drawn.
std::string SpoolFileOf(const JobRecord &job) {
  if (!job.spoolFile.empty())
    return job.spoolFile;
  char number[16];
  // Job 42 gives 00042.SPL in the printer's spool folder; numbers longer than five digits are
  // written in full.
  std::snprintf(number, sizeof number, "%05u.SPL", unsigned(job.id));
  return PrinterSpoolFolder(job.printer) + number;
}

// Whether the program that spooled a job has ended without ending its
// document (killed, say): its unfinished spool file, which a live writer
// holds share-none, is free, or it is gone and no finished one took its
// place.
bool WriterHasGone(const JobRecord &job) {
  // Opening with share mode 0 succeeds only when no one else holds the file, so success means the
  // writer has let go. A sharing error means a writer still holds it, giving false. Not found
  // counts as gone only when the finished spool file is absent too.
  const std::string spoolFile = SpoolFileOf(job);
  const std::string unfinished = UnfinishedSpoolName(spoolFile);
  HANDLE file =
      CreateFileA(unfinished.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return true;
  }
  const DWORD error = GetLastError();
  return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
         GetFileAttributesA(spoolFile.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Only the deleting bit has text; any other status gives none, and so a null pStatus.
std::string StatusText(DWORD status) {
  return status & JOB_STATUS_DELETING ? "Deleting" : "";
}

// Job1Texts lists the strings packed here, for the size EnumJobsA asks for. PagesPrinted is all
// pages once JOB_STATUS_PRINTED is set, else 0.
void FillJob1(BufferPacker &pack, JOB_INFO_1A &out, const JobRecord &job, DWORD position) {
  out = JOB_INFO_1A{};
  out.JobId = job.id;
  out.pPrinterName = pack.Put(job.printer);
  out.pMachineName = pack.Put("\\\\LOCALHOST");
  out.pUserName = pack.Put(job.user);
  out.pDocument = pack.Put(job.document);
  out.pDatatype = pack.Put(job.datatype);
  std::string text = StatusText(job.status);
  out.pStatus = text.empty() ? nullptr : pack.Put(text);
  out.Status = job.status;
  out.Priority = 1;
  out.Position = position;
  out.TotalPages = job.pages;
  out.PagesPrinted = job.status & JOB_STATUS_PRINTED ? job.pages : 0;
  out.Submitted = job.submitted;
}

// Besides FillJob1's strings, this packs the notify name (the user), the processor, empty
// parameters and the driver: the four texts EnumJobsA adds for level 2.
void FillJob2(BufferPacker &pack, JOB_INFO_2A &out, const JobRecord &job, DWORD position,
              const PrinterConfig &printer) {
  out = JOB_INFO_2A{};
  out.JobId = job.id;
  out.pPrinterName = pack.Put(job.printer);
  out.pMachineName = pack.Put("\\\\LOCALHOST");
  out.pUserName = pack.Put(job.user);
  out.pDocument = pack.Put(job.document);
  out.pNotifyName = pack.Put(job.user);
  out.pDatatype = pack.Put(job.datatype);
  out.pPrintProcessor = pack.Put(printer.processor);
  out.pParameters = pack.Put("");
  out.pDriverName = pack.Put(printer.driver);
  std::string text = StatusText(job.status);
  out.pStatus = text.empty() ? nullptr : pack.Put(text);
  out.Status = job.status;
  out.Priority = 1;
  out.Position = position;
  out.TotalPages = job.pages;
  out.Size = job.size;
  out.Submitted = job.submitted;
  out.PagesPrinted = job.status & JOB_STATUS_PRINTED ? job.pages : 0;
}

// The strings FillJob1 packs, with the status text only when there is one, for
// BufferPacker::Needed.
std::vector<std::string> Job1Texts(const JobRecord &job) {
  std::vector<std::string> texts{job.printer, "\\\\LOCALHOST", job.user, job.document,
                                 job.datatype};
  if (!StatusText(job.status).empty())
    texts.push_back(StatusText(job.status));
  return texts;
}

} // namespace
} // namespace ql::spool

using namespace ql::spool;

// The handle keeps the stored spelling FindPrinter returns. An unknown name, or one with a
// backslash, fails with ERROR_INVALID_PRINTER_NAME and leaves *printer null.
BOOL OpenPrinterA(LPSTR printerName, HANDLE *printer, PRINTER_DEFAULTSA *defaults) {
  if (!printer)
    return Fail(ERROR_INVALID_PARAMETER);
  *printer = nullptr;
  std::string stored = printerName ? FindPrinter(printerName) : std::string();
  if (stored.empty())
    return Fail(ERROR_INVALID_PRINTER_NAME);
  auto object = std::make_unique<PrinterObject>();
  object->name = stored;
  *printer = ql::RegisterHandle(std::move(object));
  return TRUE;
}

// Only printer handles are released; any other handle fails without being touched.
BOOL ClosePrinter(HANDLE printer) {
  if (!ql::LookupHandleAs<PrinterObject>(printer))
    return Fail(ERROR_INVALID_HANDLE);
  ql::ReleaseHandle(printer);
  return TRUE;
}

// firstJob is a zero-based index into the queue sorted by id, while Position is reported
// one-based. For example, firstJob 2 and jobCount 3 on a four-job queue give the jobs at indexes 2
// and 3, at positions 3 and 4.
BOOL EnumJobsA(HANDLE printer, DWORD firstJob, DWORD jobCount, DWORD level, LPBYTE jobs,
               DWORD bufferSize, LPDWORD needed, LPDWORD returned) {
  PrinterObject *object = Printer(printer);
  if (!object)
    return FALSE;
  if (!needed || !returned)
    return Fail(ERROR_INVALID_PARAMETER);
  *needed = 0;
  *returned = 0;
  if (level != 1 && level != 2)
    return Fail(ERROR_INVALID_LEVEL);
  std::vector<JobRecord> queue = Jobs(object->name);
  std::vector<JobRecord> chosen;
  for (DWORD i = firstJob; i < queue.size() && chosen.size() < jobCount; ++i)
    chosen.push_back(queue[i]);
  PrinterConfig config;
  // config is used only for level 2's processor and driver.
  ReadPrinter(object->name, config);
  std::vector<std::string> texts;
  for (const auto &job : chosen) {
    auto t = Job1Texts(job);
    if (level == 2) {
      t.insert(t.end(), {job.user, config.processor, "", config.driver});
    }
    texts.insert(texts.end(), t.begin(), t.end());
  }
  // needed is set before the buffer is checked, so a first call with no buffer learns the size
  // through ERROR_INSUFFICIENT_BUFFER. With no jobs, needed is 0 and the call succeeds with none
  // returned.
  size_t recordSize = level == 1 ? sizeof(JOB_INFO_1A) : sizeof(JOB_INFO_2A);
  *needed = BufferPacker::Needed(chosen.size(), recordSize, texts);
  if (bufferSize < *needed || (!jobs && *needed))
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  BufferPacker pack(jobs, bufferSize);
  for (size_t i = 0; i < chosen.size(); ++i) {
    if (level == 1)
      FillJob1(pack, reinterpret_cast<JOB_INFO_1A *>(jobs)[i], chosen[i], DWORD(firstJob + i + 1));
    else
      FillJob2(pack, reinterpret_cast<JOB_INFO_2A *>(jobs)[i], chosen[i], DWORD(firstJob + i + 1),
               config);
  }
  *returned = DWORD(chosen.size());
  return TRUE;
}

// Only level 0, a command without job data, is handled; a job number not in the queue fails with
// ERROR_INVALID_PARAMETER.
BOOL SetJobA(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD command) {
  PrinterObject *object = Printer(printer);
  if (!object)
    return FALSE;
  if (level != 0)
    return Fail(ERROR_INVALID_LEVEL);
  for (auto &record : Jobs(object->name)) {
    if (record.id != jobId)
      continue;
    switch (command) {
    case JOB_CONTROL_CANCEL:
    case JOB_CONTROL_DELETE:
      if ((record.status & JOB_STATUS_SPOOLING) && !WriterHasGone(record)) {
        // Still being written: it goes when its writer ends the document.
        record.status |= JOB_STATUS_DELETING;
        return UpdateJob(record) ? TRUE : Fail(ERROR_INVALID_PARAMETER);
      }
      // The job goes with its spool files, when they are still there and
      // free; a job whose files the reader has taken already goes as well.
      for (const auto &file : {record.spoolFile, record.shadowFile, UnfinishedFile(record)})
        if (!file.empty())
          DeleteFileA(file.c_str());
      return RemoveJob(object->name, jobId) ? TRUE : Fail(ERROR_INVALID_PARAMETER);
    // Pause and resume only set or clear JOB_STATUS_PAUSED in the record.
    case JOB_CONTROL_PAUSE:
      record.status |= JOB_STATUS_PAUSED;
      return UpdateJob(record) ? TRUE : Fail(ERROR_INVALID_PARAMETER);
    case JOB_CONTROL_RESUME:
      record.status &= ~JOB_STATUS_PAUSED;
      return UpdateJob(record) ? TRUE : Fail(ERROR_INVALID_PARAMETER);
    // Restart is accepted without changing the record.
    case JOB_CONTROL_RESTART:
      return TRUE;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
    }
  }
  return Fail(ERROR_INVALID_PARAMETER);
}

namespace {

// Zero for any level other than 1, 2, 4 and 5, which PackPrinters turns into ERROR_INVALID_LEVEL.
DWORD RecordSizeOf(DWORD level) {
  switch (level) {
  case 1:
    return sizeof(PRINTER_INFO_1A);
  case 2:
    return sizeof(PRINTER_INFO_2A);
  case 4:
    return sizeof(PRINTER_INFO_4A);
  case 5:
    return sizeof(PRINTER_INFO_5A);
  default:
    return 0;
  }
}

// Must list, for each level, every string FillPrinter packs, so Needed covers them all. The
// default case stands for level 5, the only other level that gets past RecordSizeOf.
std::vector<std::string> PrinterTexts(const PrinterConfig &p, DWORD level) {
  switch (level) {
  case 1:
    return {p.name + "," + p.driver + "," + p.location, p.name, p.comment};
  case 2:
    return {p.name,     p.share, p.port,      p.driver,   p.comment,
            p.location, "",      p.processor, p.datatype, ""};
  case 4:
    return {p.name};
  default:
    return {p.name, p.port};
  }
}

// record points at this printer's slot in the array, and the local attribute is always added. jobs
// is the queue length, shown only at level 2.
void FillPrinter(BufferPacker &pack, LPBYTE record, const PrinterConfig &p, DWORD level,
                 DWORD jobs) {
  DWORD attributes = p.attributes | PRINTER_ATTRIBUTE_LOCAL;
  switch (level) {
  case 1: {
    auto *out = reinterpret_cast<PRINTER_INFO_1A *>(record);
    *out = PRINTER_INFO_1A{};
    out->Flags = 0x00800000; // PRINTER_ENUM_ICON8: a printer, not a container
    out->pDescription = pack.Put(p.name + "," + p.driver + "," + p.location);
    out->pName = pack.Put(p.name);
    out->pComment = pack.Put(p.comment);
    break;
  }
  case 2: {
    auto *out = reinterpret_cast<PRINTER_INFO_2A *>(record);
    *out = PRINTER_INFO_2A{};
    out->pPrinterName = pack.Put(p.name);
    out->pShareName = pack.Put(p.share);
    out->pPortName = pack.Put(p.port);
    out->pDriverName = pack.Put(p.driver);
    out->pComment = pack.Put(p.comment);
    out->pLocation = pack.Put(p.location);
    out->pSepFile = pack.Put("");
    out->pPrintProcessor = pack.Put(p.processor);
    out->pDatatype = pack.Put(p.datatype);
    out->pParameters = pack.Put("");
    out->Attributes = attributes;
    out->Priority = p.priority;
    out->cJobs = jobs;
    break;
  }
  case 4: {
    auto *out = reinterpret_cast<PRINTER_INFO_4A *>(record);
    *out = PRINTER_INFO_4A{};
    out->pPrinterName = pack.Put(p.name);
    out->Attributes = attributes;
    break;
  }
  default: {
    auto *out = reinterpret_cast<PRINTER_INFO_5A *>(record);
    *out = PRINTER_INFO_5A{};
    out->pPrinterName = pack.Put(p.name);
    out->pPortName = pack.Put(p.port);
    out->Attributes = attributes;
    out->DeviceNotSelectedTimeout = 15000;
    out->TransmissionRetryTimeout = 45000;
    break;
  }
  }
}

// Sizes every record and string first, and sets *needed even when the call then fails. The records
// sit at the start of the buffer, i * recordSize apart. Level 2 reads each printer's queue for its
// job count. returned may be null, as GetPrinterA passes it.
BOOL PackPrinters(const std::vector<PrinterConfig> &printers, DWORD level, LPBYTE buffer,
                  DWORD bufferSize, LPDWORD needed, LPDWORD returned) {
  DWORD recordSize = RecordSizeOf(level);
  if (!recordSize)
    return Fail(ERROR_INVALID_LEVEL);
  std::vector<std::string> texts;
  for (const auto &p : printers)
    for (auto &t : PrinterTexts(p, level))
      texts.push_back(t);
  *needed = BufferPacker::Needed(printers.size(), recordSize, texts);
  if (returned)
    *returned = 0;
  if (bufferSize < *needed || (!buffer && *needed))
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  BufferPacker pack(buffer, bufferSize);
  for (size_t i = 0; i < printers.size(); ++i)
    FillPrinter(pack, buffer + i * recordSize, printers[i], level,
                level == 2 ? DWORD(Jobs(printers[i].name).size()) : 0);
  if (returned)
    *returned = DWORD(printers.size());
  return TRUE;
}

} // namespace

// LOCAL, NAME or DEFAULT lists every printer; DEFAULT without LOCAL keeps only the default
// printer, matched with SameKeyName, or none when there is no default. Any other flags give an
// empty list, which succeeds with none returned.
BOOL EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE printers, DWORD bufferSize,
                   LPDWORD needed, LPDWORD returned) {
  if (!needed || !returned)
    return Fail(ERROR_INVALID_PARAMETER);
  *needed = 0;
  *returned = 0;
  std::vector<PrinterConfig> list;
  if (flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME | PRINTER_ENUM_DEFAULT)) {
    list = AllPrinters();
    if ((flags & PRINTER_ENUM_DEFAULT) && !(flags & PRINTER_ENUM_LOCAL)) {
      char def[256];
      DWORD size = sizeof def;
      std::vector<PrinterConfig> only;
      if (GetDefaultPrinterA(def, &size))
        for (auto &p : list)
          if (ql::reg::SameKeyName(p.name, def))
            only.push_back(p);
      list = only;
    }
  }
  return PackPrinters(list, level, printers, bufferSize, needed, returned);
}

BOOL GetPrinterA(HANDLE printer, DWORD level, LPBYTE info, DWORD bufferSize, LPDWORD needed) {
  PrinterObject *object = Printer(printer);
  if (!object)
    return FALSE;
  if (!needed)
    return Fail(ERROR_INVALID_PARAMETER);
  PrinterConfig config;
  if (!ReadPrinter(object->name, config))
    return Fail(ERROR_INVALID_PRINTER_NAME);
  // Packed as a one-printer list; GetPrinter has no count to return.
  return PackPrinters({config}, level, info, bufferSize, needed, nullptr);
}

// A printer handle, if valid, is used before deviceName. Mode 0 asks only for the DEVMODEA size,
// and without DM_OUT_BUFFER nothing is written. The output starts from the printer's default mode,
// merged with in when DM_IN_BUFFER is set and in is given.
LONG DocumentPropertiesA(HWND, HANDLE printer, LPSTR deviceName, DEVMODEA *out, DEVMODEA *in,
                         DWORD mode) {
  std::string name;
  if (PrinterObject *object = printer ? Printer(printer) : nullptr)
    name = object->name;
  else if (deviceName)
    name = FindPrinter(deviceName);
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return -1;
  }
  if (mode == 0)
    return LONG(sizeof(DEVMODEA));
  if (!(mode & DM_OUT_BUFFER))
    return 1; // IDOK: nothing asked for
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  DEVMODEA result = ql::spool::DefaultDevMode(name);
  if ((mode & DM_IN_BUFFER) && in)
    ql::spool::MergeDevMode(result, *in);
  *out = result;
  return 1; // IDOK
}
