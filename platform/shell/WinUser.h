#pragma once
// Windows: a process-wide model of window handles with their classes,
// texts, styles, rectangles, parents and children. Messages go to the
// procedure of the window's class; posted messages travel through the
// owning thread's queue (WinMessages.h). The model draws nothing itself:
// a display may watch it (ql::AddWindowWatcher) and show the windows.
#include "platform/shell/WinMessages.h"

#include <string>

#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_CLOSE 0x0010u
#define WM_SHOWWINDOW 0x0018u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define BM_GETSTATE 0x00F2u
#define BM_CLICK 0x00F5u
#define BN_CLICKED 0u
#define BST_PUSHED 0x0004u
#define SC_CLOSE 0xF060u

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9

#define VK_RETURN 0x0Du
#define VK_ESCAPE 0x1Bu

#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_TABSTOP 0x00010000u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TOOLWINDOW 0x00000080u
#define BS_PUSHBUTTON 0x00000000u
#define BS_DEFPUSHBUTTON 0x00000001u
#define GWL_EXSTYLE (-20)
#define GWL_STYLE (-16)
#define GWL_ID (-12)

#define MB_OK 0x0000u
#define MB_OKCANCEL 0x0001u
#define MB_ABORTRETRYIGNORE 0x0002u
#define MB_YESNOCANCEL 0x0003u
#define MB_YESNO 0x0004u
#define MB_RETRYCANCEL 0x0005u
#define MB_ICONERROR 0x0010u
#define MB_ICONWARNING 0x0030u
#define MB_ICONINFORMATION 0x0040u
#define MB_DEFBUTTON2 0x0100u
#define MB_DEFBUTTON3 0x0200u
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  void *hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

// Classes "Button" and "Static" are built in. A button clicked (BM_CLICK, or
// WM_LBUTTONDOWN then WM_LBUTTONUP) sends WM_COMMAND (its id, BN_CLICKED) to
// its parent; Enter and Escape pressed on a control go to its parent.
ATOM RegisterClassA(const WNDCLASSA *windowClass);
// menu is a child's id. The class procedure gets WM_CREATE (lParam: param).
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure at once, on the calling thread.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Top-level windows, hidden ones too; a null class or title matches any,
// titles compare without regard to case.
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
// The children of parent (top-level windows for a null parent) after
// childAfter (null: from the first), in creation order.
HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName);
// SW_HIDE hides, the other commands show; whether it was visible before.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR text, int size);
int GetWindowTextLengthA(HWND window);
int GetClassNameA(HWND window, LPSTR name, int size);
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
HWND GetParent(HWND window);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Relative to the parent's client area (the screen for top-level windows).
BOOL GetWindowRect(HWND window, RECT *rect);
// Without a display the text is written to standard error and answered
// with the default button; ql::SetMessageBoxAnswer chooses another answer.
int MessageBoxA(HWND window, LPCSTR text, LPCSTR caption, UINT type);

namespace ql {

// What a display is told of the model; every call comes on the thread that
// changed the window.
class WindowWatcher {
public:
  virtual void WindowShown(HWND window, bool visible) = 0;
  virtual void WindowChanged(HWND window) = 0;
  virtual void WindowDestroyed(HWND window) = 0;

protected:
  ~WindowWatcher() = default;
};
// Watchers of the process, told in the order they were added.
void AddWindowWatcher(WindowWatcher *watcher);
void RemoveWindowWatcher(WindowWatcher *watcher);

// Every window (title, class) in creation order; for tests and logs.
std::string DescribeWindows();
// The answer of the next message boxes (0: the default button again), and
// the texts of those answered so far.
void SetMessageBoxAnswer(int answer);
std::string AnsweredMessageBoxes();

} // namespace ql
