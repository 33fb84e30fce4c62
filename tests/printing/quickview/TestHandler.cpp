#include "tests/printing/quickview/TestHandler.h"

#include "platform/com/Guid.h"
#include "platform/shell/ShellObjects.h"
#include "platform/shell/WinMenus.h"

#include <atomic>
#include <string>
#include <vector>

namespace {

unsigned Delay = 0;
bool WithPrinter = true;
std::vector<std::string> Events;
std::string CurrentFile;
HWND Ok = nullptr, Printer = nullptr;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && reinterpret_cast<HWND>(lParam) == Ok) {
    const bool pushed = Printer && SendMessageA(Printer, BM_GETSTATE, 0, 0) == BST_PUSHED;
    Events.push_back(pushed ? "ok (printer pushed)" : "ok");
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_COMMAND)
    Events.push_back("other button");
  return DefWindowProcA(window, message, wParam, lParam);
}

void OpenWindow() {
  static const bool registered = [] {
    WNDCLASSA c{};
    c.lpfnWndProc = &WindowProcedure;
    c.lpszClassName = "QuickPrintTestWindow";
    return RegisterClassA(&c) != 0;
  }();
  (void)registered;
  HWND w = CreateWindowExA(0, "QuickPrintTestWindow", "Quick Print", WS_POPUP | WS_VISIBLE, 0, 0,
                           200, 80, nullptr, nullptr, nullptr, nullptr);
  Ok = CreateWindowExA(0, "Button", "&Ok", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 10, 40, 75, 25,
                       w, reinterpret_cast<HMENU>(IDOK), nullptr, nullptr);
  Printer = WithPrinter
                ? CreateWindowExA(0, "Button", "&Printer...", WS_CHILD | WS_VISIBLE, 100, 40, 75,
                                  25, w, reinterpret_cast<HMENU>(3), nullptr, nullptr)
                : nullptr;
  Events.push_back("window");
}

void CALLBACK OpenLater(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  OpenWindow();
}

class THandler final : public IShellExtInit, public IContextMenu {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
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
    char name[1024] = {};
    DragQueryFileA(medium.hGlobal, 0, name, sizeof name);
    ReleaseStgMedium(&medium);
    file_ = name;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU menu, UINT index, UINT first, UINT,
                                             UINT) override {
    InsertMenuA(menu, index, MF_BYPOSITION | MF_STRING, first, "Q&uick Print...");
    return MAKE_HRESULT(0, 0, 1);
  }
  HRESULT STDMETHODCALLTYPE InvokeCommand(LPCMINVOKECOMMANDINFO info) override {
    if (reinterpret_cast<UINT_PTR>(info->lpVerb) != 0)
      return E_INVALIDARG;
    Events.push_back("invoked " + file_);
    if (Delay)
      SetTimer(nullptr, 0, Delay, &OpenLater);
    else
      OpenWindow();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR, UINT, UINT *, LPSTR, UINT) override {
    return E_NOTIMPL;
  }

private:
  std::atomic<ULONG> refs_{1};
  std::string file_;
};

class TFactory final : public IClassFactory {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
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

extern "C" __attribute__((visibility("default"))) HRESULT
DllGetClassObject(REFCLSID clsid, REFIID riid, void **ppv) {
  static TFactory factory;
  const auto own = ql::GuidFromString(TestHandlerClsid);
  if (!own || !(clsid == *own))
    return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(riid, ppv);
}

extern "C" __attribute__((visibility("default"))) void TestHandlerConfigure(unsigned delayMs,
                                                                            bool withPrinter) {
  Delay = delayMs;
  WithPrinter = withPrinter;
  Events.clear();
  Ok = Printer = nullptr;
}

extern "C" __attribute__((visibility("default"))) const char *TestHandlerEvents() {
  static std::string text;
  text.clear();
  for (const auto &e : Events)
    text += e + "\n";
  return text.c_str();
}
