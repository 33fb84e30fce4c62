#pragma once
// Synchronisation objects of the class library.
#include "platform/base/WinTypes.h"
#include "platform/vcl/SysUtils.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// A critical section: the owning thread may enter again (it must leave as
// often); leaving from a thread that does not own it does nothing.
class TCriticalSection : public TObject {
public:
  void Acquire();
  void Release();
  bool TryEnter();
  void Enter() { Acquire(); }
  void Leave() { Release(); }

private:
  std::mutex lock_;
  std::condition_variable freed_;
  std::thread::id owner_;
  int count_ = 0;
};

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// An event: manual reset stays signalled until ResetEvent; automatic reset
// releases one waiter.
class TEvent : public TObject {
public:
  explicit TEvent(bool manualReset = true, bool initialState = false)
      : manualReset_(manualReset), signalled_(initialState) {}
  void SetEvent();
  void ResetEvent();
  TWaitResult WaitFor(DWORD timeout); // INFINITE (0xFFFFFFFF) waits forever

private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool manualReset_;
  bool signalled_;
};
class TSimpleEvent : public TEvent {
public:
  TSimpleEvent() : TEvent(true, false) {}
};

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif
