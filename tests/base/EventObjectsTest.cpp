/*
 * Checks the platform layer's event objects and wait functions. An auto-reset event is cleared by
 * the wait it satisfies, while a manual one stays set until ResetEvent. A wait-any reports the
 * lowest signalled index, and a wait-all takes nothing until every handle is signalled. Closed
 * handles fail with ERROR_INVALID_HANDLE. Named events are shared and keep the settings of whoever
 * created them first.
 */
#include "platform/base/KernelObject.h"
#include "platform/base/WinError.h"
#include "platform/base/WinSync.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

TEST(EventObjects, AutomaticEventsReleaseOneWaitManualOnesStay) {
  // Second argument FALSE makes the event auto-reset; third argument TRUE creates it already
  // signalled.
  HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(automatic, nullptr);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 10), WAIT_TIMEOUT); // reset by the wait
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(automatic));
  EXPECT_TRUE(CloseHandle(manual));
  // Once both handles are closed, the value no longer names an object, so the wait fails at once
  // instead of timing out.
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(manual));
}

TEST(EventObjects, WaitingOnSeveralGivesTheLowestSignalledOrAll) {
  HANDLE e[3] = {CreateEventA(nullptr, FALSE, FALSE, nullptr),
                 CreateEventA(nullptr, FALSE, FALSE, nullptr),
                 CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  SetEvent(e[2]);
  SetEvent(e[1]);
  // Both 1 and 2 are set, and the wait-any picks the lower index. Because 1 is auto-reset, that
  // wait clears it, which is why the next call reports 2.
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2); // 1 was reset
  // All: nothing is taken until every one is signalled.
  SetEvent(e[1]);
  // e[0] is still clear, so the wait-all times out. A failed wait-all must not consume the set
  // auto-reset e[1], as the next check shows.
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 10), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(e[1], 0), WAIT_OBJECT_0); // still set after the failed wait
  SetEvent(e[0]);
  SetEvent(e[1]);
  // With all three set, the wait-all returns the first index and clears both auto-reset events.
  // The wait-any over the first two then times out, while manual e[2] stays set.
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, e, FALSE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(e[2], 0), WAIT_OBJECT_0);

  // A count of zero and a count above MAXIMUM_WAIT_OBJECTS are both rejected with
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(WaitForMultipleObjects(0, e, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  HANDLE many[MAXIMUM_WAIT_OBJECTS + 1] = {};
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, 0), WAIT_FAILED);
  for (HANDLE h : e)
    CloseHandle(h);
}

TEST(EventObjects, AnotherThreadWakesAWaiterBeforeItsTimeout) {
  HANDLE e[2] = {CreateEventA(nullptr, FALSE, FALSE, nullptr),
                 CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  const auto start = std::chrono::steady_clock::now();
  std::thread setter([&] {
    // The 20 ms sleep lets the main thread block in the wait first. The 15 ms lower bound below
    // leaves slack for timer granularity while still showing the wait did not return early.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(e[1]);
  });
  EXPECT_EQ(WaitForMultipleObjects(2, e, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  setter.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
  // e[0] was never set, so after the wait-any it still times out; the wake took only the event
  // that was signalled.
  EXPECT_EQ(WaitForSingleObject(e[0], 30), WAIT_TIMEOUT);
  for (HANDLE h : e)
    CloseHandle(h);
}

TEST(EventObjects, NamedEventsAreSharedAndKeepTheirFirstSettings) {
  // The final create returns ERROR_SUCCESS again only because closing both handles destroyed the
  // named object.
  HANDLE first = CreateEventA(nullptr, TRUE, FALSE, "Quenlith.Paint.Test");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  // The auto-reset and initially-set arguments of this call are ignored because the name already
  // exists.
  HANDLE second = CreateEventA(nullptr, FALSE, TRUE, "Quenlith.Paint.Test");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT); // not signalled: the first's state
  SetEvent(second);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0); // manual, as first made
  CloseHandle(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0); // lives while a handle does
  CloseHandle(second);
  HANDLE fresh = CreateEventA(nullptr, FALSE, FALSE, "Quenlith.Paint.Test");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  CloseHandle(fresh);
}
