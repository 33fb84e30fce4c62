/*
 * Keeps a process-wide table from interface identifiers to proxy makers, and turns a call on a
 * vtable proxy into a late-bound IDispatch::Invoke. RegisterInterfaceProxy and InterfaceProxyMaker
 * share one mutex-guarded list, so registration and lookup may happen on different threads.
 * ProxyInvoke finds the member's declaration by identifier and kind, then packs each parameter
 * except the retval into a VARIANT: by value for [in], by reference to the caller's storage
 * otherwise. It reverses them into the order IDispatch expects and, on success, converts the
 * returned variant into the caller's [out, retval] pointer.
 */
#include "platform/com/InterfaceProxy.h"

#include "platform/com/BStr.h"
#include "platform/com/Guid.h"
#include "platform/com/Variant.h"

#include <mutex>
#include <utility>
#include <vector>

namespace ql {

namespace {

// The list holds at most one entry per interface identifier, because registration replaces an
// existing maker rather than adding another.
struct TMakers {
  std::mutex lock;
  std::vector<std::pair<IID, TProxyMaker>> list;
};

// A function-local static, so the registry is built on the first call and not at a fixed point of
// static initialization.
TMakers &Makers() {
  static TMakers makers;
  return makers;
}

// Any kind other than property get or put, including INVOKE_PROPERTYPUTREF, is sent as
// DISPATCH_METHOD.
WORD FlagsOf(INVOKEKIND kind) {
  return kind == INVOKE_PROPERTYGET   ? DISPATCH_PROPERTYGET
         : kind == INVOKE_PROPERTYPUT ? DISPATCH_PROPERTYPUT
                                      : DISPATCH_METHOD;
}

// The argument of an [in] parameter: its value, by its declared type.
void InValue(const TParamDecl &p, void *at, VARIANT &v) {
  VariantInit(&v);
  v.vt = p.Type;
  // Only VT_I2, VT_I4 and VT_BSTR are copied, so an [in] parameter of any other declared type
  // reaches the remote side as VT_EMPTY.
  switch (p.Type) {
  case VT_I2:
    v.iVal = *static_cast<SHORT *>(at);
    break;
  case VT_I4:
    v.lVal = *static_cast<LONG *>(at);
    break;
  case VT_BSTR:
    v.bstrVal = *static_cast<BSTR *>(at); // borrowed for the call
    break;
  default:
    v.vt = VT_EMPTY;
  }
}

// Stores the result in the caller's [out, retval] pointer.
HRESULT StoreResult(const TParamDecl &p, void *at, VARIANT &result) {
  // Coerces the returned variant in place to the declared type, for example a VT_I4 of 7 into a
  // VT_I2 of 7. If coercion fails, the caller's pointer is left untouched.
  HRESULT hr = VariantChangeType(&result, &result, 0, p.Type);
  if (FAILED(hr))
    return hr;
  switch (p.Type) {
  case VT_I2:
    *static_cast<SHORT *>(at) = result.iVal;
    break;
  case VT_I4:
    *static_cast<LONG *>(at) = result.lVal;
    break;
  case VT_BSTR:
    *static_cast<BSTR *>(at) = result.bstrVal;
    result.vt = VT_EMPTY; // handed to the caller
    break;
  default:
    break;
  }
  return S_OK;
}

} // namespace

// If the identifier is already registered its maker is replaced, otherwise a new entry is
// appended, so the last registration for an interface wins.
void RegisterInterfaceProxy(REFIID iid, TProxyMaker maker) {
  TMakers &m = Makers();
  std::lock_guard guard(m.lock);
  for (auto &[known, make] : m.list)
    if (known == iid) {
      make = maker;
      return;
    }
  m.list.emplace_back(iid, maker);
}

// Returns null when no maker is registered; TRemoteObject::Answer then hands out one of its own
// bases instead of a vtable proxy.
TProxyMaker InterfaceProxyMaker(REFIID iid) {
  TMakers &m = Makers();
  std::lock_guard guard(m.lock);
  for (const auto &[known, make] : m.list)
    if (known == iid)
      return make;
  return nullptr;
}

HRESULT ProxyInvoke(IDispatch *remote, const TInterfaceDecl &decl, DISPID id, INVOKEKIND kind,
                    void *const *params) {
  // Both identifier and kind must match, because a property's get and put can share one dispatch
  // identifier.
  const TMemberDecl *member = nullptr;
  for (int i = 0; i < decl.MemberCount && !member; ++i)
    if (decl.Members[i].DispId == id && decl.Members[i].Kind == kind)
      member = &decl.Members[i];
  if (!remote || !member)
    return E_UNEXPECTED;
  std::vector<VARIANT> args; // declared order; reversed below
  // Index of the [out, retval] parameter, or -1 if there is none. It is kept out of the argument
  // list because Invoke returns it through the result variant.
  int retval = -1;
  for (int i = 0; i < member->ParamCount; ++i) {
    const TParamDecl &p = member->Params[i];
    if (p.Dir == TParamDir::OutRetval) {
      retval = i;
      continue;
    }
    VARIANT v;
    if (p.Dir == TParamDir::In) {
      InValue(p, params[i], v);
    } else {
      VariantInit(&v);
      v.vt = VARTYPE(VT_BYREF | p.Type);
      v.byref = params[i];
    }
    args.push_back(v);
  }
  // IDispatch takes positional arguments last-first: for declared (a, b), rgvarg[0] is b and
  // rgvarg[1] is a.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  // A property put must name its value argument DISPID_PROPERTYPUT. put lives on the stack until
  // Invoke, which reads it through dp, has returned.
  DISPID put = DISPID_PROPERTYPUT;
  const bool isPut = kind == INVOKE_PROPERTYPUT;
  DISPPARAMS dp{reversed.empty() ? nullptr : reversed.data(), isPut ? &put : nullptr,
                UINT(reversed.size()), isPut ? 1u : 0u};
  TVariant result;
  HRESULT hr = remote->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, FlagsOf(kind), &dp, &result,
                              nullptr, nullptr);
  // The result is stored only when Invoke succeeded and the member declares a retval; otherwise
  // the caller's pointer is left as it was.
  if (SUCCEEDED(hr) && retval >= 0)
    hr = StoreResult(member->Params[retval], params[retval], result);
  return hr;
}

} // namespace ql
