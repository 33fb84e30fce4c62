/*
 * Automation interfaces as pure-virtual classes used by both the client and server sides. Each
 * derives from IUnknown, so slots 0 to 2 are QueryInterface, AddRef and Release, and a derived
 * interface's members follow in declaration order: IDispatch's Invoke is slot 6. Objects end
 * through Release, not delete, since there is no virtual destructor. Inserting, removing or
 * reordering a member shifts every later slot of that interface and of all interfaces derived from
 * it.
 */
#pragma once
// The automation interfaces as abstract classes of pure virtual members and
// no virtual destructor, so that the n-th member is vtable slot n.
#include "platform/com/ComTypes.h"

class ITypeInfo;

// QueryInterface fills *ppvObject for a supported riid; AddRef and Release adjust the reference
// count.
class IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

class IDispatch : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *pctinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames,
                                                  LCID lcid, DISPID *rgDispId) = 0;
  // Calls the member dispIdMember with the arguments in pDispParams; puArgErr reports the index of
  // an argument that was refused.
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                           DISPPARAMS *pDispParams, VARIANT *pVarResult,
                                           EXCEPINFO *pExcepInfo, UINT *puArgErr) = 0;
};

// Member kinds of type information.
enum INVOKEKIND : int {
  // Bit flags, so wFlags may combine them, e.g. 3 for a call that may be a method or a property
  // get.
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};

// Only the three kinds used by the layer are listed, at their standard numbers.
enum TYPEKIND : int { TKIND_INTERFACE = 3, TKIND_DISPATCH = 4, TKIND_COCLASS = 5 };

// Type flags.
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
// Flags are bits that combine, e.g. a dual automation interface that can be dispatched has 0x40 |
// 0x100 | 0x1000 = 0x1140.
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

// The type information of one interface, as the layer builds it from its
// declaration table: the members by name and identifier, and invocation of
// an object's member by identifier.
class ITypeInfo : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE GetTypeKind(TYPEKIND *kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGuid(GUID *guid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFuncCount(UINT *count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR *rgszNames, UINT cNames,
                                                  MEMBERID *pMemId) = 0;
  // pvInstance is the object whose member memid is called; the other parameters match
  // IDispatch::Invoke.
  virtual HRESULT STDMETHODCALLTYPE Invoke(void *pvInstance, MEMBERID memid, WORD wFlags,
                                           DISPPARAMS *pDispParams, VARIANT *pVarResult,
                                           EXCEPINFO *pExcepInfo, UINT *puArgErr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR *pBstrName,
                                                     BSTR *pBstrDocString, DWORD *pdwHelpContext,
                                                     BSTR *pBstrHelpFile) = 0;
};

// The reading side of an error record; the strings handed back belong to the caller, who frees
// them with SysFreeString.
class IErrorInfo : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID *pGUID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR *pBstrSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR *pBstrDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR *pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD *pdwHelpContext) = 0;
};

// The writing side of the same record, filled in before it is posted for the caller.
class ICreateErrorInfo : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) = 0;
};

// S_OK tells the caller that riid posts error records.
class ISupportErrorInfo : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

// Declared ahead because IConnectionPoint names it before its definition.
class IConnectionPointContainer;

class IEnumConnections : public IUnknown {
public:
  // Fetches up to cConnections entries; *pcFetched gives how many came back.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cConnections, CONNECTDATA *rgcd,
                                         ULONG *pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cConnections) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnections **ppEnum) = 0;
};

class IConnectionPoint : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID *pIID) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  GetConnectionPointContainer(IConnectionPointContainer **ppCPC) = 0;
  // The cookie handed out here is what Unadvise takes to end the connection.
  virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown *pUnkSink, DWORD *pdwCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections **ppEnum) = 0;
};

class IEnumConnectionPoints : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cConnections, IConnectionPoint **ppCP,
                                         ULONG *pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cConnections) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints **ppEnum) = 0;
};

class IConnectionPointContainer : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints **ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint **ppCP) = 0;
};

class IClassFactory : public IUnknown {
public:
  // The server's CreateFor calls this with a null outer, creating one object for riid.
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *pUnkOuter, REFIID riid,
                                                   void **ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};
