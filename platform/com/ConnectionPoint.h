#pragma once
// Connection points of an event source: sinks are asked for the events
// interface when they connect; a point may accept one sink at a time.
#include "platform/com/ComInterfaces.h"
#include "platform/com/ComPtr.h"

#include <functional>
#include <vector>

class TConnectionPoint final : public IConnectionPoint {
public:
  enum TKind { ckSingle, ckMulti };
  // Called with the new sink (as the events interface) after a connect, and
  // with null after a disconnect.
  using TSinkChanged = std::function<void(IUnknown *sink)>;

  // The point's reference count is its container's.
  TConnectionPoint(IConnectionPointContainer *container, REFIID eventsIid, TKind kind,
                   TSinkChanged onChange = {});
  ~TConnectionPoint();
  TConnectionPoint(const TConnectionPoint &) = delete;
  TConnectionPoint &operator=(const TConnectionPoint &) = delete;


  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return container_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return container_->Release(); }
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID *pIID) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer **ppCPC) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown *pUnkSink, DWORD *pdwCookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections **ppEnum) override;

private:
  struct TConnection {
    ql::ComPtr<IUnknown> sink;
    DWORD cookie;
  };
  IConnectionPointContainer *container_;
  IID iid_;
  TKind kind_;
  TSinkChanged onChange_;
  std::vector<TConnection> connections_;
  DWORD nextCookie_ = 1;
};

// An enumerator over a snapshot of connection points, for
// IConnectionPointContainer::EnumConnectionPoints.
HRESULT CreateConnectionPointEnumerator(const std::vector<IConnectionPoint *> &points,
                                        IEnumConnectionPoints **ppEnum);
