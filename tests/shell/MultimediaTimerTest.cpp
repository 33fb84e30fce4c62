/*
 * Exercises the multimedia timer calls: a periodic timer that runs a callback on another thread
 * until it is killed, a one-shot timer that sets an event, requests that are refused, and a timer
 * that kills itself from its own callback. Firings is handed to the timer as its user value and
 * records what each callback saw; its fields are atomic because the timer's thread writes them
 * while the test thread polls them.
 */
#include "platform/base/KernelObject.h"
#include "platform/base/WinSync.h"
#include "platform/shell/MmSystem.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct Firings {
  std::atomic<int> count{0};
  std::atomic<DWORD> thread{0};
  std::atomic<UINT> id{0};
};

// Has the timer callback's shape: the user value carries the Firings pointer, and the other
// unnamed arguments are ignored.
void Count(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto *f = reinterpret_cast<Firings *>(user);
  f->thread = GetCurrentThreadId();
  f->id = id;
  ++f->count;
}

} // namespace

TEST(MultimediaTimer, PeriodicTimerFiresOnItsOwnThreadUntilKilled) {
  Firings f;
  const MMRESULT id = timeSetEvent(10, 1, Count, reinterpret_cast<DWORD_PTR>(&f), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  while (f.count < 3)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  // Snapshot taken after the kill returns; any later rise means a callback ran after
  // timeKillEvent.
  const int atKill = f.count;
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(f.count, atKill); // nothing fires once killed
  EXPECT_NE(f.thread, GetCurrentThreadId());
  EXPECT_EQ(f.id, id);
  // A killed id is no longer known, so killing it again is refused.
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MultimediaTimer, OneShotTimerSetsAnEventAfterItsDelayAndIsGone) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  const DWORD start = timeGetTime();
  // With TIME_CALLBACK_EVENT_SET the user value is the event handle, so no callback is passed.
  const MMRESULT id = timeSetEvent(30, 0, nullptr, reinterpret_cast<DWORD_PTR>(event),
                                   TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
  // Allows the measured delay to come out one millisecond short of the requested 30.
  EXPECT_GE(timeGetTime() - start, 29u);
  // The event is auto-reset, so a second firing would set it again and this wait would succeed.
  EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT); // only once
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
  CloseHandle(event);
}

TEST(MultimediaTimer, BadRequestsGiveNoTimer) {
  Firings f;
  // A zero delay is refused and gives id 0.
  EXPECT_EQ(timeSetEvent(0, 0, Count, reinterpret_cast<DWORD_PTR>(&f), TIME_PERIODIC), 0u);
  // A periodic timer with neither a callback nor an event flag is refused.
  EXPECT_EQ(timeSetEvent(10, 0, nullptr, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
}

TEST(MultimediaTimer, TimerMayKillItselfFromItsCallback) {
  // Static so the captureless lambda, which must convert to a plain function pointer, can still
  // reach the counter.
  static std::atomic<int> fired{0};
  fired = 0;
  const MMRESULT id = timeSetEvent(
      5, 0,
      [](UINT self, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
        ++fired;
        timeKillEvent(self);
      },
      0, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  // Exactly one firing in 60 ms of a 5 ms period shows that the kill made inside the callback
  // stops every later period.
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}
