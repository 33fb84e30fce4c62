// The handler library. It runs inside the program whose shell loads it and
// calls that program's platform; printing itself happens in the viewer
// program, started beside the library.
#include "tools/qlview/ViewerMenu.h"

#include "platform/com/Guid.h"
#include "platform/shell/ShellApi.h"
#include "platform/shell/ShellObjects.h"
#include "platform/shell/WinMenus.h"
#include "tools/qlview/QuickPrintWindow.h"
#include "tools/qlview/ViewerFiles.h"

#include <atomic>
#include <dlfcn.h>
#include <string>

extern "C" __attribute__((visibility("default"))) HRESULT
DllGetClassObject(REFCLSID clsid, REFIID riid, void **ppv);

namespace {

std::string ViewerProgram() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void *>(&DllGetClassObject), &info) || !info.dli_fname)
    return "qlview";
  const std::string library = info.dli_fname;
  const size_t slash = library.find_last_of('/');
  return slash == std::string::npos ? "qlview" : library.substr(0, slash) + "/qlview";
}

void PrintInViewer(const std::string &fileName) {
  ql::StartDetachedProcess({ViewerProgram(), "--print", fileName}, {});
}

class THandler final : public IShellExtInit, public IContextMenu {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IShellExtInit)
      *ppv = static_cast<IShellExtInit *>(this);
    else if (riid == IID_IContextMenu)
      *ppv = static_cast<IContextMenu *>(this);
    if (!*ppv)
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (!left)
      delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Initialize(LPCITEMIDLIST, IDataObject *data, HKEY) override {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (!data || FAILED(data->GetData(&format, &medium)))
      return E_INVALIDARG;
    const UINT length = DragQueryFileA(medium.hGlobal, 0, nullptr, 0);
    std::string name(length, '\0');
    DragQueryFileA(medium.hGlobal, 0, name.data(), length + 1);
    ReleaseStgMedium(&medium);
    file_ = name;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last,
                                             UINT flags) override {
    if ((flags & CMF_DEFAULTONLY) || first > last || !ViewerCanShow(file_))
      return MAKE_HRESULT(0, 0, 0);
    InsertMenuA(menu, index, MF_BYPOSITION | MF_STRING, first, "Q&uick Print...");
    return MAKE_HRESULT(0, 0, 1);
  }

  HRESULT STDMETHODCALLTYPE InvokeCommand(LPCMINVOKECOMMANDINFO info) override {
    const auto verb = reinterpret_cast<UINT_PTR>(info ? info->lpVerb : nullptr);
    if (!info || verb != 0)
      return E_INVALIDARG;
    return OpenQuickPrintWindow(file_, &PrintInViewer) ? S_OK : E_FAIL;
  }

  HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR command, UINT type, UINT *, LPSTR name,
                                             UINT size) override {
    if (command != 0 || !name || size == 0)
      return E_INVALIDARG;
    const std::string text =
        type == GCS_HELPTEXTA ? "Prints the file as the viewer shows it" : "quickprint";
    text.copy(name, size - 1);
    name[std::min<size_t>(text.size(), size - 1)] = 0;
    return S_OK;
  }

private:
  std::atomic<ULONG> refs_{1};
  std::string file_;
};

class TFactory final : public IClassFactory {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv)
      return E_POINTER;
    *ppv = riid == IID_IUnknown || riid == IID_IClassFactory ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (outer)
      return CLASS_E_NOAGGREGATION;
    auto *handler = new THandler;
    const HRESULT hr = handler->QueryInterface(riid, ppv);
    static_cast<IShellExtInit *>(handler)->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

} // namespace

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void **ppv) {
  static TFactory factory;
  const auto own = ql::GuidFromString(ViewerMenuClsid);
  if (!ppv)
    return E_POINTER;
  *ppv = nullptr;
  if (!own || !(clsid == *own))
    return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(riid, ppv);
}
