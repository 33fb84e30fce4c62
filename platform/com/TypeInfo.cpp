/*
 * Serves ITypeInfo from a static declaration table, so an object can implement IDispatch without a
 * type library. GetIDsOfNames maps a member name, and then its parameter names, to the member's
 * dispatch identifier and the parameters' positions, ignoring case. Invoke finds the member by
 * identifier and invoke flags, checks the argument count and named arguments, then coerces or
 * binds each parameter into a fixed array of MaxDeclParams variants. It calls the member's stub
 * and moves [out, retval] and variant write-back values to the caller. DispGetIDsOfNames and
 * DispInvoke forward to an ITypeInfo for an object's own IDispatch methods.
 */
#include "platform/com/TypeInfo.h"

#include "platform/com/BStr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Guid.h"
#include "platform/com/Variant.h"

#include <cstring>

namespace ql {

namespace {
// Upper-cases ASCII letters, and Latin-1 letters from 0xE0 to 0xFE except 0xF7, by subtracting 32;
// for example 0xE9 becomes 0xC9. Every other character is returned unchanged.
char16_t FoldCase(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
    return char16_t(c - 32);
  return c;
}
} // namespace

// b is read as Latin-1, one byte per character, so lengths compare directly; for example
// u"getvalue" matches "GetValue".
bool SameNameNoCase(const std::u16string &a, const char *b) {
  size_t n = std::strlen(b);
  if (a.size() != n)
    return false;
  for (size_t i = 0; i < n; ++i)
    if (FoldCase(a[i]) != FoldCase(char16_t(static_cast<unsigned char>(b[i]))))
      return false;
  return true;
}

} // namespace ql

namespace {

// Gives the single DISPATCH_ bit that FindMember tests against the caller's flags. An unlisted
// kind gives 0 and so never matches.
WORD KindFlag(INVOKEKIND kind) {
  switch (kind) {
  case INVOKE_FUNC:
    return DISPATCH_METHOD;
  case INVOKE_PROPERTYGET:
    return DISPATCH_PROPERTYGET;
  case INVOKE_PROPERTYPUT:
    return DISPATCH_PROPERTYPUT;
  case INVOKE_PROPERTYPUTREF:
    return DISPATCH_PROPERTYPUTREF;
  }
  return 0;
}

// Storage of one argument for the duration of a call.
struct TArgument {
  ql::TVariant value;           // the coerced value, or the target of a by-reference argument
  VARIANT *writeBack = nullptr; // the caller's variant of a VT_BYREF|VT_VARIANT argument
};

// Points arg at the storage of value as VT_BYREF of its type.
void MakeByRef(VARIANT &value, VARIANT &arg) {
  VariantInit(&arg);
  // The reference type follows value.vt as it stands, so callers set vt to the declared type
  // before calling.
  arg.vt = VARTYPE(VT_BYREF | value.vt);
  arg.byref = &value.lVal; // every member of the union starts at the same address
}

// The caller's argument for parameter i: positional ones come last first;
// named ones carry the parameter's position as their identifier.
VARIANT *ArgumentFor(const DISPPARAMS &dp, const TMemberDecl &m, int i, UINT &rgIndex) {
  // For property puts the last declared parameter is the assigned value, which is found only as
  // the named argument DISPID_PROPERTYPUT, never by position.
  bool isPutValue = m.Kind == INVOKE_PROPERTYPUT || m.Kind == INVOKE_PROPERTYPUTREF;
  UINT positional = dp.cArgs - dp.cNamedArgs;
  if (isPutValue && i == m.ParamCount - 1) {
    for (UINT k = 0; k < dp.cNamedArgs; ++k)
      if (dp.rgdispidNamedArgs[k] == DISPID_PROPERTYPUT) {
        rgIndex = k;
        return &dp.rgvarg[k];
      }
    return nullptr;
  }
  // A named argument carries the parameter's index as its DISPID, as GetIDsOfNames hands out, and
  // is checked before the positional ones.
  for (UINT k = 0; k < dp.cNamedArgs; ++k)
    if (dp.rgdispidNamedArgs[k] == i) {
      rgIndex = k;
      return &dp.rgvarg[k];
    }
  // Positional arguments are last-first: with cArgs 3 and no named ones, parameter 0 is rgvarg[2]
  // and parameter 2 is rgvarg[0].
  if (UINT(i) < positional) {
    rgIndex = dp.cArgs - 1 - UINT(i);
    return &dp.rgvarg[rgIndex];
  }
  // Null means the caller supplied nothing for this parameter, and rgIndex keeps the value it had
  // on entry.
  return nullptr;
}

// The usual marker of an omitted argument. Since no parameter is optional here, it is treated as
// absent.
bool IsMissing(const VARIANT &v) {
  return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

HRESULT PrepareArgument(const TParamDecl &p, VARIANT *src, TArgument &store, VARIANT &arg) {
  // [out, retval] takes no caller argument: an empty value of the declared type in store is passed
  // by reference for the stub to fill.
  if (p.Dir == TParamDir::OutRetval) {
    store.value.vt = p.Type;
    MakeByRef(store.value, arg);
    return S_OK;
  }
  if (!src || IsMissing(*src))
    return DISP_E_PARAMNOTOPTIONAL;
  if (p.Dir == TParamDir::In) {
    // Coercion uses US English rules, so a string such as "1.5" converts the same way under any
    // user locale. Every failure except overflow is reported as a type mismatch.
    HRESULT hr = VariantChangeTypeEx(&store.value, src, LCID_ENGLISH_US, 0, p.Type);
    if (FAILED(hr))
      return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
    // A shallow copy of store.value, which lives in Invoke's store array for the whole call.
    arg = store.value;
    return S_OK;
  }
  // [out] and [in, out]: the caller passes a reference of the declared form,
  // or a reference to a variant that receives the value.
  if (src->vt == VARTYPE(VT_BYREF | p.Type)) {
    arg = *src;
    return S_OK;
  }
  if (src->vt == VARTYPE(VT_BYREF | VT_VARIANT) && src->pvarVal) {
    // A pure [out] starts from an empty value of the declared type, while [in, out] starts from
    // the caller's value coerced to that type. Either way, the value is copied to writeBack after
    // a successful call.
    if (p.Dir == TParamDir::Out) {
      store.value.vt = p.Type;
    } else if (FAILED(
                   VariantChangeTypeEx(&store.value, src->pvarVal, LCID_ENGLISH_US, 0, p.Type))) {
      return DISP_E_TYPEMISMATCH;
    }
    store.writeBack = src->pvarVal;
    MakeByRef(store.value, arg);
    return S_OK;
  }
  // Any other form, such as a by-value argument for an [out] parameter, is a type mismatch.
  return DISP_E_TYPEMISMATCH;
}

// Fills the EXCEPINFO from the thread's error information, which SetErrorDescription sets inside a
// member's error frame. If there is none, only scode is filled.
void FillException(HRESULT hr, EXCEPINFO &e) {
  std::memset(&e, 0, sizeof e);
  e.scode = hr;
  ql::ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.out()) == S_OK && info) {
    info->GetDescription(&e.bstrDescription);
    info->GetSource(&e.bstrSource);
    info->GetHelpFile(&e.bstrHelpFile);
    info->GetHelpContext(&e.dwHelpContext);
  }
}

} // namespace

// Returns the first member whose identifier matches and whose kind bit is among the flags, so the
// caller's flags tell a get from a put that shares the identifier.
const TMemberDecl *TTypeInfo::FindMember(DISPID id, WORD flags) const {
  for (int i = 0; i < decl_.MemberCount; ++i) {
    const TMemberDecl &m = decl_.Members[i];
    if (m.DispId == id && (KindFlag(m.Kind) & flags))
      return &m;
  }
  return nullptr;
}

// The first match in table order wins.
const TMemberDecl *TTypeInfo::FindMemberByName(const std::u16string &name) const {
  for (int i = 0; i < decl_.MemberCount; ++i)
    if (ql::SameNameNoCase(name, decl_.Members[i].Name))
      return &decl_.Members[i];
  return nullptr;
}

HRESULT TTypeInfo::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv)
    return E_POINTER;
  *ppv = nullptr;
  // No AddRef is done, since the reference count does not decide when this object is freed.
  if (riid != IID_IUnknown && riid != IID_ITypeInfo)
    return E_NOINTERFACE;
  *ppv = static_cast<ITypeInfo *>(this);
  return S_OK;
}

HRESULT TTypeInfo::GetTypeKind(TYPEKIND *kind) {
  if (!kind)
    return E_INVALIDARG;
  *kind = decl_.Kind;
  return S_OK;
}

HRESULT TTypeInfo::GetGuid(GUID *guid) {
  if (!guid)
    return E_INVALIDARG;
  *guid = decl_.Iid;
  return S_OK;
}

HRESULT TTypeInfo::GetFuncCount(UINT *count) {
  if (!count)
    return E_INVALIDARG;
  *count = UINT(decl_.MemberCount);
  return S_OK;
}

HRESULT TTypeInfo::GetIDsOfNames(LPOLESTR *names, UINT cNames, MEMBERID *ids) {
  if (!names || !ids || cNames == 0)
    return E_INVALIDARG;
  // Every output starts as DISPID_UNKNOWN, so a name that does not resolve can be told apart.
  for (UINT i = 0; i < cNames; ++i)
    ids[i] = DISPID_UNKNOWN;
  // names[0] is the member and later names are its parameters, which map to their positions; for
  // example {"Move", "y"} gives Move's DISPID and 1 when y is its second parameter.
  const TMemberDecl *m = names[0] ? FindMemberByName(names[0]) : nullptr;
  if (!m)
    return DISP_E_UNKNOWNNAME;
  ids[0] = m->DispId;
  HRESULT hr = S_OK;
  for (UINT i = 1; i < cNames; ++i) {
    for (int k = 0; k < m->ParamCount && names[i]; ++k)
      if (ql::SameNameNoCase(names[i], m->Params[k].Name))
        ids[i] = k;
    // One unknown parameter name makes the whole call return DISP_E_UNKNOWNNAME, yet the ids that
    // did resolve are still filled in.
    if (ids[i] == DISPID_UNKNOWN)
      hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT TTypeInfo::Invoke(void *self, MEMBERID memid, WORD flags, DISPPARAMS *dp, VARIANT *result,
                          EXCEPINFO *excep, UINT *argErr) {
  if (!self || !dp || (dp->cArgs && !dp->rgvarg) || dp->cNamedArgs > dp->cArgs ||
      (dp->cNamedArgs && !dp->rgdispidNamedArgs))
    return E_INVALIDARG;
  const TMemberDecl *m = FindMember(memid, flags);
  // Members without a Call stub, as on dispatch-only interfaces, cannot be invoked here.
  if (!m || !m->Call)
    return DISP_E_MEMBERNOTFOUND;
  // The caller must pass exactly the parameters other than the retval; for example a member with
  // two parameters, one of them a retval, needs cArgs 1.
  int given = 0;
  for (int i = 0; i < m->ParamCount; ++i)
    if (m->Params[i].Dir != TParamDir::OutRetval)
      ++given;
  if (int(dp->cArgs) != given)
    return DISP_E_BADPARAMCOUNT;
  bool isPut = m->Kind == INVOKE_PROPERTYPUT || m->Kind == INVOKE_PROPERTYPUTREF;
  // Each named DISPID must be a parameter position, or DISPID_PROPERTYPUT when the member is a
  // property put.
  for (UINT k = 0; k < dp->cNamedArgs; ++k) {
    DISPID id = dp->rgdispidNamedArgs[k];
    if (!(id == DISPID_PROPERTYPUT && isPut) && (id < 0 || id >= m->ParamCount))
      return DISP_E_PARAMNOTFOUND;
  }

  // Fixed arrays sized by MaxDeclParams, the bound of TMemberDecl::Params. store holds coerced
  // values and out targets until Invoke returns.
  TArgument store[MaxDeclParams];
  VARIANT args[MaxDeclParams];
  for (int i = 0; i < m->ParamCount; ++i) {
    UINT rgIndex = 0;
    VARIANT *src = ArgumentFor(*dp, *m, i, rgIndex);
    HRESULT hr = PrepareArgument(m->Params[i], src, store[i], args[i]);
    if (FAILED(hr)) {
      // argErr gets the failing argument's rgvarg index, which counts in the caller's last-first
      // order.
      if (argErr)
        *argErr = rgIndex;
      return hr;
    }
  }

  HRESULT hr = m->Call(self, args);
  // With an EXCEPINFO, the member's failure is reported as DISP_E_EXCEPTION with its code in
  // scode; without one, the code is returned directly. No out values are copied back after a
  // failure.
  if (FAILED(hr)) {
    if (!excep)
      return hr;
    FillException(hr, *excep);
    return DISP_E_EXCEPTION;
  }
  // Out values move to the caller: after each copy the stored variant is re-initialised, so it no
  // longer refers to what the caller now holds.
  for (int i = 0; i < m->ParamCount; ++i) {
    TArgument &a = store[i];
    if (m->Params[i].Dir == TParamDir::OutRetval && result) {
      VariantInit(result);
      *result = a.value;
      VariantInit(&a.value);
    } else if (a.writeBack) {
      // The caller's previous value is cleared before it is overwritten.
      VariantClear(a.writeBack);
      *a.writeBack = a.value;
      VariantInit(&a.value);
    }
  }
  return hr;
}

HRESULT TTypeInfo::GetDocumentation(MEMBERID memid, BSTR *name, BSTR *doc, DWORD *helpContext,
                                    BSTR *helpFile) {
  const char *n = decl_.Name;
  const char *h = decl_.Help;
  // DISPID_UNKNOWN asks for the interface itself. Any other id is looked up with all four kind
  // bits set, so a member of any kind matches.
  if (memid != DISPID_UNKNOWN) {
    const TMemberDecl *m = FindMember(memid, 0xF);
    if (!m)
      return TYPE_E_ELEMENTNOTFOUND;
    n = m->Name;
    h = m->Help;
  }
  if (name)
    *name = ql::BStrFromAnsi(n);
  // A null help string becomes an empty BSTR, and the help context and file are always reported as
  // empty.
  if (doc)
    *doc = ql::BStrFromAnsi(h ? h : "");
  if (helpContext)
    *helpContext = 0;
  if (helpFile)
    *helpFile = nullptr;
  return S_OK;
}

// Forwards to the given ITypeInfo; a null typeInfo is the only case rejected here.
HRESULT DispGetIDsOfNames(ITypeInfo *typeInfo, LPOLESTR *names, UINT cNames, DISPID *ids) {
  if (!typeInfo)
    return E_INVALIDARG;
  return typeInfo->GetIDsOfNames(names, cNames, ids);
}

HRESULT DispInvoke(void *self, ITypeInfo *typeInfo, DISPID id, WORD flags, DISPPARAMS *dp,
                   VARIANT *result, EXCEPINFO *excep, UINT *argErr) {
  if (!typeInfo)
    return E_INVALIDARG;
  return typeInfo->Invoke(self, id, flags, dp, result, excep, argErr);
}
