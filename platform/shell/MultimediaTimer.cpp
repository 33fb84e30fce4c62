/*
 * Runs each multimedia timer on its own std::thread. timeSetEvent records a shared Timer in a
 * process-wide id table and starts Run, which sleeps on the Timer's condition variable until each
 * due time and then calls the callback or sets an event. timeKillEvent erases the table entry,
 * marks the Timer stopped, wakes its thread and joins it. A one-shot timer erases its own entry
 * after firing, and the shared_ptr keeps the Timer alive for whichever of the thread and the
 * killer finishes last.
 */
#include "platform/base/WinSync.h"
#include "platform/shell/MmSystem.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <time.h>

namespace {

// stopped is read and written only under lock, so the thread's predicate wait cannot miss the
// kill's notify.
struct Timer {
  std::mutex lock;
  std::condition_variable stop;
  bool stopped = false;
  std::thread thread;
};

struct TimerTable {
  std::mutex lock;
  std::map<UINT, std::shared_ptr<Timer>> timers;
  // Starts at 1 because 0 means failure to callers; 0 is skipped again when the counter wraps.
  UINT nextId = 1;
};

// Never destroyed: periodic timers may still run while the process ends.
TimerTable &Table() {
  static TimerTable *table = new TimerTable;
  return *table;
}

void Fire(UINT id, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  if (flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE)) {
    HANDLE event = reinterpret_cast<HANDLE>(user);
    SetEvent(event);
    if (flags & TIME_CALLBACK_EVENT_PULSE)
      ResetEvent(event);
    return;
  }
  callback(id, 0, user, 0, 0);
}

void Run(std::shared_ptr<Timer> timer, UINT id, UINT delay, LPTIMECALLBACK callback, DWORD_PTR user,
         UINT flags) {
  // Periods are counted from the start, so slow callbacks do not drift it.
  auto due = std::chrono::steady_clock::now();
  for (;;) {
    due += std::chrono::milliseconds(delay);
    {
      std::unique_lock guard(timer->lock);
      // Returns true only once stopped is set, so spurious wakeups are waited through, and a kill
      // before the due time ends the thread without firing.
      if (timer->stop.wait_until(guard, due, [&] { return timer->stopped; }))
        return;
    }
    Fire(id, callback, user, flags);
    if (!(flags & TIME_PERIODIC))
      break;
  }
  // A one-shot timer is gone once it has fired.
  auto &table = Table();
  std::lock_guard guard(table.lock);
  auto it = table.timers.find(id);
  if (it != table.timers.end() && it->second == timer) {
    // Detached here because no kill will join it. The check that the entry is still this Timer
    // keeps a timer whose entry a kill already erased, or whose id was reused, from touching
    // another entry.
    it->second->thread.detach();
    table.timers.erase(it);
  }
}

} // namespace

DWORD timeGetTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // 64-bit milliseconds truncated to 32 bits: 5 s and 250000000 ns give 5250, and the value wraps
  // every 2^32 ms.
  return DWORD(std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u);
}

MMRESULT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  const bool toEvent = (flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE)) != 0;
  if (delay == 0 || (!toEvent && !callback) || (toEvent && !user))
    return 0;
  auto &table = Table();
  std::lock_guard guard(table.lock);
  UINT id = table.nextId++;
  if (id == 0)
    id = table.nextId++;
  auto timer = std::make_shared<Timer>();
  table.timers[id] = timer;
  // The thread starts while the table lock is held, so a one-shot Run that finishes at once still
  // waits until the entry and the thread member are set before it detaches and erases them.
  timer->thread = std::thread(Run, timer, id, delay, callback, user, flags);
  return id;
}

MMRESULT timeKillEvent(UINT timerId) {
  std::shared_ptr<Timer> timer;
  {
    auto &table = Table();
    std::lock_guard guard(table.lock);
    auto it = table.timers.find(timerId);
    if (it == table.timers.end())
      return MMSYSERR_INVALPARAM;
    timer = it->second;
    table.timers.erase(it);
  }
  {
    std::lock_guard guard(timer->lock);
    timer->stopped = true;
  }
  timer->stop.notify_all();
  // Killed from this timer's own callback: a thread cannot join itself, so it is detached, and it
  // ends once the callback returns and its wait sees stopped.
  if (timer->thread.get_id() == std::this_thread::get_id())
    timer->thread.detach();
  else if (timer->thread.joinable())
    timer->thread.join();
  return TIMERR_NOERROR;
}
