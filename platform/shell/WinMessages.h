#pragma once
// Posted messages: every thread has its own queue, made when a message is
// first posted to it or it first looks at it. The queue's pump also serves
// the thread's timers and its file-descriptor sources (sockets), so one
// thread can wait for window messages and connections at once.
#include "platform/base/WinSync.h"
#include "platform/base/WinTypes.h"

#include <functional>

#define WM_NULL 0x0000u
#define WM_QUIT 0x0012u
#define WM_TIMER 0x0113u
#define WM_USER 0x0400u
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define USER_TIMER_MINIMUM 0x0000000Au
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu
// Wake masks of MsgWaitForMultipleObjects.
#define QS_TIMER 0x0010u
#define QS_POSTMESSAGE 0x0008u
#define QS_ALLPOSTMESSAGE 0x0100u
#define QS_ALLEVENTS 0x04BFu
#define QS_ALLINPUT 0x04FFu

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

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
// Calls the procedure of the message's window; 0 for thread messages. A
// WM_TIMER with a timer procedure in lParam calls that procedure instead.
LRESULT DispatchMessageA(const MSG *msg);
void PostQuitMessage(int exitCode);

// A timer of the window's thread (a thread timer of the caller when window
// is null: its id is chosen, unless id names one of the caller's thread
// timers, which is then reset). WM_TIMER comes when the queue holds nothing
// else that matches, at most one per period, never piling up. Elapse is
// kept within USER_TIMER_MINIMUM .. USER_TIMER_MAXIMUM. 0 on failure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
BOOL KillTimer(HWND window, UINT_PTR id);

// Waits until one (or, with waitAll, each) of the events is signalled:
// WAIT_OBJECT_0 + its index; or until the queue holds a message of the
// mask, or a source was served: WAIT_OBJECT_0 + count; or WAIT_TIMEOUT.
// count may be 0. Events are looked at every few milliseconds.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask);

namespace ql {
// A window that only receives messages, owned by the calling thread; its
// messages go to procedure. DestroyMessageWindow ends it.
HWND CreateMessageWindow(WNDPROC procedure);
BOOL DestroyMessageWindow(HWND window);

// Calls onReadable on the calling thread, from inside its pump
// (GetMessageA, PeekMessageA, MsgWaitForMultipleObjects), whenever fd is
// readable or hung up. The callback must consume what made fd ready; it may
// pump messages itself, and is then called again, nested, for new data. A
// second registration of one fd replaces the callback. False for a bad fd.
bool AddMessageSource(int fd, std::function<void()> onReadable);
// The callback is not called again, even by a pump already under way.
void RemoveMessageSource(int fd);
// With on, the source's callback is also called when fd has room to write
// (it must then write or turn this off, or it is called again at once).
void WatchMessageSourceWrites(int fd, bool on);
} // namespace ql
