/*
 * Tests the critical section, event, thread, persistent and thread-list classes. The critical
 * section and thread tests start real threads and coordinate with atomics. Short Sleep pauses let
 * the other side act before the test checks what has, and has not, happened.
 */
#include "platform/vcl/Classes.h"
#include "platform/vcl/SyncObjs.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(CriticalSection, OwnerReentersOthersWaitForeignReleaseIsIgnored) {
  TCriticalSection cs;
  cs.Acquire();
  cs.Acquire(); // same thread enters again
  std::atomic<bool> entered{false};
  std::thread other([&] {
    cs.Release(); // not the owner: nothing happens
    EXPECT_FALSE(cs.TryEnter());
    cs.Acquire();
    entered = true;
    cs.Release();
  });
  // This thread holds the section twice, so the other thread stays blocked in Acquire.
  Sleep(30);
  EXPECT_FALSE(entered);
  cs.Release();
  Sleep(30);
  EXPECT_FALSE(entered); // still held once
  // The second Release balances the second Acquire and frees the section for the other thread.
  cs.Release();
  other.join();
  EXPECT_TRUE(entered);
}

TEST(Event, ManualAndAutomaticReset) {
  // The waits below show the meaning of the constructor arguments: the first chooses manual reset
  // and the second the initial state.
  TEvent manual(true, false);
  EXPECT_EQ(manual.WaitFor(10), wrTimeout);
  manual.SetEvent();
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);
  TEvent automatic(false, true);
  EXPECT_EQ(automatic.WaitFor(0), wrSignaled);
  EXPECT_EQ(automatic.WaitFor(0), wrTimeout);
}

class Counter : public TThread {
public:
  explicit Counter(std::atomic<int> &runs) : TThread(true), runs_(runs) {}
  void Execute() override {
    ++runs_;
    // Keeps running until Terminate, so the test can see a run count before asking the thread to
    // stop.
    while (!Terminated())
      Sleep(1);
    ReturnValue = 7;
  }

private:
  std::atomic<int> &runs_;
};

TEST(Thread, SuspendedThreadRunsOnlyWhenStarted) {
  std::atomic<int> runs{0};
  { Counter never(runs); } // made suspended and freed: Execute never runs
  EXPECT_EQ(runs, 0);
  Counter thread(runs);
  EXPECT_TRUE(thread.Suspended());
  thread.Start();
  while (runs == 0)
    Sleep(1);
  thread.Terminate();
  // WaitFor returns the ReturnValue that Execute set.
  EXPECT_EQ(thread.WaitFor(), 7);
  EXPECT_TRUE(thread.Finished());
}

class Named : public TPersistent {
public:
  std::string ClassName() const override { return "TNamed"; }
};

TEST(Persistent, AssignWithoutASharedTypeRaises) {
  Named a, b;
  try {
    // Named has no assignable type in common with itself, so Assign raises with both class names
    // in the message.
    a.Assign(&b);
    FAIL();
  } catch (const EConvertError &e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TNamed to a TNamed");
  }
  EXPECT_THROW(a.Assign(nullptr), EConvertError);
}

TEST(ThreadList, AddIgnoresDuplicatesUnderTheLock) {
  TThreadList list;
  int x = 0;
  list.Add(&x);
  // A second Add of the same pointer is dropped.
  list.Add(&x);
  TList *locked = list.LockList();
  EXPECT_EQ(locked->Count(), 1);
  list.UnlockList();
  list.Remove(&x);
  EXPECT_EQ(list.LockList()->Count(), 0);
  list.UnlockList();
}

} // namespace
