/*
 * Gives each thread a Win32-style message queue, held in one process-wide map under a single
 * mutex. Posting appends a message to the owning thread's queue and writes that queue's eventfd.
 * GetMessageA and PeekMessageA take a matching posted message first, then a pending WM_QUIT, then
 * a due timer. When nothing is ready, the thread sleeps in poll() on the eventfd and on its
 * registered descriptors, whose callbacks run on that thread. Windows are handles that only record
 * their owning thread and the procedure DispatchMessageA calls.
 */
#include "platform/base/WinError.h"
#include "platform/base/WinSync.h"
#include "platform/base/WinTime.h"
#include "platform/shell/WinMessages.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Callback = std::shared_ptr<std::function<void()>>;

// A watched descriptor: its callback, and whether room to write wakes it too.
struct Source {
  // The callback is shared so that a copy taken under the lock stays alive while it runs, even if
  // the source is removed meanwhile.
  Callback callback;
  bool writes = false;
};

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC procedure;
  // due is when the timer next fires; taking its WM_TIMER moves it elapse milliseconds past that
  // moment.
  Clock::time_point due;
};

struct ThreadQueue {
  // The eventfd is non-blocking, so a post never waits on the counter and draining it never
  // sleeps.
  ThreadQueue() : wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~ThreadQueue() {
    if (wake >= 0)
      close(wake);
  }
  ThreadQueue(const ThreadQueue &) = delete;
  ThreadQueue &operator=(const ThreadQueue &) = delete;

  std::deque<MSG> posted;
  // A pending WM_QUIT is taken only after every matching posted message.
  bool quit = false;
  int quitCode = 0;
  // Written by every post, so a pump waiting in poll() sees it.
  int wake;
  std::vector<Timer> timers;
  // These are the descriptors watched while the thread waits, keyed by descriptor; adding one
  // again replaces it.
  std::map<int, Source> sources;
};

struct WindowEntry {
  DWORD thread;
  WNDPROC procedure;
};

// Queues of all threads under one lock: posting crosses threads.
struct MessageWorld {
  std::mutex lock;
  std::map<DWORD, ThreadQueue> queues;
  std::map<HWND, WindowEntry> windows;
  // Window handles and timer ids come from these counters and are never reused, except timer ids
  // after the counter wraps.
  std::uintptr_t nextWindow = 0x10000;
  UINT_PTR nextTimer = 1;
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
    // The Dropper is created at the thread's first call here, and its destructor erases the queue
    // under the lock when the thread exits.
    DWORD thread = GetCurrentThreadId();
    ~Dropper() {
      auto &w = World();
      std::lock_guard guard(w.lock);
      w.queues.erase(thread);
    }
  };
  thread_local Dropper dropper;
  // operator[] makes the queue on first use.
  return world.queues[dropper.thread];
}

void Wake(const ThreadQueue &queue) {
  const std::uint64_t one = 1;
  // The result is ignored; one readable eventfd wakes the pump however many posts it counts.
  [[maybe_unused]] ssize_t n = write(queue.wake, &one, sizeof one);
}

bool Matches(HWND hwnd, UINT message, HWND window, UINT first, UINT last) {
  if (window && hwnd != window)
    return false;
  // A null window matches any window, and a 0, 0 range matches any message.
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

// The first due timer that the filter lets through, or null.
Timer *DueTimer(ThreadQueue &queue, HWND window, UINT first, UINT last, Clock::time_point now) {
  Timer *found = nullptr;
  // Among several due timers, the one overdue longest wins.
  for (Timer &t : queue.timers)
    if (t.due <= now && Matches(t.window, WM_TIMER, window, first, last) &&
        (!found || t.due < found->due))
      found = &t;
  return found;
}

bool Take(ThreadQueue &queue, LPMSG msg, HWND window, UINT first, UINT last, bool remove) {
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    // Posted messages are taken in order, the first that passes the filter; those before it stay
    // queued.
    if (!Matches(it->hwnd, it->message, window, first, last))
      continue;
    *msg = *it;
    if (remove)
      queue.posted.erase(it);
    return true;
  }
  // WM_QUIT passes any filter and is cleared only when removed.
  if (queue.quit) {
    *msg = MSG{nullptr, WM_QUIT, WPARAM(queue.quitCode), 0, GetTickCount(), {0, 0}};
    if (remove)
      queue.quit = false;
    return true;
  }
  const auto now = Clock::now();
  Timer *timer = DueTimer(queue, window, first, last, now);
  if (!timer)
    return false;
  *msg = MSG{timer->window,  WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->procedure),
             GetTickCount(), {0, 0}};
  // The message's lParam carries the timer's procedure for DispatchMessageA. Taking the message
  // rearms the timer from now, so a late pump gets one WM_TIMER rather than a burst; peeking
  // leaves the timer due.
  if (remove)
    timer->due = now + std::chrono::milliseconds(timer->elapse);
  return true;
}

bool HasInput(ThreadQueue &queue, DWORD mask) {
  if (mask == 0)
    return false;
  // Posted messages and WM_QUIT count for any nonzero mask; timers count only when QS_TIMER is in
  // it.
  if (!queue.posted.empty() || queue.quit)
    return true;
  return (mask & QS_TIMER) && DueTimer(queue, nullptr, 0, 0, Clock::now());
}

// Milliseconds poll() may sleep: up to limit (-1 for no limit), and no
// later than the next timer.
int PollTimeout(const ThreadQueue &queue, int limit) {
  // With no timers the limit stands, so -1 lets poll sleep until woken.
  if (queue.timers.empty())
    return limit;
  auto next = queue.timers.front().due;
  for (const Timer &t : queue.timers)
    next = std::min(next, t.due);
  // The wait is rounded up so poll does not wake just before the timer is due: 30.2 ms left gives
  // 31, an overdue timer gives 0, and a limit of 100 caps the result at 100.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  left = std::max<decltype(left)>(left, 0);
  return limit < 0 ? int(std::min<decltype(left)>(left, INT32_MAX))
                   : int(std::min<decltype(left)>(left, limit));
}

// Sleeps (the lock released) until a post, a timer or a readable source, at
// most limit milliseconds, and runs the callbacks of the ready sources on
// this thread. True when a callback ran. The lock is held again on return.
bool WaitAndServe(std::unique_lock<std::mutex> &guard, ThreadQueue &queue, int limit) {
  std::vector<pollfd> fds;
  // The eventfd always comes first, so index 0 is the wake-up and the rest are sources.
  fds.push_back(pollfd{queue.wake, POLLIN, 0});
  for (const auto &[fd, source] : queue.sources)
    fds.push_back(pollfd{fd, short(source.writes ? POLLIN | POLLOUT : POLLIN), 0});
  const int timeout = PollTimeout(queue, limit);
  // The lock is released while sleeping so other threads can post, and so callbacks can use the
  // queue calls themselves.
  guard.unlock();
  int ready = poll(fds.data(), fds.size(), timeout);
  if (ready > 0 && fds[0].revents) {
    std::uint64_t count = 0;
    // Reading resets the eventfd counter to 0, so posts already seen do not wake the next poll.
    [[maybe_unused]] ssize_t n = read(queue.wake, &count, sizeof count);
  }
  bool served = false;
  for (size_t i = 1; ready > 0 && i < fds.size(); ++i) {
    // Errors and hang-ups also run the callback, which can then remove its source.
    if (!(fds[i].revents & (POLLIN | POLLOUT | POLLHUP | POLLERR | POLLNVAL)))
      continue;
    Callback callback;
    {
      std::lock_guard again(*guard.mutex());
      // The source is looked up again under the lock, so one removed by an earlier callback in the
      // same round is skipped.
      auto it = queue.sources.find(fds[i].fd);
      if (it != queue.sources.end())
        callback = it->second.callback;
    }
    // The callback runs without the lock held.
    if (callback) {
      (*callback)();
      served = true;
    }
  }
  guard.lock();
  return served;
}

BOOL Post(DWORD thread, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto &world = World();
  std::lock_guard guard(world.lock);
  // The caller's own queue goes through OwnQueue so that it is dropped at thread exit; posting to
  // any other id makes that thread's queue if it has none.
  ThreadQueue &queue = thread == GetCurrentThreadId() ? OwnQueue(world) : world.queues[thread];
  queue.posted.push_back(MSG{window, message, wParam, lParam, GetTickCount(), {0, 0}});
  Wake(queue);
  return TRUE;
}

// The queue that owns the timers of window (the caller's for null); null
// with the error set when the window does not exist.
ThreadQueue *TimerQueue(MessageWorld &world, HWND window) {
  if (!window)
    return &OwnQueue(world);
  auto it = world.windows.find(window);
  if (it == world.windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  DWORD thread = it->second.thread;
  // A window's timers live in the queue of the thread that created the window.
  return thread == GetCurrentThreadId() ? &OwnQueue(world) : &world.queues[thread];
}

} // namespace

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window posts to the caller's own queue as a thread message.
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
    // The lock is released before Post takes it again, because the mutex is not recursive.
    thread = it->second.thread;
  }
  return Post(thread, window, message, wParam, lParam);
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (threadId == 0) {
    // Only id 0 is refused; any other id gets a queue made for it.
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
  std::unique_lock guard(world.lock);
  ThreadQueue &queue = OwnQueue(world);
  // With sources registered, ready callbacks are run once without sleeping before the queue is
  // examined.
  if (!queue.sources.empty())
    WaitAndServe(guard, queue, 0);
  return Take(queue, msg, window, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // Returns -1 for a bad argument, and FALSE only for WM_QUIT.
    return -1;
  }
  auto &world = World();
  std::unique_lock guard(world.lock);
  // The map's nodes stay put, so the reference outlives other threads' posts.
  ThreadQueue &queue = OwnQueue(world);
  while (!Take(queue, msg, window, first, last, true))
    WaitAndServe(guard, queue, -1);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Events change without touching the queue, so with events the wait
  // sleeps in slices and looks at them between.
  constexpr int EventSlice = 5;
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  auto &world = World();
  for (;;) {
    if (count) {
      // Handles are checked with a zero wait on each round, and any result other than a timeout is
      // returned as it is.
      DWORD r = WaitForMultipleObjects(count, handles, waitAll, 0);
      if (r != WAIT_TIMEOUT)
        return r;
    }
    std::unique_lock guard(world.lock);
    ThreadQueue &queue = OwnQueue(world);
    // Input already queued returns at once; the index just past the handles means input.
    if (HasInput(queue, wakeMask))
      return WAIT_OBJECT_0 + count;
    int limit = -1;
    if (milliseconds != INFINITE) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0)
        return WAIT_TIMEOUT;
      limit = int(std::min<decltype(left)>(left, INT32_MAX));
    }
    // For example, 12 ms with one handle sleeps at most 5, 5 and 2 ms, checking the handle in
    // between.
    if (count)
      limit = limit < 0 ? EventSlice : std::min(limit, EventSlice);
    // A callback having run counts as input; otherwise the loop checks the handles, the queue and
    // the deadline again.
    if (WaitAndServe(guard, queue, limit))
      return WAIT_OBJECT_0 + count;
  }
}

LRESULT DispatchMessageA(const MSG *msg) {
  if (!msg)
    return 0;
  // A timer with a procedure calls that procedure directly with the current tick count, and no
  // window procedure runs.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd)
    return 0;
  WNDPROC procedure = nullptr;
  {
    auto &world = World();
    std::lock_guard guard(world.lock);
    auto it = world.windows.find(msg->hwnd);
    if (it == world.windows.end())
      return 0;
    // The procedure is called after the lock is released, so it may post, set timers or create
    // windows.
    procedure = it->second.procedure;
  }
  return procedure ? procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

void PostQuitMessage(int exitCode) {
  auto &world = World();
  std::lock_guard guard(world.lock);
  ThreadQueue &queue = OwnQueue(world);
  // Repeated calls keep a single pending WM_QUIT with the last code.
  queue.quit = true;
  queue.quitCode = exitCode;
  Wake(queue);
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
  auto &world = World();
  std::lock_guard guard(world.lock);
  ThreadQueue *queue = TimerQueue(world, window);
  if (!queue)
    return 0;
  // Out-of-range intervals are clamped to the USER_TIMER limits.
  elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  auto existing = std::find_if(queue->timers.begin(), queue->timers.end(),
                               [&](const Timer &t) { return t.window == window && t.id == id; });
  // A thread timer with no match gets a fresh nonzero id; one that matches an existing thread
  // timer's id resets that timer instead.
  if (!window && existing == queue->timers.end()) {
    do
      id = world.nextTimer++;
    while (id == 0);
  }
  const Timer timer{window, id, elapse, procedure,
                    Clock::now() + std::chrono::milliseconds(elapse)};
  // Replacing a timer restarts its due time from now.
  if (existing != queue->timers.end())
    *existing = timer;
  else
    queue->timers.push_back(timer);
  // Wakes a pump that computed its poll timeout before this timer was set.
  Wake(*queue);
  // A window timer returns the caller's id, or 1 when that id is 0.
  return window && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  auto &world = World();
  std::lock_guard guard(world.lock);
  ThreadQueue *queue = TimerQueue(world, window);
  if (!queue)
    return FALSE;
  // Only a timer with the same window and id is removed.
  auto removed = std::erase_if(queue->timers,
                               [&](const Timer &t) { return t.window == window && t.id == id; });
  if (removed == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

namespace ql {

HWND CreateMessageWindow(WNDPROC procedure) {
  auto &world = World();
  std::lock_guard guard(world.lock);
  HWND window = reinterpret_cast<HWND>(world.nextWindow++);
  // The creating thread owns the window, so posts to it and its timers go to that thread's queue.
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
  // Messages still queued for it, and its timers, go with it.
  for (auto &[thread, queue] : world.queues) {
    std::erase_if(queue.posted, [&](const MSG &m) { return m.hwnd == window; });
    std::erase_if(queue.timers, [&](const Timer &t) { return t.window == window; });
  }
  return TRUE;
}

bool AddMessageSource(int fd, std::function<void()> onReadable) {
  if (fd < 0 || !onReadable)
    return false;
  auto &world = World();
  std::lock_guard guard(world.lock);
  ThreadQueue &queue = OwnQueue(world);
  // Registering a descriptor again replaces its callback and stops watching for writes.
  queue.sources[fd] = Source{std::make_shared<std::function<void()>>(std::move(onReadable)), false};
  Wake(queue);
  return true;
}

void WatchMessageSourceWrites(int fd, bool on) {
  auto &world = World();
  std::lock_guard guard(world.lock);
  ThreadQueue &queue = OwnQueue(world);
  auto it = queue.sources.find(fd);
  if (it == queue.sources.end() || it->second.writes == on)
    return;
  // WaitAndServe reads this flag when it builds its poll list, so the change applies from the next
  // wait.
  it->second.writes = on;
}

void RemoveMessageSource(int fd) {
  auto &world = World();
  std::lock_guard guard(world.lock);
  // Only the calling thread's sources are affected. A source may remove itself from its own
  // callback, and the shared callback stays alive until it returns.
  OwnQueue(world).sources.erase(fd);
}

} // namespace ql
