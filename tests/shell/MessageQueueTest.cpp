#include "platform/base/WinSync.h"
#include "platform/shell/WinMessages.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Empties the calling thread's queue, quit included, so cases do not meet
// each other's messages.
void Drain() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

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
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  EXPECT_EQ(msg.wParam, WPARAM(WM_USER + 1) * 2);
  EXPECT_EQ(msg.lParam, -1);
  // A range takes only its messages, oldest first, and leaves the others.
  EXPECT_EQ(Take(WM_USER + 2, WM_USER + 5), (std::vector<UINT>{WM_USER + 5, WM_USER + 2}));
  EXPECT_EQ(Take(), (std::vector<UINT>{WM_USER + 1, WM_USER + 9}));
}

TEST(MessageQueue, QuitComesAfterPostedMessagesAndEndsTheLoop) {
  Drain();
  PostQuitMessage(7);
  PostMessageA(nullptr, WM_USER, 0, 0);
  MSG msg{};
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)); // quit was taken
  EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
}

TEST(MessageQueue, QueuesArePerThreadAndGetMessageWaitsForAPost) {
  Drain();
  std::atomic<DWORD> workerId{0};
  std::atomic<int> dispatched{0};
  static std::atomic<int> *counter;
  counter = &dispatched;
  std::vector<UINT> seen;
  std::thread worker([&] {
    HWND window = ql::CreateMessageWindow([](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
      counter->fetch_add(int(m));
      return 1;
    });
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    workerId = GetCurrentThreadId();
    PostThreadMessageA(workerId, WM_USER + 100, reinterpret_cast<WPARAM>(window), 0);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      seen.push_back(msg.message);
      if (msg.message == WM_USER + 100)
        continue;
      EXPECT_EQ(DispatchMessageA(&msg), msg.hwnd ? 1 : 0);
      if (msg.message == WM_USER + 3)
        PostQuitMessage(0);
    }
    ql::DestroyMessageWindow(window);
  });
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
  std::thread([&] { PostMessageA(window, 0x8FFF, 0, 5); }).join();
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(DispatchMessageA(&msg), 42);
  EXPECT_EQ(calls, (std::vector<std::pair<UINT, LPARAM>>{{0x8FFFu, 5}}));

  PostMessageA(window, WM_USER, 0, 0);
  EXPECT_TRUE(ql::DestroyMessageWindow(window));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)); // went with the window
  EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
}
