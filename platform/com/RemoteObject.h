#pragma once
// The proxy of an object of the other process: late-bound calls, its
// connection points and their Advise, each forwarded over its connection.
// Interfaces other than these are asked of the object itself.
#include "platform/com/ComInterfaces.h"

#include <atomic>
#include <memory>
#include <vector>

namespace ql {

class TComConnection;

class TRemoteObject final : public IDispatch,
                            public IConnectionPointContainer,
                            public IConnectionPoint {
public:
  TRemoteObject(std::shared_ptr<TComConnection> connection, std::uint64_t id, REFIID iid);
  std::uint64_t Id() const { return id_; }
  const TComConnection *Connection() const { return connection_.get(); }
  // One more reference of the other side was handed to this proxy.
  void AddRemoteRef() { ++remoteRefs_; }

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
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID *pIID) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer **ppCPC) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown *pUnkSink, DWORD *pdwCookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections **ppEnum) override;

private:
  ~TRemoteObject() = default;
  void *As(REFIID riid);
  HRESULT Answer(REFIID riid, void **ppv);

  std::shared_ptr<TComConnection> connection_;
  std::uint64_t id_;
  std::atomic<ULONG> refs_{1};
  std::uint32_t remoteRefs_ = 1;
  std::vector<IID> known_;
};

} // namespace ql
