#pragma once
// The multimedia timer: callbacks run on a timer thread, not the caller's.
#include "platform/base/WinTypes.h"

using MMRESULT = UINT;
#define TIMERR_NOERROR 0u
#define MMSYSERR_INVALPARAM 11u
#define TIME_ONESHOT 0x0000u
#define TIME_PERIODIC 0x0001u
#define TIME_CALLBACK_FUNCTION 0x0000u
#define TIME_CALLBACK_EVENT_SET 0x0010u
#define TIME_CALLBACK_EVENT_PULSE 0x0020u

using LPTIMECALLBACK = void (*)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

// Milliseconds since the system started, wrapping like the tick count.
DWORD timeGetTime();
// The timer's id (never 0), or 0 for a delay of 0 or without a callback.
// With TIME_CALLBACK_EVENT_SET the callback argument is an event handle.
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT flags);
// Stops the timer and waits for a callback under way, unless called from
// that callback; MMSYSERR_INVALPARAM for an id that is not running.
MMRESULT timeKillEvent(UINT timerId);
