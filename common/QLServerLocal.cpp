/*
 * Implements the in-process IQLServer: IUnknown with an atomic count, IDispatch answered from the
 * shared type information so that late-bound calls land on the same vtable members, and one
 * single-sink events point whose callback keeps Events current. The properties are macro-generated
 * getter and setter pairs over Options and the object's own fields. Getters reject a null
 * out-pointer with E_POINTER, and every setter returns S_OK whatever value it is given.
 */
#include "common/QLServerLocal.h"

#include "platform/com/BStr.h"
#include "platform/com/Guid.h"
#include "platform/com/OleErrors.h"

namespace {

// Widens the unsigned byte, so a getter reports 0 to 255 and never a negative value.
HRESULT GetByte(BYTE b, LONG *v) {
  if (!v)
    return E_POINTER;
  *v = b;
  return S_OK;
}
// Builds a new BSTR from the ANSI text with ql::BStrFromAnsi; under the automation rule the caller
// frees it.
HRESULT GetText(const std::string &s, BSTR *v) {
  if (!v)
    return E_POINTER;
  *v = ql::BStrFromAnsi(s);
  return S_OK;
}
// Also serves the 16-bit fields, which widen with their sign: put_PageCount(65535) stores -1, and
// the getter reports -1.
HRESULT GetLong(LONG l, LONG *v) {
  if (!v)
    return E_POINTER;
  *v = l;
  return S_OK;
}

} // namespace

// The lambda handed to the single-sink connection point takes a sink pointer or null; it drops the
// held Events reference first, so that connecting again never holds two, and then keeps the sink's
// own events interface rather than the pointer it was given.
TLocalQLServer::TLocalQLServer()
    : eventsPoint_(this, DIID_IQLServerEvents, TConnectionPoint::ckSingle, [this](IUnknown *sink) {
        if (Events)
          Events->Release();
        Events = nullptr;
        // With no sink, Events stays null; otherwise it holds whatever QueryInterface yields for
        // DIID_IQLServerEvents.
        if (sink)
          sink->QueryInterface(DIID_IQLServerEvents, reinterpret_cast<void **>(&Events));
      }) {
  // Overwrites the value-initialised record with the defaults; the fields outside Options keep
  // their member initialisers, such as ExtractWordHeadings 1 and QuickViewPrinting 0.
  SetDefaultOptions(Options);
}

// The destructor is protected, so only Release reaches it; it drops the sink reference the lambda
// took.
TLocalQLServer::~TLocalQLServer() {
  if (Events)
    Events->Release();
}

// IUnknown, IDispatch and IQLServer all get the same IQLServer base pointer, so identity
// comparisons through IUnknown agree; the container interface is the second base, at a different
// address.
HRESULT TLocalQLServer::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv)
    return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQLServer)
    *ppv = static_cast<IQLServer *>(this);
  else if (riid == IID_IConnectionPointContainer)
    *ppv = static_cast<IConnectionPointContainer *>(this);
  else
    return E_NOINTERFACE;
  // Each successful answer carries its own reference; on E_NOINTERFACE, *ppv is left null.
  AddRef();
  return S_OK;
}

ULONG TLocalQLServer::AddRef() {
  return ++refs_;
}

// The call that brings the count to 0 deletes the object and returns 0, so the caller must not
// touch the object afterwards.
ULONG TLocalQLServer::Release() {
  ULONG n = --refs_;
  if (n == 0)
    delete this;
  return n;
}

HRESULT TLocalQLServer::GetTypeInfoCount(UINT *n) {
  if (!n)
    return E_POINTER;
  *n = 1;
  return S_OK;
}

// Only index 0 exists, and it yields the same type information that GetIDsOfNames and Invoke use.
HRESULT TLocalQLServer::GetTypeInfo(UINT index, LCID, ITypeInfo **info) {
  if (!info)
    return E_POINTER;
  *info = nullptr;
  if (index != 0)
    return DISP_E_BADINDEX;
  *info = IQLServerTypeInfo();
  return S_OK;
}

// Names resolve against the same type information, so the ids match what Invoke dispatches.
HRESULT TLocalQLServer::GetIDsOfNames(REFIID, LPOLESTR *names, UINT n, LCID, DISPID *ids) {
  return DispGetIDsOfNames(IQLServerTypeInfo(), names, n, ids);
}

// DispInvoke takes the member's vtable offset from the type information and calls it on the
// IQLServer pointer, so a late-bound put of AddFrames reaches put_AddFrames just as a vtable call
// would; those offsets hold only for the IQLServer base.
HRESULT TLocalQLServer::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *dp, VARIANT *result,
                               EXCEPINFO *excep, UINT *argErr) {
  return DispInvoke(static_cast<IQLServer *>(this), IQLServerTypeInfo(), id, flags, dp, result,
                    excep, argErr);
}

// The list holds just the one events point.
HRESULT TLocalQLServer::EnumConnectionPoints(IEnumConnectionPoints **e) {
  return CreateConnectionPointEnumerator({&eventsPoint_}, e);
}

// Only the events interface has a point; any other id gets CONNECT_E_NOCONNECTION with *cp left
// null.
HRESULT TLocalQLServer::FindConnectionPoint(REFIID riid, IConnectionPoint **cp) {
  if (!cp)
    return E_POINTER;
  *cp = nullptr;
  if (riid != DIID_IQLServerEvents)
    return CONNECT_E_NOCONNECTION;
  *cp = &eventsPoint_;
  // The returned pointer carries a reference that the caller releases.
  eventsPoint_.AddRef();
  return S_OK;
}

HRESULT TLocalQLServer::NeedsServer() {
  SetErrorDescription("This member needs the automation server program.");
  return E_NOTIMPL;
}

// All the job, print and conversion members ignore their arguments, write none of their
// out-parameters, and return E_NOTIMPL through NeedsServer after it passes the reason to
// SetErrorDescription.
HRESULT TLocalQLServer::CleanPrintQueue() {
  return NeedsServer();
}
HRESULT TLocalQLServer::ScanForPrintedJobs(SHORT *) {
  return NeedsServer();
}
HRESULT TLocalQLServer::EnumPrintedJobs() {
  return NeedsServer();
}
HRESULT TLocalQLServer::PrintFiles(LONG, BSTR, LONG) {
  return NeedsServer();
}
HRESULT TLocalQLServer::ConvertPrintedJobToHTML(BSTR, LONG, LONG, SHORT *) {
  return NeedsServer();
}
HRESULT TLocalQLServer::get_PrintedJobCount(LONG *) {
  return NeedsServer();
}
HRESULT TLocalQLServer::ExtractPrintedJobInfo(LONG *, BSTR *, BSTR, LONG *) {
  return NeedsServer();
}
HRESULT TLocalQLServer::GetLastPrintedJob(BSTR *) {
  return NeedsServer();
}
HRESULT TLocalQLServer::StartPrint() {
  return NeedsServer();
}
HRESULT TLocalQLServer::StopPrint() {
  return NeedsServer();
}
HRESULT TLocalQLServer::GetErrorString(LONG, BSTR *) {
  return NeedsServer();
}
HRESULT TLocalQLServer::DeletePrintedJob(BSTR) {
  return NeedsServer();
}
HRESULT TLocalQLServer::GetPublishedDocFolder(BSTR, BSTR *) {
  return NeedsServer();
}
HRESULT TLocalQLServer::GetPrintedJobs(BSTR *) {
  return NeedsServer();
}

// Bytes of the record and of the object keep the low 8 bits.
#define QL_BYTE_PROP(name, field)                                                                  \
  HRESULT TLocalQLServer::get_##name(LONG *v) {                                                    \
    return GetByte(field, v);                                                                      \
  }                                                                                                \
  HRESULT TLocalQLServer::put_##name(LONG v) {                                                     \
    field = BYTE(v & 0xFF);                                                                        \
    return S_OK;                                                                                   \
  }
// put_AddFrames(0x1FF) stores 0xFF, and get_AddFrames then reports 255; a put of -1 also reads
// back as 255.
QL_BYTE_PROP(AddFrames, Options.AddFrames)
QL_BYTE_PROP(CropPages, Options.CropPages)
QL_BYTE_PROP(AddNavBarTop, Options.AddNavBarTop)
QL_BYTE_PROP(AddHomeLink, Options.AddHomeLink)
QL_BYTE_PROP(AddLogo, Options.AddLogo)
QL_BYTE_PROP(AddPageNumbers, Options.AddPageNumbers)
QL_BYTE_PROP(AddBorder, Options.AddBorder)
QL_BYTE_PROP(AddNavBarBottom, Options.AddNavBarBottom)
QL_BYTE_PROP(JoinText, Options.JoinText)
QL_BYTE_PROP(UseNetscapePalette, Options.UseNetscapePalette)
QL_BYTE_PROP(ImageType, Options.ImageType)
QL_BYTE_PROP(SingleBackgroundImage, Options.SingleBackgroundImage)
QL_BYTE_PROP(FlatFolderStructure, Options.FlatFolderStructure)
QL_BYTE_PROP(ExtractWordHeadings, ExtractWordHeadings)
QL_BYTE_PROP(UseOfficeAutomation, UseOfficeAutomation)
QL_BYTE_PROP(OfficeVisible, OfficeVisible)
QL_BYTE_PROP(QuickViewPrinting, QuickViewPrinting)
QL_BYTE_PROP(Cancelled, Cancelled)
#undef QL_BYTE_PROP

// 16-bit fields keep the low 16 bits and read back with their sign.
#define QL_SHORT_PROP(name, field)                                                                 \
  HRESULT TLocalQLServer::get_##name(LONG *v) {                                                    \
    return GetLong(field, v);                                                                      \
  }                                                                                                \
  HRESULT TLocalQLServer::put_##name(LONG v) {                                                     \
    field = std::int16_t(std::uint16_t(v & 0xFFFF));                                               \
    return S_OK;                                                                                   \
  }
QL_SHORT_PROP(PageCount, Options.PageCount)
QL_SHORT_PROP(KernPercentage, Options.KernPercentage)
#undef QL_SHORT_PROP

#define QL_LONG_PROP(name, field)                                                                  \
  HRESULT TLocalQLServer::get_##name(LONG *v) {                                                    \
    return GetLong(field, v);                                                                      \
  }                                                                                                \
  HRESULT TLocalQLServer::put_##name(LONG v) {                                                     \
    field = v;                                                                                     \
    return S_OK;                                                                                   \
  }
QL_LONG_PROP(NewWebPageEvery, Options.NewWebPageEvery)
QL_LONG_PROP(JPEGQuality, Options.JPEGQuality)
QL_LONG_PROP(BuildTableOfContents, Options.BuildTableOfContents)
QL_LONG_PROP(PageWidth, PageWidth)
QL_LONG_PROP(WordHeadingLevel, WordHeadingLevel)
#undef QL_LONG_PROP

// Texts of the record keep their first 255 characters.
#define QL_SHORTTEXT_PROP(name, field)                                                             \
  HRESULT TLocalQLServer::get_##name(BSTR *v) {                                                    \
    return GetText(ShortTextToString(field), v);                                                   \
  }                                                                                                \
  HRESULT TLocalQLServer::put_##name(BSTR v) {                                                     \
    SetShortText(field, ql::AnsiFromBStr(v));                                                      \
    return S_OK;                                                                                   \
  }
QL_SHORTTEXT_PROP(HomeURL, Options.HomeURL)
QL_SHORTTEXT_PROP(OutputFolder, Options.OutputFolder)
QL_SHORTTEXT_PROP(HtmlExtension, Options.HtmlExtension)
QL_SHORTTEXT_PROP(HtmlFilename, Options.HtmlFilename)
#undef QL_SHORTTEXT_PROP

#define QL_TEXT_PROP(name, field)                                                                  \
  HRESULT TLocalQLServer::get_##name(BSTR *v) {                                                    \
    return GetText(field, v);                                                                      \
  }                                                                                                \
  HRESULT TLocalQLServer::put_##name(BSTR v) {                                                     \
    field = ql::AnsiFromBStr(v);                                                                   \
    return S_OK;                                                                                   \
  }
QL_TEXT_PROP(PrefixCharacters, PrefixCharacters)
QL_TEXT_PROP(PrefixSectionCharacters, PrefixSectionCharacters)
#undef QL_TEXT_PROP

HRESULT TLocalQLServer::get_TurnTextToImages(LONG *v) {
  // Reports only the byte, so after a put of 2 this reads 0, and the measured-text choice kept in
  // TurnTextToImages2 is not visible here.
  return GetByte(Options.TurnTextToImages, v);
}

// 0 and 2 clear the byte, 1 sets it, other values leave it; 2 alone selects
// measured text.
HRESULT TLocalQLServer::put_TurnTextToImages(LONG v) {
  // A put of 5, for example, keeps the byte as it was but still clears TurnTextToImages2, which is
  // rewritten on every call.
  if (v == 0 || v == 2)
    Options.TurnTextToImages = 0;
  else if (v == 1)
    Options.TurnTextToImages = 1;
  Options.TurnTextToImages2 = v == 2 ? 1 : 0;
  return S_OK;
}
