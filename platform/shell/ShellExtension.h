#pragma once
// The frame of an in-process context-menu handler: its reference count,
// its two interfaces, the file it is initialised with (from the CF_HDROP
// data object) and its class factory. Header only: a handler library
// calls the platform of the program that loads it.
#include "platform/com/Guid.h"
#include "platform/shell/ShellObjects.h"

#include <atomic>
#include <string>

namespace ql {

class TContextMenuExtension : public IShellExtInit, public IContextMenu {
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

protected:
  virtual ~TContextMenuExtension() = default;
  const std::string &FileName() const { return file_; }

private:
  std::atomic<ULONG> refs_{1};
  std::string file_;
};

// The class object of an extension class T, for DllGetClassObject.
template <typename T> class TExtensionFactory final : public IClassFactory {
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
    auto *extension = new T;
    const HRESULT hr = extension->QueryInterface(riid, ppv);
    static_cast<IShellExtInit *>(extension)->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  // The answer of DllGetClassObject for the class clsidText.
  static HRESULT Get(const char *clsidText, REFCLSID clsid, REFIID riid, void **ppv) {
    static TExtensionFactory factory;
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    const auto own = GuidFromString(clsidText);
    if (!own || !(clsid == *own))
      return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(riid, ppv);
  }
};

} // namespace ql
