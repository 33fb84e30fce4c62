#pragma once
// The shell namespace: folders (IShellFolder) of item identifiers that the
// shell's allocator owns, their enumerations, and the context menus of
// their items, built from the static verbs of an item's classes and from
// the in-process context-menu handlers registered for them.
#include "platform/com/ComInterfaces.h"
#include "platform/shell/WinUser.h"

#include <string>
#include <vector>

#pragma pack(push, 1)
struct SHITEMID {
  USHORT cb;
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
#pragma pack(pop)
using LPITEMIDLIST = ITEMIDLIST *;
using LPCITEMIDLIST = const ITEMIDLIST *;
using PIDLIST_ABSOLUTE = LPITEMIDLIST;
using PCUITEMID_CHILD = LPCITEMIDLIST;

#define STRRET_WSTR 0x0000u
#define STRRET_OFFSET 0x0001u
#define STRRET_CSTR 0x0002u
struct STRRET {
  UINT uType;
  union {
    LPWSTR pOleStr;
    UINT uOffset;
    char cStr[260];
  };
};

#define SHGDN_NORMAL 0x0000u
#define SHGDN_INFOLDER 0x0001u
#define SHGDN_FORPARSING 0x8000u
#define SHCONTF_FOLDERS 0x0020u
#define SHCONTF_NONFOLDERS 0x0040u
#define SHCONTF_INCLUDEHIDDEN 0x0080u
#define CSIDL_DESKTOP 0x0000
#define CSIDL_DRIVES 0x0011
#define SFGAO_FOLDER 0x20000000u
#define SFGAO_FILESYSTEM 0x40000000u

#define CMF_NORMAL 0x00000000u
#define CMF_DEFAULTONLY 0x00000001u
#define GCS_VERBA 0x00000000u
#define GCS_HELPTEXTA 0x00000001u
#define GCS_VALIDATEA 0x00000002u
#define CF_HDROP 15
#define TYMED_HGLOBAL 1u
#define DVASPECT_CONTENT 1u

// The fields every caller fills; cbSize may be the 36 bytes of the 32-bit
// record, which holds the same fields.
struct CMINVOKECOMMANDINFO {
  DWORD cbSize;
  DWORD fMask;
  HWND hwnd;
  LPCSTR lpVerb; // a verb, or a command offset in its low word (high word 0)
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  DWORD dwHotKey;
  HANDLE hIcon;
};
using LPCMINVOKECOMMANDINFO = CMINVOKECOMMANDINFO *;
inline constexpr DWORD CMINVOKECOMMANDINFO_SIZE32 = 36;

struct FORMATETC {
  WORD cfFormat;
  void *ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};
struct STGMEDIUM {
  DWORD tymed;
  HGLOBAL hGlobal;
  IUnknown *pUnkForRelease;
};
// The dropped-files block of CF_HDROP: this header, then the names, each
// zero-terminated, and one more zero.
struct DROPFILES {
  DWORD pFiles;
  POINT pt;
  BOOL fNC;
  BOOL fWide;
};
using HDROP = HANDLE;

class IMalloc : public IUnknown {
public:
  virtual void *STDMETHODCALLTYPE Alloc(SIZE_T cb) = 0;
  virtual void *STDMETHODCALLTYPE Realloc(void *pv, SIZE_T cb) = 0;
  virtual void STDMETHODCALLTYPE Free(void *pv) = 0;
  virtual SIZE_T STDMETHODCALLTYPE GetSize(void *pv) = 0;
  virtual int STDMETHODCALLTYPE DidAlloc(void *pv) = 0;
  virtual void STDMETHODCALLTYPE HeapMinimize() = 0;
};

class IEnumIDList : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, LPITEMIDLIST *rgelt, ULONG *pceltFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumIDList **ppenum) = 0;
};

class IShellFolder : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND hwnd, void *pbc, LPWSTR pszDisplayName,
                                                     ULONG *pchEaten, LPITEMIDLIST *ppidl,
                                                     ULONG *pdwAttributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumObjects(HWND hwnd, DWORD grfFlags,
                                                IEnumIDList **ppenumIDList) = 0;
  virtual HRESULT STDMETHODCALLTYPE BindToObject(LPCITEMIDLIST pidl, void *pbc, REFIID riid,
                                                 void **ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE BindToStorage(LPCITEMIDLIST pidl, void *pbc, REFIID riid,
                                                  void **ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM lParam, LPCITEMIDLIST pidl1,
                                               LPCITEMIDLIST pidl2) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateViewObject(HWND hwndOwner, REFIID riid, void **ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT cidl, LPCITEMIDLIST *apidl,
                                                    ULONG *rgfInOut) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND hwndOwner, UINT cidl, LPCITEMIDLIST *apidl,
                                                  REFIID riid, UINT *rgfReserved, void **ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD uFlags,
                                                     STRRET *pName) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetNameOf(HWND hwnd, LPCITEMIDLIST pidl, LPCWSTR pszName,
                                              DWORD uFlags, LPITEMIDLIST *ppidlOut) = 0;
};

class IContextMenu : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU hmenu, UINT indexMenu, UINT idCmdFirst,
                                                     UINT idCmdLast, UINT uFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE InvokeCommand(LPCMINVOKECOMMANDINFO pici) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR idCmd, UINT uType, UINT *pReserved,
                                                     LPSTR pszName, UINT cchMax) = 0;
};

class IDataObject : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE GetData(FORMATETC *pformatetcIn, STGMEDIUM *pmedium) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC *pformatetc, STGMEDIUM *pmedium) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC *pformatetc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC *pformatectIn,
                                                          FORMATETC *pformatetcOut) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetData(FORMATETC *pformatetc, STGMEDIUM *pmedium,
                                            BOOL fRelease) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dwDirection, void **ppenumFormatEtc) = 0;
  virtual HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC *pformatetc, DWORD advf, void *pAdvSink,
                                            DWORD *pdwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE DUnadvise(DWORD dwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumDAdvise(void **ppenumAdvise) = 0;
};

// Context-menu handlers are made through their class factory and given
// the item (as a CF_HDROP data object) before they are asked for items.
class IShellExtInit : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE Initialize(LPCITEMIDLIST pidlFolder, IDataObject *pdtobj,
                                               HKEY hkeyProgID) = 0;
};

inline constexpr IID IID_IMalloc = {0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumIDList = {0x000214F2, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellFolder = {
    0x000214E6, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IContextMenu = {
    0x000214E4, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellExtInit = {
    0x000214E8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

HRESULT SHGetMalloc(IMalloc **ppMalloc);
HRESULT SHGetDesktopFolder(IShellFolder **ppshf);
// CSIDL_DESKTOP (an empty list) and CSIDL_DRIVES (My Computer), from the
// shell's allocator.
HRESULT SHGetSpecialFolderLocation(HWND hwnd, int csidl, LPITEMIDLIST *ppidl);
// DragQueryFileA: 0xFFFFFFFF asks for the count; with a null buffer, the
// length of a name; else the characters copied.
UINT DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch);

void ReleaseStgMedium(STGMEDIUM *medium);
#define DV_E_FORMATETC ((HRESULT)0x80040064L)
#define DV_E_TYMED ((HRESULT)0x80040069L)

// The entry point of an in-process server library.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID rclsid, REFIID riid, void **ppv);

namespace ql {
// A data object holding one file name as CF_HDROP.
IDataObject *CreateFileDataObject(const std::string &fileName);
} // namespace ql
