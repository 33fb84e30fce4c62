#pragma once
// Posted messages: every thread has its own queue, made when a message is
// first posted to it or it first looks at it.
#include "platform/base/WinTypes.h"

#define WM_NULL 0x0000u
#define WM_QUIT 0x0012u
#define WM_TIMER 0x0113u
#define WM_USER 0x0400u
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG *;

// A null window posts to the calling thread's queue.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Never waits. Messages outside [first, last] (both 0: all) are left; a
// quit asked for by PostQuitMessage comes once the queue holds nothing else.
BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
// Waits for a message: 0 for WM_QUIT, -1 for a bad argument, else non-zero.
BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last);
// Calls the procedure of the message's window; 0 for thread messages.
LRESULT DispatchMessageA(const MSG *msg);
void PostQuitMessage(int exitCode);

namespace ql {
// A window that only receives messages, owned by the calling thread; its
// messages go to procedure. DestroyMessageWindow ends it.
HWND CreateMessageWindow(WNDPROC procedure);
BOOL DestroyMessageWindow(HWND window);
} // namespace ql
