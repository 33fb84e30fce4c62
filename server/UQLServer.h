#pragma once
// TQLServer: the automation object every client creation gets. Its settings
// and properties are those of TLocalQLServer; the job, print and conversion
// members go to the engine's exports, with the client's event sink and this
// object's own IQLServer, and EnumPrintedJob is fired here.
#include "common/QLServerLocal.h"

#include <string>

// Severity error, facility ITF and the low 16 bits of code.
HRESULT MakeItfResult(int code);

class TQLServer : public TLocalQLServer {
public:
  // Counts itself among the server's objects while it lives.
  TQLServer();

  HRESULT STDMETHODCALLTYPE CleanPrintQueue() override;
  HRESULT STDMETHODCALLTYPE ScanForPrintedJobs(SHORT *Count) override;
  HRESULT STDMETHODCALLTYPE EnumPrintedJobs() override;
  HRESULT STDMETHODCALLTYPE PrintFiles(LONG Handle, BSTR Filenames, LONG Wait) override;
  HRESULT STDMETHODCALLTYPE ConvertPrintedJobToHTML(BSTR PrintedJobName, LONG QueueTimeOut,
                                                    LONG TimeOut, SHORT *Result) override;
  HRESULT STDMETHODCALLTYPE get_PrintedJobCount(LONG *Value) override;
  HRESULT STDMETHODCALLTYPE ExtractPrintedJobInfo(LONG *PageCount, BSTR *DocumentName,
                                                  BSTR PrintedJobName, LONG *Error) override;
  HRESULT STDMETHODCALLTYPE GetLastPrintedJob(BSTR *JobName) override;
  HRESULT STDMETHODCALLTYPE StartPrint() override;
  HRESULT STDMETHODCALLTYPE StopPrint() override;
  HRESULT STDMETHODCALLTYPE GetErrorString(LONG ErrorCode, BSTR *ErrorString) override;
  HRESULT STDMETHODCALLTYPE DeletePrintedJob(BSTR PrintedJobName) override;
  HRESULT STDMETHODCALLTYPE GetPublishedDocFolder(BSTR JobName, BSTR *Folder) override;
  HRESULT STDMETHODCALLTYPE GetPrintedJobs(BSTR *PrintedJobs) override;

protected:
  ~TQLServer() override;

private:
  // The engine's job list; empty when there is none or it cannot be read.
  std::string JobList();
  // Ends this object's print bracket; the engine's with the last one.
  void CloseBracket();
  static void StopEnginePrint();

  bool bracketOpen = false;
};

// Called when the server's last object or lock is gone (the server program
// ends then when COM started it); none by default.
void SetLastReleaseHandler(void (*handler)());
// Whether any object was made since the program started.
bool AnyObjectMade();
