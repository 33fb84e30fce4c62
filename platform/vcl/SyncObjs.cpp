/*
 * Builds a re-entrant critical section and an event, each from one mutex guarding its state and a
 * condition variable that waiting threads sleep on. Release wakes one waiter once the owner's
 * count falls to zero; SetEvent wakes all waiters for manual reset, one otherwise.
 */
#include "platform/vcl/SyncObjs.h"

#include <chrono>

void TCriticalSection::Acquire() {
  std::unique_lock guard(lock_);
  auto self = std::this_thread::get_id();
  if (count_ > 0 && owner_ == self) {
    ++count_;
    return;
  }
  // Another thread's entry makes this wait until its count reaches zero.
  freed_.wait(guard, [this] { return count_ == 0; });
  owner_ = self;
  count_ = 1;
}

bool TCriticalSection::TryEnter() {
  std::lock_guard guard(lock_);
  auto self = std::this_thread::get_id();
  if (count_ > 0 && owner_ != self)
    return false;
  owner_ = self;
  ++count_;
  return true;
}

void TCriticalSection::Release() {
  std::lock_guard guard(lock_);
  if (count_ == 0 || owner_ != std::this_thread::get_id())
    return;
  if (--count_ == 0) {
    owner_ = std::thread::id();
    freed_.notify_one();
  }
}

void TEvent::SetEvent() {
  std::lock_guard guard(lock_);
  signalled_ = true;
  if (manualReset_)
    changed_.notify_all();
  else
    changed_.notify_one();
}

void TEvent::ResetEvent() {
  std::lock_guard guard(lock_);
  signalled_ = false;
}

TWaitResult TEvent::WaitFor(DWORD timeout) {
  std::unique_lock guard(lock_);
  auto ready = [this] { return signalled_; };
  if (timeout == INFINITE)
    changed_.wait(guard, ready);
  else if (!changed_.wait_for(guard, std::chrono::milliseconds(timeout), ready))
    return wrTimeout;
  // Automatic reset: the waiter that wakes consumes the signal.
  if (!manualReset_)
    signalled_ = false;
  return wrSignaled;
}
