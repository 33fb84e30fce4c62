/*
 * Implements Windows events as handles whose EventObject holds a shared EventState; creations with
 * the same non-empty name share one state while any handle keeps it alive. Every state change and
 * every check happens under the one world lock. Setting an event wakes all waiters.
 * WaitForSingleObject goes through WaitForMultipleObjects, which takes satisfied events (clearing
 * auto-reset ones) or sleeps on the shared condition variable until a change or the deadline. Only
 * event handles can be waited on.
 */
#include "platform/base/KernelObject.h"
#include "platform/base/WinError.h"
#include "platform/base/WinSync.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct EventState {
  bool manualReset = false;
  bool signalled = false;
};

// One lock and one signal for all events: a wait on several events must see
// each of them change, and events change rarely enough for this to be cheap.
struct EventWorld {
  std::mutex lock;
  std::condition_variable changed;
  // Weak pointers let a named event die with its last handle; lock() then gives null.
  std::map<std::string, std::weak_ptr<EventState>> named;
};

EventWorld &World() {
  static EventWorld world;
  return world;
}

class EventObject : public ql::KernelObject {
public:
  explicit EventObject(std::shared_ptr<EventState> shared) : state(std::move(shared)) {}
  std::shared_ptr<EventState> state;
};

std::shared_ptr<EventState> EventOf(HANDLE handle) {
  auto *object = ql::LookupHandleAs<EventObject>(handle);
  return object ? object->state : nullptr;
}

} // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  auto &world = World();
  std::shared_ptr<EventState> state;
  bool existed = false;
  {
    std::lock_guard guard(world.lock);
    if (name && *name) {
      // An existing live event keeps its own reset kind and signal, and the arguments are ignored.
      state = world.named[name].lock();
      existed = state != nullptr;
    }
    if (!state) {
      state = std::make_shared<EventState>();
      state->manualReset = manualReset != FALSE;
      state->signalled = initialState != FALSE;
      if (name && *name)
        world.named[name] = state;
    }
  }
  HANDLE handle = ql::RegisterHandle(std::make_unique<EventObject>(state));
  // ERROR_ALREADY_EXISTS is set only when a live named event was found; a handle is returned
  // either way.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

static BOOL SetSignal(HANDLE event, bool signalled) {
  std::shared_ptr<EventState> state = EventOf(event);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto &world = World();
  {
    std::lock_guard guard(world.lock);
    state->signalled = signalled;
  }
  // Only setting wakes waiters, since a reset can satisfy no wait.
  if (signalled)
    world.changed.notify_all();
  return TRUE;
}

BOOL SetEvent(HANDLE event) {
  return SetSignal(event, true);
}
BOOL ResetEvent(HANDLE event) {
  return SetSignal(event, false);
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE *objects, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !objects) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<EventState>> events;
  for (DWORD i = 0; i < count; ++i) {
    events.push_back(EventOf(objects[i]));
    if (!events.back()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  // Returns the satisfied index, or count when the wait goes on.
  auto satisfied = [&]() -> DWORD {
    // With waitAll, nothing is taken until every event is signalled; then the auto-reset ones are
    // all cleared together and 0 is returned.
    if (waitAll) {
      for (const auto &e : events)
        if (!e->signalled)
          return count;
      for (const auto &e : events)
        if (!e->manualReset)
          e->signalled = false;
      return 0;
    }
    // Otherwise the lowest signalled index wins, and only that event is cleared.
    for (DWORD i = 0; i < count; ++i)
      if (events[i]->signalled) {
        if (!events[i]->manualReset)
          events[i]->signalled = false;
        return i;
      }
    return count;
  };
  auto &world = World();
  std::unique_lock guard(world.lock);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const DWORD index = satisfied();
    if (index < count)
      return WAIT_OBJECT_0 + index;
    // Spurious wakeups, and wakeups from unrelated events, loop back to the check, and the fixed
    // deadline keeps rechecks from extending the wait.
    if (milliseconds == INFINITE)
      world.changed.wait(guard);
    else if (world.changed.wait_until(guard, deadline) == std::cv_status::timeout) {
      // A signal that lands with the timeout still counts, because the check runs once more before
      // WAIT_TIMEOUT.
      const DWORD last = satisfied();
      return last < count ? WAIT_OBJECT_0 + last : WAIT_TIMEOUT;
    }
  }
}
