#pragma once
// TLocalQLServer: an IQLServer for hosts inside the engine's process. It
// keeps a TConversionOptions record and the properties outside it, stores
// and reads them as the automation object does (bytes keep their low 8
// bits, 16-bit fields their low 16, texts of the record their first 255
// characters), answers IDispatch from the type information and offers the
// one events connection point. The job, print and conversion members need
// the server program and answer E_NOTIMPL here.
#include "common/ConversionOptions.h"
#include "common/QLServerTypeLib.h"
#include "platform/com/ConnectionPoint.h"

#include <atomic>
#include <string>

class TLocalQLServer : public IQLServer, public IConnectionPointContainer {
public:
  // Starts with SetDefaultOptions and the printing defaults; reference
  // count 1, held by the creator.
  TLocalQLServer();

  TConversionOptions Options{};
  BYTE ExtractWordHeadings = 1;
  BYTE UseOfficeAutomation = 1;
  BYTE OfficeVisible = 1;
  BYTE QuickViewPrinting = 0;
  LONG PageWidth = 0;
  std::string PrefixCharacters;
  std::string PrefixSectionCharacters;
  LONG WordHeadingLevel = 0;
  BYTE Cancelled = 0;
  // The connected sink, asked for IQLServerEvents; null when none.
  IDispatch *Events = nullptr;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *pctinfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid,
                                          DISPID *rgDispId) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                   DISPPARAMS *pDispParams, VARIANT *pVarResult,
                                   EXCEPINFO *pExcepInfo, UINT *puArgErr) override;
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints **ppEnum) override;
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint **ppCP) override;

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

#define QL_LOCAL_PROP(name, id, type, help)                                                        \
  HRESULT STDMETHODCALLTYPE get_##name(QL_CTYPE_OutRetval_##type Value) override;                  \
  HRESULT STDMETHODCALLTYPE put_##name(QL_CTYPE_In_##type Value) override;
#define QL_LOCAL_NONE(...)
  QL_ISERVER_MEMBERS(QL_LOCAL_NONE, QL_LOCAL_PROP, QL_LOCAL_NONE)
#undef QL_LOCAL_PROP
#undef QL_LOCAL_NONE

protected:
  virtual ~TLocalQLServer();

private:
  HRESULT NeedsServer();
  std::atomic<ULONG> refs_{1};
  TConnectionPoint eventsPoint_;
};
