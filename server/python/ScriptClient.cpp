// libqlscript.so: a small C interface over the COM layer for script
// languages (the Python module quenlith loads it with ctypes). Objects are
// late bound: names to dispatch identifiers, then calls with values; event
// sinks forward each event to a callback. Strings are UTF-8.
#include "platform/base/WinNls.h"
#include "platform/com/ComCore.h"
#include "platform/com/ComServer.h"
#include "platform/fs/HostPath.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {

// One value: type is a VARTYPE (VT_EMPTY, VT_I2, VT_I4, VT_R8, VT_BSTR,
// VT_DISPATCH, VT_BOOL, VT_ERROR); byref marks an [out] or [in, out]
// argument, whose value is replaced by the answer.
struct ql_value {
  std::int32_t type;
  std::int32_t byref;
  std::int64_t i;
  double r;
  char *s; // malloc'd; freed by qls_clear
  void *obj;
};

// Called for each event with its arguments in declared order; its result
// is the event's HRESULT.
using ql_event_fn = std::int32_t (*)(void *context, std::int32_t dispid, std::int32_t argc,
                                     ql_value *args);
}

namespace {

char *Duplicate(const std::string &text) {
  char *copy = static_cast<char *>(std::malloc(text.size() + 1));
  if (copy)
    std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

void SetError(char **error, const std::string &text) {
  if (error)
    *error = Duplicate(text);
}

// The description of the thread's error information, or the code's text.
std::string ErrorText(HRESULT hr) {
  ql::ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.out()) == S_OK && info) {
    ql::TBStr d;
    info->GetDescription(d.out());
    std::string text = ql::WideToUtf8(ql::WideFromBStr(d.get()));
    if (!text.empty())
      return text;
  }
  return OleErrorText(hr);
}

void Clear(ql_value &v) {
  std::free(v.s);
  if (v.obj)
    static_cast<IDispatch *>(v.obj)->Release();
  v = ql_value{};
}

HRESULT ToVariant(const ql_value &in, VARIANT &out) {
  VariantInit(&out);
  switch (in.type) {
  case VT_EMPTY:
    return S_OK;
  case VT_I2:
    out.vt = VT_I2;
    out.iVal = SHORT(in.i);
    return S_OK;
  case VT_I4:
    out.vt = VT_I4;
    out.lVal = LONG(in.i);
    return S_OK;
  case VT_BOOL:
    out.vt = VT_BOOL;
    out.boolVal = in.i ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  case VT_ERROR:
    out.vt = VT_ERROR;
    out.scode = SCODE(in.i);
    return S_OK;
  case VT_R8:
    out.vt = VT_R8;
    out.dblVal = in.r;
    return S_OK;
  case VT_BSTR:
    out.vt = VT_BSTR;
    out.bstrVal = ql::BStrFromWide(ql::Utf8ToWide(in.s ? in.s : ""));
    return S_OK;
  case VT_DISPATCH:
    out.vt = VT_DISPATCH;
    out.pdispVal = static_cast<IDispatch *>(in.obj);
    if (out.pdispVal)
      out.pdispVal->AddRef();
    return S_OK;
  default:
    return DISP_E_BADVARTYPE;
  }
}

void FromVariant(const VARIANT &in, ql_value &out) {
  Clear(out);
  const VARIANT *v = &in;
  ql::TVariant plain;
  if (in.vt & VT_BYREF) {
    VariantCopy(&plain, in.vt == (VT_BYREF | VT_VARIANT) ? in.pvarVal : &in);
    if (plain.vt & VT_BYREF)
      VariantChangeType(&plain, &plain, 0, VARTYPE(plain.vt & ~VT_BYREF));
    v = &plain;
  }
  out.type = v->vt;
  switch (v->vt) {
  case VT_I2:
    out.i = v->iVal;
    break;
  case VT_I4:
    out.i = v->lVal;
    break;
  case VT_BOOL:
    out.i = v->boolVal ? 1 : 0;
    break;
  case VT_ERROR:
    out.i = v->scode;
    break;
  case VT_R8:
    out.r = v->dblVal;
    break;
  case VT_BSTR:
    out.s = Duplicate(ql::WideToUtf8(ql::WideFromBStr(v->bstrVal)));
    break;
  case VT_DISPATCH:
  case VT_UNKNOWN:
    out.type = VT_DISPATCH;
    if (v->punkVal)
      v->punkVal->QueryInterface(IID_IDispatch, &out.obj);
    break;
  default:
    out.type = VT_EMPTY;
  }
}

// The sink of a script: answers for any dispatch interface and hands each
// event to the callback.
class TScriptSink final : public IDispatch {
public:
  TScriptSink(ql_event_fn fn, void *context) : fn_(fn), context_(context) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IConnectionPoint || riid == IID_IConnectionPointContainer ||
        riid == IID_IClassFactory)
      return E_NOINTERFACE;
    *ppv = static_cast<IDispatch *>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0)
      delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override {
    if (n)
      *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override {
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *dp, VARIANT *,
                                   EXCEPINFO *, UINT *) override {
    if (!dp || (dp->cArgs && !dp->rgvarg))
      return E_INVALIDARG;
    std::vector<ql_value> args(dp->cArgs);
    for (UINT i = 0; i < dp->cArgs; ++i)
      FromVariant(dp->rgvarg[dp->cArgs - 1 - i], args[i]);
    HRESULT hr = fn_ ? fn_(context_, id, std::int32_t(args.size()), args.data()) : S_OK;
    for (auto &a : args)
      Clear(a);
    return hr;
  }

private:
  ~TScriptSink() = default;
  ql_event_fn fn_;
  void *context_;
  ULONG refs_ = 1;
};

} // namespace

extern "C" {

__attribute__((visibility("default"))) void qls_free(char *text) {
  std::free(text);
}

__attribute__((visibility("default"))) void qls_clear(ql_value *value) {
  if (value)
    Clear(*value);
}

__attribute__((visibility("default"))) void qls_release(void *object) {
  if (object)
    static_cast<IUnknown *>(object)->Release();
}

__attribute__((visibility("default"))) void qls_addref(void *object) {
  if (object)
    static_cast<IUnknown *>(object)->AddRef();
}

// A new object of the class named by progId, as IDispatch.
__attribute__((visibility("default"))) std::int32_t qls_create(const char *progId, void **object,
                                                               char **error) {
  *object = nullptr;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  CLSID clsid{};
  std::u16string name = ql::Utf8ToWide(progId ? progId : "");
  HRESULT hr = CLSIDFromProgID(name.c_str(), &clsid);
  if (FAILED(hr)) {
    SetError(error, std::string("The class ") + (progId ? progId : "") + " is not registered.");
    return hr;
  }
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, object);
  if (FAILED(hr))
    SetError(error, ErrorText(hr));
  return hr;
}

// Host path of the type library registered for the class; empty when none.
__attribute__((visibility("default"))) char *qls_typelib(const char *progId) {
  const auto value = [](const std::string &subKey) { return ql::ClassesRootValue(subKey); };
  const std::string clsid = value(std::string(progId ? progId : "") + "\\CLSID");
  const std::string libid = clsid.empty() ? "" : value("CLSID\\" + clsid + "\\TypeLib");
  const std::string version = clsid.empty() ? "" : value("CLSID\\" + clsid + "\\Version");
  const std::string file =
      libid.empty() ? "" : value("TypeLib\\" + libid + "\\" + version + "\\0\\win32");
  return Duplicate(file.empty() ? "" : ql::ToHostPath(file));
}

// Host path (UTF-8) of a Windows path of the machine given as UTF-8, and
// back. A character that the system's code page lacks is no path of the
// machine: null, and the reason in *error.
__attribute__((visibility("default"))) char *qls_host_path(const char *windowsPath, char **error) {
  const std::string text = windowsPath ? windowsPath : "";
  if (std::string problem = ql::HostTextProblem(text); !problem.empty()) {
    *error = Duplicate(problem);
    return nullptr;
  }
  return Duplicate(ql::ToHostPath(ql::Utf8ToAnsi(text)));
}

__attribute__((visibility("default"))) char *qls_windows_path(const char *hostPath, char **error) {
  const std::string text = hostPath ? hostPath : "";
  if (std::string problem = ql::HostTextProblem(text); !problem.empty()) {
    *error = Duplicate(problem);
    return nullptr;
  }
  return Duplicate(ql::AnsiToUtf8(ql::ToWindowsPath(text)));
}

__attribute__((visibility("default"))) std::int32_t qls_dispid(void *object, const char *name,
                                                               std::int32_t *id, char **error) {
  std::u16string wide = ql::Utf8ToWide(name ? name : "");
  LPOLESTR names[] = {wide.data()};
  DISPID found = DISPID_UNKNOWN;
  HRESULT hr = static_cast<IDispatch *>(object)->GetIDsOfNames(GUID_NULL, names, 1,
                                                               LOCALE_USER_DEFAULT, &found);
  *id = found;
  if (hr == DISP_E_UNKNOWNNAME)
    SetError(error, std::string("Unknown name ") + (name ? name : ""));
  else if (FAILED(hr))
    SetError(error, ErrorText(hr));
  return hr;
}

// Calls a member with argc arguments in declared order. On a failure of
// the member, *scode is its own code and *error its description. On
// success the by-reference arguments hold the answers, made here: free
// them with qls_clear (the caller's values in them are not freed).
__attribute__((visibility("default"))) std::int32_t
qls_invoke(void *object, std::int32_t dispid, std::int32_t flags, std::int32_t argc, ql_value *args,
           ql_value *result, std::int32_t *scode, char **error) {
  *scode = 0;
  if (argc < 0 || argc > 32)
    return E_INVALIDARG;
  std::vector<ql::TVariant> holders(static_cast<size_t>(argc));
  std::vector<VARIANT> rg(static_cast<size_t>(argc));
  for (std::int32_t i = 0; i < argc; ++i) {
    HRESULT hr = ToVariant(args[i], holders[size_t(i)]);
    if (FAILED(hr))
      return hr;
    VARIANT &slot = rg[size_t(argc - 1 - i)];
    if (args[i].byref) {
      VariantInit(&slot);
      slot.vt = VT_BYREF | VT_VARIANT;
      slot.pvarVal = &holders[size_t(i)];
    } else {
      slot = holders[size_t(i)];
    }
  }
  DISPID put = DISPID_PROPERTYPUT;
  const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  DISPPARAMS dp{argc ? rg.data() : nullptr, isPut ? &put : nullptr, UINT(argc), isPut ? 1u : 0u};
  ql::TVariant value;
  EXCEPINFO excep{};
  HRESULT hr = static_cast<IDispatch *>(object)->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT,
                                                        WORD(flags), &dp, &value, &excep, nullptr);
  if (hr == DISP_E_EXCEPTION) {
    *scode = excep.scode;
    SetError(error, ql::WideToUtf8(ql::WideFromBStr(excep.bstrDescription)));
  } else if (FAILED(hr)) {
    *scode = hr;
    SetError(error, ErrorText(hr));
  }
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrHelpFile);
  if (FAILED(hr))
    return hr;
  if (result)
    FromVariant(value, *result);
  // The caller's own values are not freed here: the answers replace them.
  for (std::int32_t i = 0; i < argc; ++i)
    if (args[i].byref) {
      const std::int32_t byref = args[i].byref;
      args[i] = ql_value{};
      FromVariant(holders[size_t(i)], args[i]);
      args[i].byref = byref;
    }
  return hr;
}

// Connects a sink that calls fn to the object's connection point of iid
// text (braced); *point and *cookie undo it through qls_unadvise.
__attribute__((visibility("default"))) std::int32_t qls_advise(void *object, const char *iidText,
                                                               ql_event_fn fn, void *context,
                                                               void **point, std::uint32_t *cookie,
                                                               char **error) {
  *point = nullptr;
  *cookie = 0;
  auto iid = ql::GuidFromString(iidText ? iidText : "");
  if (!iid)
    return E_INVALIDARG;
  ql::ComPtr<IConnectionPointContainer> container;
  HRESULT hr = static_cast<IDispatch *>(object)->QueryInterface(IID_IConnectionPointContainer,
                                                                container.outVoid());
  ql::ComPtr<IConnectionPoint> cp;
  if (SUCCEEDED(hr))
    hr = container->FindConnectionPoint(*iid, cp.out());
  if (SUCCEEDED(hr)) {
    auto sink = ql::ComPtr<TScriptSink>::Attach(new TScriptSink(fn, context));
    DWORD c = 0;
    hr = cp->Advise(sink.get(), &c);
    *cookie = c;
  }
  if (FAILED(hr)) {
    SetError(error, ErrorText(hr));
    return hr;
  }
  *point = cp.detach();
  return hr;
}

__attribute__((visibility("default"))) std::int32_t qls_unadvise(void *point,
                                                                 std::uint32_t cookie) {
  if (!point)
    return E_POINTER;
  auto *cp = static_cast<IConnectionPoint *>(point);
  HRESULT hr = cp->Unadvise(cookie);
  cp->Release();
  return hr;
}

} // extern "C"
