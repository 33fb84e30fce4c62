/*
 * A context-menu handler for tests, loaded in-process, that records what happens to it as lines of
 * text. QueryContextMenu adds one item; InvokeCommand for that item logs the file and opens a
 * popup window, either at once or from a thread timer that OpenLater serves. WindowProcedure logs
 * button clicks into the same Events list. The test side calls TestHandlerConfigure before each
 * run and reads the log through TestHandlerEvents. All state is file-level globals shared by these
 * paths, so runs must not overlap.
 */
#include "tests/printing/quickview/TestHandler.h"

#include "platform/com/Guid.h"
#include "platform/shell/ShellExtension.h"
#include "platform/shell/WinMenus.h"

#include <atomic>
#include <string>
#include <vector>

namespace {

// Milliseconds before the window opens; zero makes InvokeCommand open it during the call itself.
unsigned Delay = 0;
bool WithPrinter = true;
std::vector<std::string> Events;
std::string CurrentFile;
// Handles of the newest window's buttons. WindowProcedure finds the Ok click by comparing the
// command's lParam with Ok, and Printer is null when the window was built without that button.
HWND Ok = nullptr, Printer = nullptr;
UINT_PTR Pending = 0; // the timer of a window opened later

// An Ok click logs whether the printer button was held down at that moment (BM_GETSTATE equal to
// BST_PUSHED), then closes the window. Commands from any other control are logged as "other
// button" and still reach the default procedure.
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
  // The static initialiser registers the window class once per process, however many windows are
  // opened later.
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

// A thread timer without a window is identified only by the id that SetTimer returned. Killing it
// first makes it fire once, and clearing Pending tells TestHandlerConfigure there is nothing left
// to cancel.
void CALLBACK OpenLater(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  Pending = 0;
  OpenWindow();
}

class THandler final : public ql::TContextMenuExtension {
public:
  HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU menu, UINT index, UINT first, UINT,
                                             UINT) override {
    InsertMenuA(menu, index, MF_BYPOSITION | MF_STRING, first, "Q&uick Print...");
    // The severity-free HRESULT with code 1 reports that one command id, first, was used.
    return MAKE_HRESULT(0, 0, 1);
  }
  HRESULT STDMETHODCALLTYPE InvokeCommand(LPCMINVOKECOMMANDINFO info) override {
    // Only offset 0, the single inserted item, is accepted. Any other value, including a string
    // verb, returns E_INVALIDARG without logging anything.
    if (reinterpret_cast<UINT_PTR>(info->lpVerb) != 0)
      return E_INVALIDARG;
    Events.push_back("invoked " + FileName());
    if (Delay)
      Pending = SetTimer(nullptr, 0, Delay, &OpenLater);
    else
      OpenWindow();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR, UINT, UINT *, LPSTR, UINT) override {
    return E_NOTIMPL;
  }
};

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT
DllGetClassObject(REFCLSID clsid, REFIID riid, void **ppv) {
  return ql::TExtensionFactory<THandler>::Get(TestHandlerClsid, clsid, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) void TestHandlerConfigure(unsigned delayMs,
                                                                            bool withPrinter) {
  // A window still to come from an earlier command never comes.
  if (Pending)
    KillTimer(nullptr, Pending);
  Pending = 0;
  Delay = delayMs;
  WithPrinter = withPrinter;
  Events.clear();
  Ok = Printer = nullptr;
}

// The pointer refers to one static string that is rebuilt on every call, so text from an earlier
// call is replaced. Each event ends with a newline.
extern "C" __attribute__((visibility("default"))) const char *TestHandlerEvents() {
  static std::string text;
  text.clear();
  for (const auto &e : Events)
    text += e + "\n";
  return text.c_str();
}
