#include "server/UQLServer.h"

#include "common/DocumentNames.h"
#include "common/TextHelpers.h"
#include "platform/com/BStr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ComServer.h"
#include "platform/com/Guid.h"
#include "platform/com/OleErrors.h"
#include "platform/com/Variant.h"
#include "platform/vcl/SysUtils.h"
#include "server/EngineExports.h"

#include <vector>

namespace {

void (*lastReleaseHandler)() = nullptr;
bool anyObjectMade = false;
// Whether a print run is under way on the server's thread. A second one
// served inside it (a client's call while the first fires an event or
// waits) would wait for the Office profile that the first one holds.
bool printing = false;

// How many objects have their print bracket (StartPrint to StopPrint) open.
// The engine's bracket is one flag for the whole process, and every client
// is served on the server's one thread: it opens with the first object's
// bracket and closes with the last, so that one client's StopPrint does not
// end the waiting of another client's print run.
int openBrackets = 0;

// Marks the print run under way while it lives.
class TPrintRunMark {
public:
  TPrintRunMark() { printing = true; }
  ~TPrintRunMark() { printing = false; }
  TPrintRunMark(const TPrintRunMark &) = delete;
  TPrintRunMark &operator=(const TPrintRunMark &) = delete;
};

// A list that keeps growing between sizing and copying is read again, a
// few times at most.
constexpr int JobListAttempts = 5;

std::string Ansi(BSTR text) {
  return ql::AnsiFromBStr(text);
}

std::string ShortBufferText(const unsigned char *buffer) {
  return std::string(reinterpret_cast<const char *>(buffer + 1), buffer[0]);
}

void SetBStr(BSTR *target, const std::string &text) {
  SysFreeString(*target);
  *target = ql::BStrFromAnsi(text);
}

HRESULT NoPrintRun(const char *member) {
  SetErrorDescription(std::string("The engine library has no print run (") + member + ").");
  return E_NOTIMPL;
}

} // namespace

HRESULT MakeItfResult(int code) {
  return HRESULT(0x80040000u | (std::uint32_t(code) & 0xFFFFu));
}

void SetLastReleaseHandler(void (*handler)()) {
  lastReleaseHandler = handler;
}

TQLServer::TQLServer() {
  anyObjectMade = true;
  CoAddRefServerProcess();
}

bool AnyObjectMade() {
  return anyObjectMade;
}

TQLServer::~TQLServer() {
  if (bracketOpen)
    CloseBracket();
  if (CoReleaseServerProcess() == 0 && lastReleaseHandler)
    lastReleaseHandler();
}

HRESULT TQLServer::CleanPrintQueue() {
  try {
    Engine().CleanPrintQueue();
  } catch (...) {
  }
  return S_OK;
}

HRESULT TQLServer::ScanForPrintedJobs(SHORT *Count) {
  if (!Count)
    return E_POINTER;
  try {
    *Count = Engine().ScanForPrintedJobs();
  } catch (...) {
    *Count = 0;
  }
  return S_OK;
}

std::string TQLServer::JobList() {
  for (int attempt = 0; attempt < JobListAttempts; ++attempt) {
    std::int32_t size = Engine().GetPrintedJobs(nullptr, 0);
    if (size <= 0)
      return {};
    std::vector<char> buffer(size_t(size) + 1, 0);
    std::int32_t answer = Engine().GetPrintedJobs(buffer.data(), size);
    // Jobs came between the two calls: the list did not fit, size it again.
    if (buffer[0] == 0 && answer > 0)
      continue;
    return std::string(buffer.data());
  }
  return {};
}

HRESULT TQLServer::EnumPrintedJobs() {
  if (!Events)
    return S_OK;
  try {
    std::string list = JobList();
    while (!list.empty()) {
      size_t end = list.find("\r\n");
      if (end == std::string::npos || end == 0)
        break;
      std::string job = list.substr(0, end);
      list = list.size() - end - 2 > 1 ? list.substr(end + 2) : std::string();
      ql::ComPtr<IDispatch> sink(Events);
      if (!sink)
        break;
      ql::TVariant arg;
      arg.vt = VT_BSTR;
      arg.bstrVal = ql::BStrFromAnsi(job);
      DISPPARAMS dp{&arg, nullptr, 1, 0};
      if (FAILED(sink->Invoke(DISPID_EnumPrintedJob, GUID_NULL, LOCALE_USER_DEFAULT,
                              DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr)))
        break;
    }
  } catch (...) {
  }
  return S_OK;
}

HRESULT TQLServer::PrintFiles(LONG Handle, BSTR Filenames, LONG Wait) {
  if (!Engine().PrintFiles)
    return NoPrintRun("PrintFiles");
  if (printing) {
    SetErrorDescription("The server is printing for another call: try again when that print run "
                        "has finished.");
    return RPC_E_CALL_REJECTED;
  }
  TPrintRunMark mark;
  const std::string files = Ansi(Filenames);
  ql::ComPtr<IQLServer> self(this);
  ql::ComPtr<IDispatch> events(Events);
  try {
    Engine().PrintFiles(Handle, files.c_str(), ExtractWordHeadings, UseOfficeAutomation,
                        OfficeVisible, QuickViewPrinting, BYTE(Wait & 0xFF) != 0 ? 1 : 0,
                        events.get());
    return S_OK;
  } catch (const EOleSysError &e) {
    SetErrorDescription(e.Message());
    return MakeItfResult(int(std::uint32_t(e.ErrorCode) & 0xFFFFu) + 512);
  } catch (...) {
    return HandleSafeCallException();
  }
}

HRESULT TQLServer::ConvertPrintedJobToHTML(BSTR PrintedJobName, LONG QueueTimeOut, LONG TimeOut,
                                           SHORT *Result) {
  if (!Result)
    return E_POINTER;
  *Result = 0;
  // The client may let go of this object, or of its sink, while the
  // conversion fires events.
  ql::ComPtr<IQLServer> self(this);
  try {
    const std::string job = Ansi(PrintedJobName);
    if (!FileExists(job)) {
      *Result = 300;
      return S_OK;
    }
    // The options record holds 255 characters of the job's path: a longer
    // one would name another file, or none, to the engine.
    if (job.size() > 255) {
      *Result = 301;
      return S_OK;
    }
    LONG pages = 0;
    ql::TBStr document;
    LONG error = 0;
    OleCheck(ExtractPrintedJobInfo(&pages, document.out(), PrintedJobName, &error));
    *Result = SHORT(error & 0xFFFF);
    if (*Result != 0)
      return S_OK;
    SetShortText(Options.PrintedJobName, job);
    SetShortText(Options.DocumentName, document.ansi());
    Options.PageCount = std::int16_t(std::uint16_t(pages & 0xFFFF));
    ql::ComPtr<IDispatch> events(Events);
    *Result = Engine().ConvertPrintedJobToHTML(Options, QueueTimeOut == 0 ? -1 : QueueTimeOut,
                                               TimeOut == 0 ? -1 : TimeOut, events.get(), this);
  } catch (...) {
    if (*Result == 0)
      *Result = 600;
  }
  return S_OK;
}

HRESULT TQLServer::get_PrintedJobCount(LONG *Value) {
  if (!Value)
    return E_POINTER;
  try {
    *Value = std::int16_t(Engine().GetPrintedJobCount() & 0xFFFF);
  } catch (...) {
    *Value = 0;
  }
  return S_OK;
}

HRESULT TQLServer::ExtractPrintedJobInfo(LONG *PageCount, BSTR *DocumentName, BSTR PrintedJobName,
                                         LONG *Error) {
  if (!PageCount || !DocumentName || !Error)
    return E_POINTER;
  try {
    unsigned char name[256] = {0};
    std::string given = Ansi(*DocumentName).substr(0, 255);
    name[0] = BYTE(given.size());
    given.copy(reinterpret_cast<char *>(name + 1), given.size());
    std::int32_t pages = *PageCount;
    const std::string job = Ansi(PrintedJobName);
    *Error = Engine().ExtractPrintedJobInfo(&pages, name, 255, job.c_str());
    *PageCount = pages;
    SetBStr(DocumentName, ShortBufferText(name));
  } catch (...) {
    *PageCount = 0;
    SetBStr(DocumentName, "unknown");
    *Error = 600;
  }
  return S_OK;
}

HRESULT TQLServer::GetLastPrintedJob(BSTR *JobName) {
  if (!JobName)
    return E_POINTER;
  std::string job;
  try {
    unsigned char buffer[256] = {0};
    Engine().GetLastPrintedJob(buffer);
    job = ShortBufferText(buffer);
  } catch (...) {
    job.clear();
  }
  *JobName = ql::BStrFromAnsi(job.empty() ? "none" : job);
  return S_OK;
}

HRESULT TQLServer::StartPrint() {
  if (!Engine().StartPrint)
    return NoPrintRun("StartPrint");
  if (bracketOpen)
    return S_OK;
  bracketOpen = true;
  try {
    if (openBrackets++ == 0)
      Engine().StartPrint();
  } catch (...) {
  }
  return S_OK;
}

HRESULT TQLServer::StopPrint() {
  if (!Engine().StopPrint)
    return NoPrintRun("StopPrint");
  if (bracketOpen)
    CloseBracket();
  else if (openBrackets == 0)
    StopEnginePrint(); // only clears the engine's flag
  return S_OK;
}

void TQLServer::CloseBracket() {
  bracketOpen = false;
  if (--openBrackets == 0)
    StopEnginePrint();
}

void TQLServer::StopEnginePrint() {
  try {
    if (Engine().StopPrint)
      Engine().StopPrint();
  } catch (...) {
  }
}

HRESULT TQLServer::GetErrorString(LONG ErrorCode, BSTR *ErrorString) {
  if (!ErrorString)
    return E_POINTER;
  std::string text;
  try {
    unsigned char buffer[256] = {0};
    Engine().GetErrorString(buffer, std::int16_t(std::uint16_t(ErrorCode & 0xFFFF)));
    text = ShortBufferText(buffer);
    if (text.empty())
      text = "Unknown error code.";
  } catch (...) {
    text = "An internal software exception occured.  Unknown cause.";
  }
  *ErrorString = ql::BStrFromAnsi(text);
  return S_OK;
}

HRESULT TQLServer::DeletePrintedJob(BSTR PrintedJobName) {
  try {
    const std::string job = Ansi(PrintedJobName);
    Engine().DeletePrintJob(job.c_str());
  } catch (...) {
  }
  return S_OK;
}

HRESULT TQLServer::GetPublishedDocFolder(BSTR JobName, BSTR *Folder) {
  if (!Folder)
    return E_POINTER;
  std::string folder = "/";
  try {
    LONG pages = 0;
    ql::TBStr document;
    LONG error = 0;
    ExtractPrintedJobInfo(&pages, document.out(), JobName, &error);
    if (error == 0)
      folder =
          ShortTextToString(Options.OutputFolder) + MakeDocumentFolderName(document.ansi()) + "\\";
  } catch (...) {
    folder = "/";
  }
  *Folder = ql::BStrFromAnsi(folder);
  return S_OK;
}

HRESULT TQLServer::GetPrintedJobs(BSTR *PrintedJobs) {
  if (!PrintedJobs)
    return E_POINTER;
  std::string list;
  try {
    list = JobList();
  } catch (...) {
    list.clear();
  }
  *PrintedJobs = ql::BStrFromAnsi(list);
  return S_OK;
}
