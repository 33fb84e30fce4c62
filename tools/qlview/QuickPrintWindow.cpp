/*
 * Builds the Quick Print popup and routes its clicks. Opening it registers the window class once,
 * adds a label and three buttons, and stores the file name and print callback in a map keyed by
 * window handle, guarded by a mutex. On a click, Procedure takes that entry, destroys the window,
 * and only then calls the callback for Ok.
 */
#include "tools/qlview/QuickPrintWindow.h"

#include <map>
#include <mutex>

namespace {

constexpr int PrinterButton = 3;

struct OpenWindow {
  std::string fileName;
  std::function<void(const std::string &)> print;
};

std::mutex Lock;
std::map<HWND, OpenWindow> &Windows() {
  // Allocated once and never deleted, so the map is never destroyed during static teardown.
  static auto *windows = new std::map<HWND, OpenWindow>;
  return *windows;
}

void Ended(HWND window) {
  {
    std::lock_guard guard(Lock);
    Windows().erase(window);
  }
  DestroyWindow(window);
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND || HIWORD(DWORD(wParam)) != BN_CLICKED)
    return DefWindowProcA(window, message, wParam, lParam);
  const int id = LOWORD(DWORD(wParam));
  // The viewer always prints to the product's printer: there is nothing
  // to choose.
  if (id == PrinterButton)
    return 0;
  // Copied out because Ended erases the entry, and the callback still has to run after that.
  OpenWindow open;
  {
    std::lock_guard guard(Lock);
    open = Windows()[window];
  }
  Ended(window);
  if (id == IDOK && open.print)
    open.print(open.fileName);
  return 0;
}

} // namespace

HWND OpenQuickPrintWindow(const std::string &fileName,
                          std::function<void(const std::string &)> print) {
  // Runs once per process; if registration failed, every later call returns null without retrying.
  static const bool registered = [] {
    WNDCLASSA c{};
    c.lpfnWndProc = &Procedure;
    c.lpszClassName = "QuenlithViewerQuickPrint";
    return RegisterClassA(&c) != 0;
  }();
  if (!registered)
    return nullptr;
  HWND window = CreateWindowExA(0, "QuenlithViewerQuickPrint", "Quick Print",
                                WS_POPUP | WS_CAPTION | WS_SYSMENU, 200, 200, 320, 110, nullptr,
                                nullptr, nullptr, nullptr);
  if (!window)
    return nullptr;
  CreateWindowExA(0, "Static", fileName.c_str(), WS_CHILD | WS_VISIBLE, 10, 10, 300, 40, window,
                  nullptr, nullptr, nullptr);
  const struct {
    const char *text;
    int id, x;
    DWORD style;
  } buttons[] = {{"&Ok", IDOK, 10, BS_DEFPUSHBUTTON},
                 {"&Printer...", PrinterButton, 120, BS_PUSHBUTTON},
                 {"Cancel", IDCANCEL, 230, BS_PUSHBUTTON}};
  for (const auto &b : buttons)
    CreateWindowExA(0, "Button", b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | b.style, b.x, 70, 80,
                    25, window, reinterpret_cast<HMENU>(INT_PTR(b.id)), nullptr, nullptr);
  {
    std::lock_guard guard(Lock);
    Windows()[window] = OpenWindow{fileName, std::move(print)};
  }
  ShowWindow(window, SW_SHOWNORMAL);
  return window;
}
