#pragma once
// Type information built from a declaration table: one row per member with
// its name, dispatch identifier, kind, vtable slot, parameters and help
// string. The table answers name look-ups and invokes a member of an object
// by dispatch identifier through a small call stub per member.
#include "platform/com/ComInterfaces.h"

#include <string>

enum class TParamDir : BYTE { In, Out, InOut, OutRetval };

struct TParamDecl {
  const char *Name;
  VARTYPE Type; // VT_I2, VT_I4, VT_BSTR, VT_BOOL, VT_R8, VT_DISPATCH, VT_UNKNOWN
  TParamDir Dir;
};

// Calls the member on self with one argument per declared parameter: [in]
// ones by value in their declared form, the others as VT_BYREF of it.
using TMemberCall = HRESULT (*)(void *self, VARIANT *args);

inline constexpr int MaxDeclParams = 4;

struct TMemberDecl {
  const char *Name;
  DISPID DispId;
  INVOKEKIND Kind;
  int Slot; // vtable slot, -1 for members of a dispatch-only interface
  const char *Help;
  int ParamCount;
  TParamDecl Params[MaxDeclParams];
  TMemberCall Call; // null for dispatch-only interfaces (events)
};

struct TInterfaceDecl {
  const char *Name;
  GUID Iid;
  TYPEKIND Kind;
  WORD Flags;
  WORD MajorVersion;
  WORD MinorVersion;
  const char *Help;
  const TMemberDecl *Members;
  int MemberCount;
};

// ITypeInfo over one declaration table; lives as long as the table (static
// objects: the reference count is not used to free it).
class TTypeInfo final : public ITypeInfo {
public:
  explicit TTypeInfo(const TInterfaceDecl &decl) : decl_(decl) {}
  // The member of that identifier reached by these invoke flags; null when
  // none is.
  const TMemberDecl *FindMember(DISPID id, WORD flags) const;
  const TMemberDecl *FindMemberByName(const std::u16string &name) const;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeKind(TYPEKIND *kind) override;
  HRESULT STDMETHODCALLTYPE GetGuid(GUID *guid) override;
  HRESULT STDMETHODCALLTYPE GetFuncCount(UINT *count) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR *rgszNames, UINT cNames,
                                          MEMBERID *pMemId) override;
  HRESULT STDMETHODCALLTYPE Invoke(void *pvInstance, MEMBERID memid, WORD wFlags,
                                   DISPPARAMS *pDispParams, VARIANT *pVarResult,
                                   EXCEPINFO *pExcepInfo, UINT *puArgErr) override;
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR *pBstrName, BSTR *pBstrDocString,
                                             DWORD *pdwHelpContext, BSTR *pBstrHelpFile) override;

private:
  const TInterfaceDecl &decl_;
};

// The dispatch helpers an object's IDispatch members forward to.
HRESULT DispGetIDsOfNames(ITypeInfo *typeInfo, LPOLESTR *rgszNames, UINT cNames, DISPID *rgDispId);
HRESULT DispInvoke(void *self, ITypeInfo *typeInfo, DISPID dispIdMember, WORD wFlags,
                   DISPPARAMS *pDispParams, VARIANT *pVarResult, EXCEPINFO *pExcepInfo,
                   UINT *puArgErr);

namespace ql {
// Names compared without regard to case (ASCII and Latin-1 letters).
bool SameNameNoCase(const std::u16string &a, const char *b);
// Position of a member in the table by its vtable slot; -1 when none.
constexpr int MemberIndexOfSlot(const TInterfaceDecl &d, int slot) {
  for (int i = 0; i < d.MemberCount; ++i)
    if (d.Members[i].Slot == slot)
      return i;
  return -1;
}
} // namespace ql
