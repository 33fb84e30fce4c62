/*
 * Implements the local proxy of an object in another process. IUnknown, IDispatch and the
 * connection-point methods forward to the remote object by building a wire message with the
 * object's id and an operation, sending it through the shared connection, and unpacking the reply.
 * QueryInterface records in known_ the interfaces the remote side has confirmed, so later requests
 * skip the round trip. It hands out either a registered vtable proxy or one of this object's own
 * bases. When the last local reference goes, Release passes id_ and the count of remote references
 * to the connection before deleting the object.
 */
#include "platform/com/RemoteObject.h"

#include "platform/com/BStr.h"
#include "platform/com/ComServer.h"
#include "platform/com/Connection.h"
#include "platform/com/Guid.h"
#include "platform/com/InterfaceProxy.h"
#include "platform/com/Variant.h"

#include <algorithm>

namespace ql {

// known_ starts with the interface the object was created for, so a query for it needs no round
// trip.
TRemoteObject::TRemoteObject(std::shared_ptr<TComConnection> connection, std::uint64_t id,
                             REFIID iid)
    : connection_(std::move(connection)), id_(id), known_{iid} {}

// Every identifier except the two connection-point ones maps to the IDispatch base, so As always
// returns a usable pointer; Answer relies on that.
void *TRemoteObject::As(REFIID riid) {
  if (riid == IID_IConnectionPointContainer)
    return static_cast<IConnectionPointContainer *>(this);
  if (riid == IID_IConnectionPoint)
    return static_cast<IConnectionPoint *>(this);
  // Dual and dispatch-only interfaces alike are reached through IDispatch.
  return static_cast<IDispatch *>(this);
}

HRESULT TRemoteObject::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv)
    return E_POINTER;
  *ppv = nullptr;
  // IUnknown is answered locally through the IDispatch base, so identity queries always give the
  // same pointer.
  if (riid == IID_IUnknown) {
    *ppv = static_cast<IDispatch *>(this);
    AddRef();
    return S_OK;
  }
  if (std::find(known_.begin(), known_.end(), riid) != known_.end())
    return Answer(riid, ppv);
  // An interface not yet confirmed is asked of the remote object, and a failure code from that
  // call is returned unchanged.
  wire::TMessage call, reply;
  call.Object = id_;
  call.Op = wire::TOp::QueryInterface;
  call.Iid = riid;
  HRESULT hr = connection_->Call(call, reply);
  if (FAILED(hr))
    return hr;
  // The answer is this same object, one more reference of it.
  void *same = nullptr;
  // The reference in the reply is imported and released at once; only the fact that the remote
  // side answered is kept.
  hr = connection_->Import(reply.Ref, IID_IUnknown, &same);
  if (FAILED(hr))
    return hr;
  if (same)
    static_cast<IUnknown *>(same)->Release();
  // Recorded so that later queries for riid are answered without a round trip.
  known_.push_back(riid);
  return Answer(riid, ppv);
}

HRESULT TRemoteObject::Answer(REFIID riid, void **ppv) {
  // A dual interface with a vtable proxy of its own: made over this object.
  if (TProxyMaker make = InterfaceProxyMaker(riid)) {
    *ppv = make(static_cast<IDispatch *>(this));
    // The maker's object starts with reference count 1 and holds this IDispatch, so no AddRef is
    // done here. A null result is reported as E_OUTOFMEMORY.
    return *ppv ? S_OK : E_OUTOFMEMORY;
  }
  *ppv = As(riid);
  // All bases share one reference count, so whichever base As returned is counted here.
  AddRef();
  return S_OK;
}

ULONG TRemoteObject::AddRef() {
  return ++refs_;
}

ULONG TRemoteObject::Release() {
  // refs_ is atomic, so only the thread that brings it to zero runs the teardown.
  ULONG n = --refs_;
  if (n == 0) {
    // The local copy keeps the connection alive until this block ends, after delete this has
    // destroyed connection_.
    auto connection = connection_;
    // remoteRefs_ is 1 from construction plus one for each AddRemoteRef.
    connection->ProxyGone(id_, remoteRefs_);
    delete this;
  }
  return n;
}

// Reports no local type information, so callers resolve names through GetIDsOfNames, which asks
// the remote side.
HRESULT TRemoteObject::GetTypeInfoCount(UINT *pctinfo) {
  if (!pctinfo)
    return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

HRESULT TRemoteObject::GetTypeInfo(UINT, LCID, ITypeInfo **ppTInfo) {
  if (ppTInfo)
    *ppTInfo = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT TRemoteObject::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) {
  if (!names || !ids || count == 0)
    return E_INVALIDARG;
  wire::TMessage call, reply;
  call.Object = id_;
  call.Op = wire::TOp::GetIDsOfNames;
  for (UINT i = 0; i < count; ++i)
    call.Names.push_back(names[i] ? std::u16string(names[i]) : std::u16string());
  HRESULT hr = connection_->Call(call, reply);
  // Every id slot is written even when the call failed or the reply is short; missing entries
  // become DISPID_UNKNOWN.
  for (UINT i = 0; i < count; ++i)
    ids[i] = i < reply.Ids.size() ? reply.Ids[i] : DISPID_UNKNOWN;
  return hr;
}

HRESULT TRemoteObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *dp, VARIANT *result,
                              EXCEPINFO *excep, UINT *argErr) {
  // Rejects an inconsistent parameter block, or one with more than wire::MaxArgs arguments, before
  // anything is marshalled.
  if (!dp || (dp->cArgs && !dp->rgvarg) || dp->cNamedArgs > dp->cArgs ||
      (dp->cNamedArgs && !dp->rgdispidNamedArgs) || dp->cArgs > wire::MaxArgs)
    return E_INVALIDARG;
  wire::TMessage call, reply;
  call.Object = id_;
  call.Op = wire::TOp::Invoke;
  call.DispId = id;
  call.Flags = flags;
  // Arguments go out in rgvarg order, still last-first. At the first that cannot be marshalled,
  // argErr gets its rgvarg index, and any code other than DISP_E_BADVARTYPE becomes
  // DISP_E_TYPEMISMATCH.
  for (UINT i = 0; i < dp->cArgs; ++i) {
    wire::TValue v;
    HRESULT hr = connection_->ToWire(dp->rgvarg[i], v);
    if (FAILED(hr)) {
      if (argErr)
        *argErr = i;
      return hr == DISP_E_BADVARTYPE ? hr : DISP_E_TYPEMISMATCH;
    }
    call.Args.push_back(std::move(v));
  }
  call.Named.assign(dp->rgdispidNamedArgs, dp->rgdispidNamedArgs + dp->cNamedArgs);
  HRESULT hr = connection_->Call(call, reply);
  // After the call, argErr takes the reply's index on every path, including success.
  if (argErr)
    *argErr = reply.ArgErr;
  if (hr == DISP_E_EXCEPTION) {
    // Without room for the exception its own code is the answer; an
    // exception that carries none still failed.
    if (!excep)
      return FAILED(reply.Scode) ? reply.Scode : DISP_E_EXCEPTION;
    *excep = EXCEPINFO{};
    excep->scode = reply.Scode;
    excep->bstrDescription = BStrFromWide(reply.Description);
    excep->bstrSource = BStrFromWide(reply.Source);
    return hr;
  }
  if (FAILED(hr))
    return hr;
  // [out] values in the reply are written back only to arguments the caller passed by reference
  // and whose index is within cArgs; the rest are ignored.
  for (const auto &[index, value] : reply.Outs)
    if (index < dp->cArgs && (dp->rgvarg[index].vt & VT_BYREF))
      connection_->WriteBack(dp->rgvarg[index], value);
  if (result) {
    VariantInit(result);
    connection_->FromWire(reply.Value, *result);
  }
  return hr;
}

// Enumeration is not forwarded to the remote side; only FindConnectionPoint is.
HRESULT TRemoteObject::EnumConnectionPoints(IEnumConnectionPoints **ppEnum) {
  if (ppEnum)
    *ppEnum = nullptr;
  return E_NOTIMPL;
}

HRESULT TRemoteObject::FindConnectionPoint(REFIID riid, IConnectionPoint **ppCP) {
  if (!ppCP)
    return E_POINTER;
  *ppCP = nullptr;
  wire::TMessage call, reply;
  call.Object = id_;
  call.Op = wire::TOp::FindConnectionPoint;
  call.Iid = riid;
  HRESULT hr = connection_->Call(call, reply);
  if (FAILED(hr))
    return hr;
  // The connection point handed out is the imported remote reference, not this object, although
  // this object also implements IConnectionPoint.
  return connection_->Import(reply.Ref, IID_IConnectionPoint, reinterpret_cast<void **>(ppCP));
}

HRESULT TRemoteObject::GetConnectionInterface(IID *pIID) {
  return pIID ? E_NOTIMPL : E_POINTER;
}

HRESULT TRemoteObject::GetConnectionPointContainer(IConnectionPointContainer **ppCPC) {
  if (ppCPC)
    *ppCPC = nullptr;
  return E_NOTIMPL;
}

// The sink is exported so the remote side can reach it. The cookie is taken from the reply and
// written even when the call failed.
HRESULT TRemoteObject::Advise(IUnknown *sink, DWORD *cookie) {
  if (!sink || !cookie)
    return E_POINTER;
  *cookie = 0;
  wire::TMessage call, reply;
  call.Object = id_;
  call.Op = wire::TOp::Advise;
  call.Ref = connection_->Export(sink, IID_IUnknown);
  HRESULT hr = connection_->Call(call, reply);
  *cookie = reply.Cookie;
  return hr;
}

// The cookie is forwarded unchecked; whether it is known is settled on the remote side.
HRESULT TRemoteObject::Unadvise(DWORD cookie) {
  wire::TMessage call, reply;
  call.Object = id_;
  call.Op = wire::TOp::Unadvise;
  call.Cookie = cookie;
  return connection_->Call(call, reply);
}

HRESULT TRemoteObject::EnumConnections(IEnumConnections **ppEnum) {
  if (ppEnum)
    *ppEnum = nullptr;
  return E_NOTIMPL;
}

} // namespace ql
