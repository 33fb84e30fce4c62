/*
 * Checks the per-thread message queue: posting, peeking with ranges, GetMessage waiting and ending
 * on quit, thread and window messages, timers, descriptor message sources and
 * MsgWaitForMultipleObjects. Each case first drains the calling thread's queue. The window and
 * timer procedures are captureless lambdas, so they reach test state through static variables.
 * PipeSource makes a pipe's read end a source, which the pump serves when bytes arrive.
 */
#include "platform/base/KernelObject.h"
#include "platform/base/WinSync.h"
#include "platform/shell/WinMessages.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Empties the calling thread's queue, quit included, so cases do not meet
// each other's messages.
void Drain() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// Removes and returns the message numbers in first..last. 0 and 0 take every message.
std::vector<UINT> Take(UINT first = 0, UINT last = 0) {
  std::vector<UINT> taken;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, first, last, PM_REMOVE))
    taken.push_back(msg.message);
  return taken;
}

} // namespace

TEST(MessageQueue, PeekingKeepsOrderFiltersAndNeverWaits) {
  Drain();
  MSG msg{};
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)); // empty: at once

  for (UINT m : {WM_USER + 1, WM_USER + 5, WM_USER + 2, WM_USER + 9})
    ASSERT_TRUE(PostMessageA(nullptr, m, m * 2, -1));
  // PM_NOREMOVE reads the oldest message, WM_USER+1, without taking it, so the last Take still
  // finds it.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  EXPECT_EQ(msg.wParam, WPARAM(WM_USER + 1) * 2);
  EXPECT_EQ(msg.lParam, -1);
  // A range takes only its messages, oldest first, and leaves the others.
  EXPECT_EQ(Take(WM_USER + 2, WM_USER + 5), (std::vector<UINT>{WM_USER + 5, WM_USER + 2}));
  // Left behind: WM_USER+1 below the range and WM_USER+9 above it.
  EXPECT_EQ(Take(), (std::vector<UINT>{WM_USER + 1, WM_USER + 9}));
}

TEST(MessageQueue, QuitComesAfterPostedMessagesAndEndsTheLoop) {
  Drain();
  // The quit is posted first yet comes last: GetMessage returns TRUE for WM_USER, then FALSE for
  // the quit, with its code 7 in wParam.
  PostQuitMessage(7);
  PostMessageA(nullptr, WM_USER, 0, 0);
  MSG msg{};
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)); // quit was taken
  // A null MSG pointer is an error, which GetMessage reports as -1.
  EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
}

TEST(MessageQueue, QueuesArePerThreadAndGetMessageWaitsForAPost) {
  Drain();
  std::atomic<DWORD> workerId{0};
  std::atomic<int> dispatched{0};
  // The captureless window procedure reaches the counter through this static pointer.
  static std::atomic<int> *counter;
  counter = &dispatched;
  std::vector<UINT> seen;
  std::thread worker([&] {
    HWND window = ql::CreateMessageWindow([](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
      counter->fetch_add(int(m));
      return 1;
    });
    MSG msg;
    // Peeking first gives the worker a queue before workerId is published, so the main thread's
    // posts have somewhere to go.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    workerId = GetCurrentThreadId();
    // The window handle travels in wParam of a thread message, which the loop records but does not
    // dispatch.
    PostThreadMessageA(workerId, WM_USER + 100, reinterpret_cast<WPARAM>(window), 0);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      seen.push_back(msg.message);
      if (msg.message == WM_USER + 100)
        continue;
      // Thread messages have a null hwnd, so DispatchMessage returns 0 and calls no procedure.
      EXPECT_EQ(DispatchMessageA(&msg), msg.hwnd ? 1 : 0);
      // WM_USER+3 is the last post, so quitting on it ends the loop with GetMessage returning 0.
      if (msg.message == WM_USER + 3)
        PostQuitMessage(0);
    }
    ql::DestroyMessageWindow(window);
  });
  // Spin until the worker has published its id, so PostThreadMessage has a target.
  while (workerId == 0)
    std::this_thread::yield();
  // Nothing posted here reaches the worker's queue, nor the other way.
  PostMessageA(nullptr, WM_USER + 50, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(PostThreadMessageA(workerId, WM_USER + 1, 0, 0));
  EXPECT_TRUE(PostThreadMessageA(workerId, WM_USER + 3, 0, 0));
  worker.join();
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 100, WM_USER + 1, WM_USER + 3}));
  EXPECT_EQ(dispatched, 0); // thread messages have no window to go to
  EXPECT_EQ(Take(), std::vector<UINT>{WM_USER + 50});
  // Thread id 0 names no thread, so the post fails.
  EXPECT_FALSE(PostThreadMessageA(0, WM_USER, 0, 0));
}

TEST(MessageQueue, WindowMessagesGoToTheWindowsThreadAndItsProcedure) {
  Drain();
  static std::vector<std::pair<UINT, LPARAM>> calls;
  calls.clear();
  HWND window = ql::CreateMessageWindow([](HWND, UINT m, WPARAM, LPARAM l) -> LRESULT {
    calls.emplace_back(m, l);
    return 42;
  });
  // Although it is posted from another thread, the message lands in the queue of the thread that
  // made the window.
  std::thread([&] { PostMessageA(window, 0x8FFF, 0, 5); }).join();
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, window);
  // DispatchMessage returns what the procedure returned, 42.
  EXPECT_EQ(DispatchMessageA(&msg), 42);
  EXPECT_EQ(calls, (std::vector<std::pair<UINT, LPARAM>>{{0x8FFFu, 5}}));

  PostMessageA(window, WM_USER, 0, 0);
  EXPECT_TRUE(ql::DestroyMessageWindow(window));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)); // went with the window
  // A destroyed window's handle takes no more posts.
  EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
}

namespace {

// A pipe whose read end is a message source of the calling thread.
struct PipeSource {
  // pipe() fills index 0 with the read end and index 1 with the write end.
  int fds[2] = {-1, -1};
  PipeSource() { EXPECT_EQ(pipe(fds), 0); }
  ~PipeSource() {
    // The read end is removed as a source before it is closed, so the pump keeps no source for a
    // closed descriptor.
    ql::RemoveMessageSource(fds[0]);
    close(fds[0]);
    close(fds[1]);
  }
  void Put(char c) const { ASSERT_EQ(write(fds[1], &c, 1), 1); }
  char Get() const {
    char c = 0;
    EXPECT_EQ(read(fds[0], &c, 1), 1);
    return c;
  }
};

} // namespace

TEST(MessageQueue, TimersComeWhenDueOnePerPeriodAndStopWhenKilled) {
  Drain();
  static int procedureCalls;
  procedureCalls = 0;
  // A null window and id 0 let SetTimer choose the id. The two calls get distinct nonzero ids.
  UINT_PTR plain = SetTimer(nullptr, 0, 20, nullptr);
  UINT_PTR withProc = SetTimer(nullptr, 0, 1, [](HWND, UINT m, UINT_PTR, DWORD) {
    EXPECT_EQ(m, WM_TIMER);
    ++procedureCalls;
  });
  ASSERT_NE(plain, 0u);
  ASSERT_NE(withProc, 0u);
  EXPECT_NE(plain, withProc);
  MSG msg{};
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)); // not due yet
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  // Both are due once however many periods went by; posted messages first.
  PostMessageA(nullptr, WM_USER, 0, 0);
  std::vector<std::pair<UINT, WPARAM>> got;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    got.emplace_back(msg.message, msg.wParam);
    // Dispatching the timer that has a procedure calls it, which procedureCalls counts.
    DispatchMessageA(&msg);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, WM_USER);
  EXPECT_EQ(got[1].first, WM_TIMER);
  EXPECT_EQ(got[2].first, WM_TIMER);
  EXPECT_EQ(procedureCalls, 1); // the minimum period is 10 ms, and it was reset when taken
  EXPECT_TRUE(KillTimer(nullptr, plain));
  EXPECT_TRUE(KillTimer(nullptr, withProc));
  // The second kill of the same id fails because the timer is already gone.
  EXPECT_FALSE(KillTimer(nullptr, plain));
  // 25 ms is longer than the 20 ms period, so a timer that survived would have posted by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, GetMessageWaitsForATimerAndWindowTimersGoWithTheWindow) {
  Drain();
  HWND window = ql::CreateMessageWindow(nullptr);
  // The period runs from the timer's setting.
  const auto start = std::chrono::steady_clock::now();
  // With a window, SetTimer returns the caller's own id, 7, rather than choosing one.
  EXPECT_EQ(SetTimer(window, 7, 15, nullptr), 7u);
  // Handle 1 is not a window, so setting a timer on it returns 0.
  EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(std::uintptr_t(1)), 7, 15, nullptr), 0u);
  MSG msg{};
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(14));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(msg.wParam, 7u);
  ql::DestroyMessageWindow(window);
  // 20 ms is longer than the 15 ms period, so a timer left over from the destroyed window would
  // show in the peek below.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, SourcesAreServedOnTheOwningThreadFromInsideThePump) {
  Drain();
  PipeSource source;
  std::vector<char> seen;
  const DWORD self = GetCurrentThreadId();
  // The callback runs on this thread, from inside GetMessage or PeekMessage, and never on the
  // writer thread.
  ASSERT_TRUE(ql::AddMessageSource(source.fds[0], [&] {
    EXPECT_EQ(GetCurrentThreadId(), self);
    char c = source.Get();
    seen.push_back(c);
    if (c == 'n') {
      // A nested pump serves the same source again.
      source.Put('m');
      MSG inner;
      PeekMessageA(&inner, nullptr, 0, 0, PM_NOREMOVE);
    }
    if (c == 'q')
      PostQuitMessage(3);
  }));
  EXPECT_FALSE(ql::AddMessageSource(-1, [] {}));
  // The writer waits 20 ms between steps so the loop blocks between them: 'a' and 'n', then a
  // thread message, then 'q', which posts a quit with code 3.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    source.Put('a');
    source.Put('n');
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostThreadMessageA(self, WM_USER + 1, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    source.Put('q');
  });
  MSG msg{};
  std::vector<UINT> messages;
  // Source bytes are served inside GetMessage and never come out as messages, so only WM_USER+1 is
  // collected.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0)
    messages.push_back(msg.message);
  writer.join();
  EXPECT_EQ(seen, (std::vector<char>{'a', 'n', 'm', 'q'}));
  EXPECT_EQ(messages, std::vector<UINT>{WM_USER + 1});
  EXPECT_EQ(msg.wParam, 3u);

  ql::RemoveMessageSource(source.fds[0]);
  source.Put('x');
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(seen.size(), 4u); // removed sources are not called
}

TEST(MessageQueue, MsgWaitReturnsForAnEventAMessageASourceOrTheTimeOut) {
  Drain();
  // The first event resets itself when a wait takes it; the second stays set until ResetEvent.
  HANDLE events[2] = {CreateEventA(nullptr, FALSE, FALSE, nullptr),
                      CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  // No event is set and no message is waiting, so both calls time out. A count of 0 with a timeout
  // of 0 returns at once.
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);

  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(events[1]);
  });
  // Index 1 is the event that was set, so the result is WAIT_OBJECT_0 + 1.
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  setter.join();
  // Left set, the manual-reset event would satisfy the later waits before any message arrived.
  ResetEvent(events[1]);

  const DWORD self = GetCurrentThreadId();
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostThreadMessageA(self, WM_USER, 0, 0);
  });
  // Input for the thread is reported as WAIT_OBJECT_0 plus the handle count, here 2.
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 2);
  poster.join();
  // The wait only reports the message; it stays queued until Take removes it.
  EXPECT_EQ(Take(), std::vector<UINT>{WM_USER});

  PipeSource source;
  int served = 0;
  ql::AddMessageSource(source.fds[0], [&] {
    source.Get();
    ++served;
  });
  source.Put('s');
  // With no handles, a served source counts as input, WAIT_OBJECT_0 + 0, and its callback has
  // already run once inside the wait.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(served, 1);
  // 65 handles is over the limit of 64, so the call fails.
  EXPECT_EQ(MsgWaitForMultipleObjects(65, events, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  CloseHandle(events[0]);
  CloseHandle(events[1]);
}
