/*
 * Gives a late-bound server object an IQLServer vtable. The typed members come from the shared
 * member table, with QL_PROXY_DECL set to the IQLServer declaration, while GetIDsOfNames and
 * Invoke pass straight to the wrapped IDispatch, which the proxy holds in a ql::ComPtr.
 * RegisterQLServerProxy hands MakeProxy to ql::RegisterInterfaceProxy under IID_IQLServer.
 */
#include "common/QLServerProxy.h"

#include "common/QLServerTypeLib.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Guid.h"
#include "platform/com/InterfaceProxy.h"

#include <atomic>

namespace {

class TQLServerProxy final : public IQLServer {
public:
  explicit TQLServerProxy(IDispatch *remote) : remote_(remote) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv)
      return E_POINTER;
    // Only these two ids are answered by the proxy itself; any other id, IUnknown included, gets
    // the remote object's own answer, so the object's identity stays the remote's.
    if (riid == IID_IQLServer || riid == IID_IDispatch) {
      *ppv = static_cast<IQLServer *>(this);
      AddRef();
      return S_OK;
    }
    return remote_->QueryInterface(riid, ppv); // the object's identity and other interfaces
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0)
      delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override {
    if (!n)
      return E_POINTER;
    *n = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo **info) override {
    if (!info)
      return E_POINTER;
    *info = index == 0 ? IQLServerTypeInfo() : nullptr;
    return index == 0 ? S_OK : DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT n, LCID lcid,
                                          DISPID *ids) override {
    return remote_->GetIDsOfNames(riid, names, n, lcid, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *dp,
                                   VARIANT *result, EXCEPINFO *excep, UINT *argErr) override {
    return remote_->Invoke(id, riid, lcid, flags, dp, result, excep, argErr);
  }

#define QL_PROXY_DECL IQLServerDecl()
  QL_ISERVER_MEMBERS(QL_PROXY_METHOD, QL_PROXY_PROP, QL_PROXY_PROPGET)
#undef QL_PROXY_DECL

private:
  ~TQLServerProxy() = default;
  ql::ComPtr<IDispatch> remote_;
  std::atomic<ULONG> refs_{1};
};

// The new proxy starts at count 1, which the caller of the maker owns.
IUnknown *MakeProxy(IDispatch *remote) {
  return static_cast<IQLServer *>(new TQLServerProxy(remote));
}

} // namespace

void RegisterQLServerProxy() {
  ql::RegisterInterfaceProxy(IID_IQLServer, &MakeProxy);
}
