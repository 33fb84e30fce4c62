/*
 * Keeps every window in one process-wide table guarded by a mutex, each backed by a message window
 * whose procedure, RouteMessage, looks up the class procedure and calls it outside the lock.
 * Public functions read or change an entry through WithWindow, then send messages and tell
 * watchers only after releasing the lock, because procedures and watchers call back into these
 * functions and the mutex is not recursive. Visibility is kept apart from the style bits:
 * WS_VISIBLE is stripped when stored and changes only through ShowWindow. The built-in Button and
 * Static classes are added on the first RegisterClassA or CreateWindowExA.
 */
#include "platform/base/WinError.h"
#include "platform/shell/WinUser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// One window's entry; rect is relative to the parent, id comes from CreateWindowExA's menu
// argument, and pushed is set by WM_LBUTTONDOWN on a button.
struct Window {
  std::string className;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};
  HWND parent = nullptr;
  LONG id = 0;
  WNDPROC procedure = nullptr;
  bool visible = false;
  bool pushed = false;
  // Kept in creation order, which FindChild and FindWindowExA rely on.
  std::vector<HWND> children;
};

struct WindowTable {
  // Guards windows, topLevel, classes and watchers; never held while a procedure or watcher runs.
  std::mutex lock;
  // Held over a change of visibility and the watchers' news of it, so that
  // they hear of changes made on several threads in the order of the changes.
  std::recursive_mutex showOrder;
  std::map<HWND, Window> windows;
  // Handles without a parent, in creation order.
  std::vector<HWND> topLevel;
  // Keyed by the upper-cased class name, so lookups ignore case.
  std::map<std::string, WNDPROC> classes;
  std::vector<ql::WindowWatcher *> watchers;
};

// Never destroyed: windows may still be torn down by static objects at exit.
WindowTable &Table() {
  static WindowTable *table = new WindowTable;
  return *table;
}

std::string Upper(std::string text) {
  // The cast keeps std::toupper away from negative char values, which it does not accept.
  for (char &c : text)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Runs body on the window's entry under the lock; false when there is none.
template <typename F> bool WithWindow(HWND window, F &&body) {
  auto &table = Table();
  std::lock_guard guard(table.lock);
  auto it = table.windows.find(window);
  if (it == table.windows.end())
    return false;
  body(it->second);
  return true;
}

// Tells every watcher, outside the lock: a watcher may look at windows.
template <typename F> void TellWatchers(F &&tell) {
  // A copy, so a watcher may add or remove watchers, or call functions that lock, while it is
  // being told.
  std::vector<ql::WindowWatcher *> watchers;
  {
    auto &table = Table();
    std::lock_guard guard(table.lock);
    watchers = table.watchers;
  }
  for (auto *w : watchers)
    tell(*w);
}

// Every message of a model window passes here from the thread queues.
LRESULT RouteMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC procedure = nullptr;
  if (!WithWindow(window, [&](Window &w) { procedure = w.procedure; }) || !procedure)
    return 0;
  return procedure(window, message, wParam, lParam);
}

// The fields are read under the lock and the WM_COMMAND is sent after it is released, so the
// parent's procedure may use the model. A disabled button or one without a parent sends nothing.
void Click(HWND button) {
  HWND parent = nullptr;
  LONG id = 0;
  bool enabled = false;
  WithWindow(button, [&](Window &w) {
    parent = w.parent;
    id = w.id;
    enabled = !(w.style & WS_DISABLED);
  });
  if (enabled && parent)
    SendMessageA(parent, WM_COMMAND, MAKELONG(WORD(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

// Procedure of the built-in Button class.
LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case BM_CLICK:
    Click(window);
    return 0;
  case WM_LBUTTONDOWN:
    WithWindow(window, [](Window &w) { w.pushed = true; });
    return 0;
  case WM_LBUTTONUP: {
    bool pushed = false;
    // exchange clears the flag, so only an up that follows a down clicks, and a second up does not
    // click again.
    WithWindow(window, [&](Window &w) { pushed = std::exchange(w.pushed, false); });
    if (pushed)
      Click(window);
    return 0;
  }
  case BM_GETSTATE: {
    bool pushed = false;
    WithWindow(window, [&](Window &w) { pushed = w.pushed; });
    return pushed ? BST_PUSHED : 0;
  }
  case WM_KEYDOWN:
    if (wParam == VK_RETURN || wParam == VK_ESCAPE)
      return SendMessageA(GetParent(window), message, wParam, lParam);
    return 0;
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}

// The first child that answers the test, in creation order.
template <typename F> HWND FindChild(HWND parent, F &&test) {
  std::vector<HWND> children;
  WithWindow(parent, [&](Window &w) { children = w.children; });
  for (HWND child : children) {
    bool found = false;
    WithWindow(child, [&](Window &w) { found = test(w); });
    if (found)
      return child;
  }
  return nullptr;
}

// Enter presses the default push button, Escape the button of IDCANCEL.
LRESULT DialogKey(HWND window, WPARAM key) {
  HWND button = FindChild(window, [&](const Window &w) {
    // The low four style bits hold the button type: WS_CHILD | BS_DEFPUSHBUTTON gives 1 and
    // matches for Enter.
    return Upper(w.className) == "BUTTON" &&
           (key == VK_RETURN ? (w.style & 0xF) == BS_DEFPUSHBUTTON : w.id == IDCANCEL);
  });
  if (button)
    SendMessageA(button, BM_CLICK, 0, 0);
  return 0;
}

// Built-in classes are registered under upper-case names, as RegisterClassA stores its own.
struct BuiltInClasses {
  BuiltInClasses() {
    auto &table = Table();
    table.classes["BUTTON"] = &ButtonProcedure;
    table.classes["STATIC"] = &DefWindowProcA;
  }
};

void EnsureBuiltInClasses() {
  // A function-local static, so its constructor runs once even when several threads create windows
  // at the same time.
  static BuiltInClasses once;
}

// A null class or title matches anything; both compare after upper-casing.
bool Matches(const Window &w, LPCSTR className, LPCSTR windowName) {
  if (className && Upper(className) != Upper(w.className))
    return false;
  return !windowName || Upper(windowName) == Upper(w.text);
}

} // namespace

ATOM RegisterClassA(const WNDCLASSA *windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Called before the lock is taken, since the built-in constructor uses the table too.
  EnsureBuiltInClasses();
  auto &table = Table();
  std::lock_guard guard(table.lock);
  const std::string name = Upper(windowClass->lpszClassName);
  if (table.classes.count(name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  table.classes[name] = windowClass->lpfnWndProc;
  // The count includes the two built-ins, so the first class registered here gets 0xC003.
  return ATOM(0xC000 + table.classes.size());
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE, LPVOID param) {
  EnsureBuiltInClasses();
  auto &table = Table();
  HWND window = nullptr;
  {
    std::lock_guard guard(table.lock);
    // A null class name is looked up as the empty name.
    auto cls = table.classes.find(Upper(className ? className : ""));
    if (cls == table.classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (parent && !table.windows.count(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    window = ql::CreateMessageWindow(&RouteMessage);
    Window w;
    // The name is kept as the caller spelled it; only the lookup key is upper-cased.
    w.className = className;
    w.text = windowName ? windowName : "";
    // Stored hidden, so the ShowWindow below makes the change and tells the watchers.
    w.style = style & ~WS_VISIBLE;
    w.exStyle = exStyle;
    w.rect = RECT{x, y, x + width, y + height};
    w.parent = parent;
    w.id = LONG(reinterpret_cast<INT_PTR>(menu));
    w.procedure = cls->second;
    table.windows[window] = std::move(w);
    if (parent)
      table.windows[parent].children.push_back(window);
    else
      table.topLevel.push_back(window);
  }
  // Sent after the lock is released, because the class procedure may call back into the model.
  SendMessageA(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(param));
  if (style & WS_VISIBLE)
    ShowWindow(window, SW_SHOW);
  return window;
}

BOOL DestroyWindow(HWND window) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // WM_DESTROY reaches the parent before any child, and the children are then destroyed
  // depth-first.
  SendMessageA(window, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  WithWindow(window, [&](Window &w) { children = w.children; });
  for (HWND child : children)
    DestroyWindow(child);
  // Watchers hear of it while the entry still exists, so they can still look the window up.
  TellWatchers([&](ql::WindowWatcher &w) { w.WindowDestroyed(window); });
  auto &table = Table();
  {
    std::lock_guard guard(table.lock);
    auto it = table.windows.find(window);
    // A procedure may already have destroyed this window during WM_DESTROY; that also counts as
    // success.
    if (it == table.windows.end())
      return TRUE;
    const HWND parent = it->second.parent;
    table.windows.erase(it);
    auto &siblings = parent ? table.windows[parent].children : table.topLevel;
    std::erase(siblings, window);
  }
  ql::DestroyMessageWindow(window);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  return WithWindow(window, [](Window &) {}) ? TRUE : FALSE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_SETTEXT: {
    const std::string text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
    if (!WithWindow(window, [&](Window &w) { w.text = text; }))
      return FALSE;
    TellWatchers([&](ql::WindowWatcher &w) { w.WindowChanged(window); });
    return TRUE;
  }
  case WM_GETTEXT: {
    std::string text;
    WithWindow(window, [&](Window &w) { text = w.text; });
    if (wParam == 0 || !lParam)
      return 0;
    // Copies at most wParam - 1 characters and a zero: text "Hello" with wParam 4 gives "Hel" and
    // returns 3.
    const size_t n = std::min(text.size(), size_t(wParam) - 1);
    std::memcpy(reinterpret_cast<char *>(lParam), text.data(), n);
    reinterpret_cast<char *>(lParam)[n] = 0;
    return LRESULT(n);
  }
  case WM_GETTEXTLENGTH: {
    size_t n = 0;
    WithWindow(window, [&](Window &w) { n = w.text.size(); });
    return LRESULT(n);
  }
  case WM_CLOSE:
    DestroyWindow(window);
    return 0;
  case WM_SYSCOMMAND:
    // The low four bits of a system command are masked off before comparing with SC_CLOSE.
    if ((wParam & 0xFFF0) == SC_CLOSE)
      SendMessageA(window, WM_CLOSE, 0, 0);
    return 0;
  case WM_KEYDOWN:
    if (wParam == VK_RETURN || wParam == VK_ESCAPE)
      return DialogKey(window, wParam);
    return 0;
  default:
    return 0;
  }
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Runs at once on the calling thread; nothing goes through a queue.
  return RouteMessage(window, message, wParam, lParam);
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  return FindWindowExA(nullptr, nullptr, className, windowName);
}

HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
  auto &table = Table();
  std::lock_guard guard(table.lock);
  std::vector<HWND> candidates;
  if (!parent) {
    candidates = table.topLevel;
  } else if (auto it = table.windows.find(parent); it != table.windows.end()) {
    candidates = it->second.children;
  }
  auto from = candidates.begin();
  if (childAfter) {
    from = std::find(candidates.begin(), candidates.end(), childAfter);
    // A childAfter that is not among the candidates finds nothing.
    if (from == candidates.end())
      return nullptr;
    ++from;
  }
  for (auto it = from; it != candidates.end(); ++it)
    if (Matches(table.windows[*it], className, windowName))
      return *it;
  return nullptr;
}

BOOL ShowWindow(HWND window, int command) {
  const bool show = command != SW_HIDE;
  bool was = false;
  if (!WithWindow(window, [&](Window &w) { was = w.visible; }))
    return FALSE;
  // Returns the previous visibility; nothing is sent or told when it does not change.
  if (was == show)
    return was ? TRUE : FALSE;
  // The window is told before the change, as on Windows: what it does then
  // (a form's OnShow) is done before another thread can see it shown.
  SendMessageA(window, WM_SHOWWINDOW, show, 0);
  // Recursive, so a watcher that shows or hides a window from its callback on this thread does not
  // block itself.
  std::lock_guard order(Table().showOrder);
  bool changed = false;
  if (WithWindow(window, [&](Window &w) {
        // Checked again, since another thread may have changed the visibility while WM_SHOWWINDOW
        // was being handled.
        changed = w.visible != show;
        w.visible = show;
      }) &&
      changed)
    TellWatchers([&](ql::WindowWatcher &w) { w.WindowShown(window, show); });
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  bool visible = false;
  WithWindow(window, [&](Window &w) { visible = w.visible; });
  return visible ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  return BOOL(SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextA(HWND window, LPSTR text, int size) {
  return int(
      SendMessageA(window, WM_GETTEXT, WPARAM(std::max(size, 0)), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthA(HWND window) {
  return int(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
}

int GetClassNameA(HWND window, LPSTR name, int size) {
  std::string className;
  if (!WithWindow(window, [&](Window &w) { className = w.className; }) || size <= 0 || !name)
    return 0;
  const size_t n = std::min(className.size(), size_t(size) - 1);
  std::memcpy(name, className.data(), n);
  name[n] = 0;
  return int(n);
}

LONG GetWindowLongA(HWND window, int index) {
  LONG value = 0;
  WithWindow(window, [&](Window &w) {
    if (index == GWL_STYLE)
      value = LONG(w.style | (w.visible ? WS_VISIBLE : 0));
    else if (index == GWL_EXSTYLE)
      value = LONG(w.exStyle);
    else if (index == GWL_ID)
      value = w.id;
  });
  return value;
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
  LONG old = 0;
  WithWindow(window, [&](Window &w) {
    if (index == GWL_STYLE)
      old = LONG(std::exchange(w.style, DWORD(value) & ~WS_VISIBLE));
    else if (index == GWL_EXSTYLE)
      old = LONG(std::exchange(w.exStyle, DWORD(value)));
    else if (index == GWL_ID)
      old = std::exchange(w.id, value);
  });
  TellWatchers([&](ql::WindowWatcher &w) { w.WindowChanged(window); });
  return old;
}

HWND GetParent(HWND window) {
  HWND parent = nullptr;
  WithWindow(window, [&](Window &w) { parent = w.parent; });
  return parent;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  if (!WithWindow(window, [&](Window &w) { w.rect = RECT{x, y, x + width, y + height}; }))
    return FALSE;
  TellWatchers([&](ql::WindowWatcher &w) { w.WindowChanged(window); });
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT *rect) {
  return rect && WithWindow(window, [&](Window &w) { *rect = w.rect; }) ? TRUE : FALSE;
}

namespace ql {

void AddWindowWatcher(WindowWatcher *watcher) {
  auto &table = Table();
  std::lock_guard guard(table.lock);
  table.watchers.push_back(watcher);
}

void RemoveWindowWatcher(WindowWatcher *watcher) {
  auto &table = Table();
  std::lock_guard guard(table.lock);
  std::erase(table.watchers, watcher);
}

std::string DescribeWindows() {
  auto &table = Table();
  std::lock_guard guard(table.lock);
  std::string out;
  for (const auto &[handle, w] : table.windows)
    out += "\"" + w.text + "\" (" + w.className + (w.visible ? ", visible" : "") + ")\n";
  return out;
}

} // namespace ql
