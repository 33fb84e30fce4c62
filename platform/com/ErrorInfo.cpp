/*
 * Provides each thread's error slot and the error object that fills it. CreateErrorInfo returns a
 * new TErrorObject through its ICreateErrorInfo side. The caller sets the fields, queries for
 * IErrorInfo and passes that to SetErrorInfo, which stores it in the calling thread's slot.
 * GetErrorInfo hands the stored reference to the caller and empties the slot, so a second call
 * returns S_FALSE until something is set again.
 */
#include "platform/com/ErrorInfo.h"

#include "platform/com/BStr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Guid.h"

#include <atomic>
#include <string>

namespace {

// One object serves both the reading and the writing interface, keeping every text as UTF-16.
class TErrorObject final : public IErrorInfo, public ICreateErrorInfo {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    // IUnknown is answered with the IErrorInfo side, so the same pointer comes back however the
    // object is queried for its identity.
    if (riid == IID_IUnknown || riid == IID_IErrorInfo)
      *ppv = static_cast<IErrorInfo *>(this);
    else if (riid == IID_ICreateErrorInfo)
      *ppv = static_cast<ICreateErrorInfo *>(this);
    else
      return E_NOINTERFACE;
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

  // A null out-pointer gives E_INVALIDARG here, as in every getter of this class.
  HRESULT STDMETHODCALLTYPE GetGUID(GUID *g) override {
    if (!g)
      return E_INVALIDARG;
    *g = guid_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR *b) override { return Out(source_, b); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR *b) override { return Out(description_, b); }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR *b) override { return Out(helpFile_, b); }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD *c) override {
    if (!c)
      return E_INVALIDARG;
    *c = helpContext_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID g) override {
    guid_ = g;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR s) override { return In(source_, s); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR s) override { return In(description_, s); }
  HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR s) override { return In(helpFile_, s); }
  HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD c) override {
    helpContext_ = c;
    return S_OK;
  }

private:
  ~TErrorObject() = default;
  // Each call makes a new BSTR, which the caller then owns and frees.
  static HRESULT Out(const std::u16string &value, BSTR *b) {
    if (!b)
      return E_INVALIDARG;
    *b = ql::BStrFromWide(value);
    return S_OK;
  }
  // A null string sets the field to empty.
  static HRESULT In(std::u16string &value, LPOLESTR s) {
    value = s ? std::u16string(s) : std::u16string();
    return S_OK;
  }

  std::atomic<ULONG> refs_{1};
  GUID guid_ = GUID_NULL;
  std::u16string source_, description_, helpFile_;
  DWORD helpContext_ = 0;
};

// Each thread keeps its own; the reference is released when it is replaced
// or taken.
struct TThreadErrorInfo {
  ql::ComPtr<IErrorInfo> info;
};
// thread_local gives each thread its own slot, so error information set on one thread is never
// seen by another.
thread_local TThreadErrorInfo threadErrorInfo;

} // namespace

HRESULT SetErrorInfo(ULONG, IErrorInfo *errorInfo) {
  threadErrorInfo.info = ql::ComPtr<IErrorInfo>(errorInfo);
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo **errorInfo) {
  if (!errorInfo)
    return E_INVALIDARG;
  *errorInfo = threadErrorInfo.info.detach();
  // S_FALSE and null mean the slot was empty.
  return *errorInfo ? S_OK : S_FALSE;
}

HRESULT CreateErrorInfo(ICreateErrorInfo **errorInfo) {
  if (!errorInfo)
    return E_INVALIDARG;
  *errorInfo = new TErrorObject;
  return S_OK;
}
