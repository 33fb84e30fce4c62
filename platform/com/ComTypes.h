/*
 * VARIANT pairs a type tag with the union member that tag selects, and the tag's VT_BYREF bit
 * switches to the pointer members. DISPPARAMS carries arrays of VARIANTs into an Invoke call.
 * EXCEPINFO brings back the BSTR texts of a failure reported as DISP_E_EXCEPTION.
 */
#pragma once
// Automation data types: strings, variants, dispatch arguments, exception
// records and the result codes the automation layer reports.
#include "platform/base/WinError.h"
#include "platform/base/WinTypes.h"

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR *;
using LPCOLESTR = const OLECHAR *;
// Points at the first character; the 32-bit byte length sits just before it
// and a zero character just after the text. A null BSTR is the empty string.
using BSTR = OLECHAR *;
using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using DISPID = LONG;
using MEMBERID = DISPID;
using SCODE = LONG;
using DATE = double;

// True is -1, with all bits set, not 1. FromWire maps any nonzero wire integer to this value.
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// A tag is a base type in the low twelve bits (VT_TYPEMASK) plus flag bits. For example, VT_BYREF
// | VT_I4 is 0x4003, and the variant then holds a LONG pointer in plVal.
enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_HRESULT = 25,
  VT_VOID = 24,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

// VariantChangeTypeEx flags.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;

class IUnknown;
class IDispatch;

// A record and its type information (VT_RECORD).
struct VARIANT_RECORD {
  void *pvRecord;
  void *pRecInfo;
};

// Only the union member named by vt is valid. With VT_BYREF set the pointer members apply, and the
// variant does not own what they point to.
struct VARIANT {
  VARTYPE vt;
  WORD wReserved1, wReserved2, wReserved3;
  union {
    LONG lVal;
    SHORT iVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown *punkVal;
    IDispatch *pdispVal;
    LONG *plVal;
    SHORT *piVal;
    double *pdblVal;
    VARIANT_BOOL *pboolVal;
    SCODE *pscode;
    BSTR *pbstrVal;
    IUnknown **ppunkVal;
    IDispatch **ppdispVal;
    VARIANT *pvarVal;
    void *byref;
    VARIANT_RECORD rec;
  };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT *;

// cNamedArgs of the cArgs entries of rgvarg are named arguments, and they come first in rgvarg.
// Each one matches the DISPID at the same index of rgdispidNamedArgs.
struct DISPPARAMS {
  VARIANTARG *rgvarg; // arguments, last one first
  DISPID *rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

// After an Invoke the caller owns the three BSTRs; ServeInvoke frees them whether the call failed
// or not.
struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void *pvReserved;
  HRESULT(STDMETHODCALLTYPE *pfnDeferredFillIn)(EXCEPINFO *);
  SCODE scode;
};

struct CONNECTDATA {
  IUnknown *pUnk;
  DWORD dwCookie;
};

// Invoke flags.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
// The DISPID of the named argument that carries the new value in a property put.
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LCID_ENGLISH_US = 0x0409;

// Result codes of the automation layer.
#define FACILITY_ITF 4
#define FACILITY_DISPATCH 2
#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001L)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003L)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004L)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005L)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006L)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007L)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008L)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009L)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000AL)
#define DISP_E_BADINDEX ((HRESULT)0x8002000BL)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000EL)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000FL)
#define TYPE_E_ELEMENTNOTFOUND ((HRESULT)0x8002802BL)
#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200L)
#define CONNECT_E_ADVISELIMIT ((HRESULT)0x80040201L)
#define CONNECT_E_CANNOTCONNECT ((HRESULT)0x80040202L)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)
#define CO_E_SERVER_EXEC_FAILURE ((HRESULT)0x80080005L)
#define RPC_E_DISCONNECTED ((HRESULT)0x80010108L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
