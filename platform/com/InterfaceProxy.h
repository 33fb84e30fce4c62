#pragma once
// Vtable proxies of dual interfaces for objects of other processes: each
// member of the declaration table becomes a late-bound call of its dispatch
// identifier, with its parameters as the table declares them. A proxy is
// made when the remote object is asked for an interface with a registered
// maker.
#include "platform/com/InterfaceDecl.h"

namespace ql {

// Makes the vtable proxy of an interface over the object's IDispatch (which
// it holds); reference count 1.
using TProxyMaker = IUnknown *(*)(IDispatch *remote);
void RegisterInterfaceProxy(REFIID iid, TProxyMaker maker);
TProxyMaker InterfaceProxyMaker(REFIID iid);

// Calls the member of that identifier and kind. params holds one pointer a
// parameter in declared order: the address of an [in] value, the caller's
// pointer for the others.
HRESULT ProxyInvoke(IDispatch *remote, const TInterfaceDecl &decl, DISPID id, INVOKEKIND kind,
                    void *const *params);

} // namespace ql

// Members of a proxy class, in a scope where QL_PROXY_DECL names the
// interface's declaration and remote_ its IDispatch.
#define QL_PPTR_In(n) &n
#define QL_PPTR_Out(n) n
#define QL_PPTR_InOut(n) n
#define QL_PPTR_OutRetval(n) n
#define QL_PPTR_(n, T, D) static_cast<void *>(QL_PPTR_##D(n))
#define QL_PPTR(i, t) QL_PPTR_ t
#define QL_PROXY_METHOD(name, id, help, ...)                                                       \
  HRESULT STDMETHODCALLTYPE name(QL_MAP(QL_PARAM, __VA_ARGS__)) override {                         \
    void *const p[] = {QL_MAP(QL_PPTR, __VA_ARGS__) __VA_OPT__(, ) nullptr};                       \
    return ql::ProxyInvoke(remote_.get(), QL_PROXY_DECL, id, INVOKE_FUNC, p);                      \
  }
#define QL_PROXY_PROPGET(name, id, type, help)                                                     \
  HRESULT STDMETHODCALLTYPE get_##name(QL_CTYPE_OutRetval_##type Value) override {                 \
    void *const p[] = {Value};                                                                     \
    return ql::ProxyInvoke(remote_.get(), QL_PROXY_DECL, id, INVOKE_PROPERTYGET, p);               \
  }
#define QL_PROXY_PROP(name, id, type, help)                                                        \
  QL_PROXY_PROPGET(name, id, type, help)                                                           \
  HRESULT STDMETHODCALLTYPE put_##name(QL_CTYPE_In_##type Value) override {                        \
    void *const p[] = {&Value};                                                                    \
    return ql::ProxyInvoke(remote_.get(), QL_PROXY_DECL, id, INVOKE_PROPERTYPUT, p);               \
  }
