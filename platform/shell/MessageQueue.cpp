#include "platform/base/WinError.h"
#include "platform/base/WinSync.h"
#include "platform/base/WinTime.h"
#include "platform/shell/WinMessages.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct ThreadQueue {
  std::deque<MSG> posted;
  bool quit = false;
  int quitCode = 0;
};

struct WindowEntry {
  DWORD thread;
  WNDPROC procedure;
};

// Queues of all threads under one lock: posting crosses threads, and a
// waiting GetMessageA must see the post.
struct MessageWorld {
  std::mutex lock;
  std::condition_variable posted;
  std::map<DWORD, ThreadQueue> queues;
  std::map<HWND, WindowEntry> windows;
  std::uintptr_t nextWindow = 0x10000;
};

// Never destroyed: threads may still end, and drop their queues, at exit.
MessageWorld &World() {
  static MessageWorld *world = new MessageWorld;
  return *world;
}

// The calling thread's queue (the world's lock held). It goes when the thread
// ends, so a later thread given the same id starts with an empty queue.
ThreadQueue &OwnQueue(MessageWorld &world) {
  struct Dropper {
    DWORD thread = GetCurrentThreadId();
    ~Dropper() {
      auto &w = World();
      std::lock_guard guard(w.lock);
      w.queues.erase(thread);
    }
  };
  thread_local Dropper dropper;
  return world.queues[dropper.thread];
}

bool Matches(const MSG &msg, HWND window, UINT first, UINT last) {
  if (window && msg.hwnd != window)
    return false;
  return (first == 0 && last == 0) || (msg.message >= first && msg.message <= last);
}

bool Take(ThreadQueue &queue, LPMSG msg, HWND window, UINT first, UINT last, bool remove) {
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!Matches(*it, window, first, last))
      continue;
    *msg = *it;
    if (remove)
      queue.posted.erase(it);
    return true;
  }
  if (!queue.quit)
    return false;
  *msg = MSG{nullptr, WM_QUIT, WPARAM(queue.quitCode), 0, GetTickCount(), {0, 0}};
  if (remove)
    queue.quit = false;
  return true;
}

BOOL Post(DWORD thread, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto &world = World();
  {
    std::lock_guard guard(world.lock);
    ThreadQueue &queue = thread == GetCurrentThreadId() ? OwnQueue(world) : world.queues[thread];
    queue.posted.push_back(MSG{window, message, wParam, lParam, GetTickCount(), {0, 0}});
  }
  world.posted.notify_all();
  return TRUE;
}

} // namespace

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window)
    return Post(GetCurrentThreadId(), nullptr, message, wParam, lParam);
  DWORD thread = 0;
  {
    auto &world = World();
    std::lock_guard guard(world.lock);
    auto it = world.windows.find(window);
    if (it == world.windows.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    thread = it->second.thread;
  }
  return Post(thread, window, message, wParam, lParam);
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (threadId == 0) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return Post(threadId, nullptr, message, wParam, lParam);
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto &world = World();
  std::lock_guard guard(world.lock);
  return Take(OwnQueue(world), msg, window, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto &world = World();
  std::unique_lock guard(world.lock);
  // The map's nodes stay put, so the reference outlives other threads' posts.
  ThreadQueue &queue = OwnQueue(world);
  world.posted.wait(guard, [&] { return Take(queue, msg, window, first, last, true); });
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

LRESULT DispatchMessageA(const MSG *msg) {
  if (!msg || !msg->hwnd)
    return 0;
  WNDPROC procedure = nullptr;
  {
    auto &world = World();
    std::lock_guard guard(world.lock);
    auto it = world.windows.find(msg->hwnd);
    if (it == world.windows.end())
      return 0;
    procedure = it->second.procedure;
  }
  return procedure ? procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

void PostQuitMessage(int exitCode) {
  auto &world = World();
  {
    std::lock_guard guard(world.lock);
    ThreadQueue &queue = OwnQueue(world);
    queue.quit = true;
    queue.quitCode = exitCode;
  }
  world.posted.notify_all();
}

namespace ql {

HWND CreateMessageWindow(WNDPROC procedure) {
  auto &world = World();
  std::lock_guard guard(world.lock);
  HWND window = reinterpret_cast<HWND>(world.nextWindow++);
  world.windows[window] = WindowEntry{GetCurrentThreadId(), procedure};
  return window;
}

BOOL DestroyMessageWindow(HWND window) {
  auto &world = World();
  std::lock_guard guard(world.lock);
  if (world.windows.erase(window) == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Messages still queued for it are dropped with it.
  for (auto &[thread, queue] : world.queues)
    std::erase_if(queue.posted, [&](const MSG &m) { return m.hwnd == window; });
  return TRUE;
}

} // namespace ql
