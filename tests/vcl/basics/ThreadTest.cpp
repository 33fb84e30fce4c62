// Threads of the class library: Synchronize through the thread window,
// freeing on termination, DoTerminate, priorities, exceptions.
#include "platform/base/WinSync.h"
#include "platform/shell/WinMessages.h"
#include "platform/vcl/Classes.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>

namespace {

// Runs body on its own thread.
class Worker : public TThread {
public:
  // Created suspended, so tests can set the priority or check the thread window before Start.
  explicit Worker(std::function<void(Worker &)> body) : TThread(true), body_(std::move(body)) {}
  // Terminates and waits first, so the thread has ended before body_ and the test locals it
  // captured go away.
  ~Worker() override { TerminateAndWait(); }
  // Exposes the protected Synchronize to bodies that hold only a Worker reference.
  void Sync(const std::function<void()> &method) { Synchronize(method); }
  using TThread::Terminated;

protected:
  void Execute() override { body_(*this); }

private:
  std::function<void(Worker &)> body_;
};

// Handles the thread window's messages until done or about 10 s have gone.
template <class Pred> bool PumpUntil(Pred done) {
  // About 10 000 rounds with a 1 ms sleep give the 10 s limit, and the sleep is skipped whenever
  // the call returns true.
  for (int i = 0; i < 10000 && !done(); ++i) {
    if (!ql::HandleThreadWindowMessages())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Checks done once more, so a condition met during the last round still counts.
  return done();
}

TEST(ThreadSynchronize, MethodRunsOnTheWindowThreadWhileItHandlesMessages) {
  const DWORD mainThread = GetCurrentThreadId();
  std::atomic<DWORD> ranOn{0}, workerThread{0};
  std::atomic<bool> returned{false};
  Worker worker([&](Worker &self) {
    workerThread = GetCurrentThreadId();
    self.Sync([&] { ranOn = GetCurrentThreadId(); });
    returned = true;
  });
  // Creating a Worker is enough for the thread window to exist.
  ASSERT_NE(ql::FindThreadWindow(), nullptr);
  worker.Start();
  // Nothing runs the method until this thread handles the window's messages.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The worker stays blocked in Sync because this thread has not handled the window's messages
  // yet.
  EXPECT_EQ(ranOn.load(), 0u);
  EXPECT_FALSE(returned);
  ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
  // The method ran on the main thread, not on the worker.
  EXPECT_EQ(ranOn.load(), mainThread);
  EXPECT_NE(workerThread.load(), mainThread);
  worker.WaitFor();
}

TEST(ThreadSynchronize, AnOrdinaryMessageLoopRunsTheMethods) {
  std::atomic<int> runs{0};
  Worker worker([&](Worker &self) {
    for (int i = 0; i < 3; ++i)
      self.Sync([&] { ++runs; });
  });
  worker.Start();
  MSG msg{};
  // Each Synchronize arrives as a CM_EXECPROC message to the thread window, so plain GetMessageA
  // and DispatchMessageA calls run the methods.
  while (runs < 3 && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    EXPECT_EQ(msg.hwnd, ql::FindThreadWindow());
    EXPECT_EQ(msg.message, CM_EXECPROC);
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(runs, 3);
  worker.WaitFor();
}

TEST(ThreadSynchronize, WaitForAndDestroyOnTheWindowThreadLetTheThreadFinish) {
  // Each call synchronises a few times; WaitFor (and the destructor) must
  // handle the thread window meanwhile instead of dead-locking.
  std::atomic<int> runs{0};
  auto body = [&](Worker &self) {
    for (int i = 0; i < 5; ++i)
      self.Sync([&] { ++runs; });
  };
  {
    Worker waited(body);
    waited.Start();
    // WaitFor on the window thread handles the Sync requests while it waits, so all five run.
    waited.WaitFor();
    EXPECT_EQ(runs, 5);
  }
  {
    Worker destroyed(body);
    destroyed.Start();
  }
  // The destructor's wait also handled the second worker's five requests.
  EXPECT_EQ(runs, 10);
}

TEST(ThreadSynchronize, OnTheWindowThreadRunsAtOnceAndExceptionsReachTheCaller) {
  bool ran = false;
  // Called on the window thread, Synchronize runs the method at once without posting a message.
  TThread::Synchronize(nullptr, [&] { ran = true; });
  EXPECT_TRUE(ran);

  std::atomic<bool> caught{false};
  Worker worker([&](Worker &self) {
    try {
      // The exception thrown by the method on the main thread is rethrown from the worker's Sync
      // call.
      self.Sync([] { throw std::runtime_error("from the method"); });
    } catch (const std::runtime_error &e) {
      caught = std::string(e.what()) == "from the method";
    }
  });
  worker.Start();
  worker.WaitFor();
  EXPECT_TRUE(caught);
}

TEST(ThreadSynchronize, QuitMessageIsLeftInTheQueueAfterTheWindowsMessages) {
  std::atomic<bool> returned{false};
  Worker worker([&](Worker &self) {
    self.Sync([] {});
    returned = true;
  });
  worker.Start();
  // Wait until the request is queued, then ask to quit behind it.
  MSG msg{};
  HWND window = ql::FindThreadWindow();
  // Polls without removing anything until the worker's CM_EXECPROC request is queued, so the quit
  // is posted behind it.
  for (int i = 0; i < 10000 && !PeekMessageA(&msg, window, CM_EXECPROC, CM_EXECPROC, PM_NOREMOVE);
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  PostQuitMessage(3);
  bool quit = false;
  // Runs the queued method and reports the quit through the flag, while WM_QUIT stays in the
  // queue.
  ql::HandleThreadWindowMessages(&quit);
  EXPECT_TRUE(quit);
  worker.WaitFor();
  EXPECT_TRUE(returned);
  // The quit message, with its exit code 3, is still waiting in the queue.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
}

class SelfFreeing : public TThread {
public:
  SelfFreeing(std::atomic<bool> &freed, std::atomic<DWORD> &terminatedOn)
      : TThread(true), freed_(freed), terminatedOn_(terminatedOn) {
    // The object deletes itself after Execute, so the test keeps no pointer to it and only watches
    // the freed flag.
    FreeOnTerminate = true;
    // Records which thread ran OnTerminate.
    OnTerminate = [this](TObject *) { terminatedOn_ = GetCurrentThreadId(); };
  }
  ~SelfFreeing() override { freed_ = true; }

protected:
  void Execute() override { ReturnValue = 1; }

private:
  std::atomic<bool> &freed_;
  std::atomic<DWORD> &terminatedOn_;
};

TEST(Thread, FreeOnTerminateFreesItselfAfterOnTerminateOnTheWindowThread) {
  std::atomic<bool> freed{false};
  std::atomic<DWORD> terminatedOn{0};
  (new SelfFreeing(freed, terminatedOn))->Start();
  ASSERT_TRUE(PumpUntil([&] { return freed.load(); }));
  // OnTerminate ran on the window thread, which is the test's own thread.
  EXPECT_EQ(terminatedOn.load(), GetCurrentThreadId());
}

class Ending : public TThread {
public:
  Ending() : TThread(true) {}
  ~Ending() override { TerminateAndWait(); }
  std::vector<std::string> order;

protected:
  void Execute() override {
    order.push_back("Execute");
    // The exception ends Execute, and the test expects it to be captured rather than passed on.
    throw std::logic_error("ends badly");
  }
  void DoTerminate() override {
    order.push_back("DoTerminate");
    // Calling the base method keeps OnTerminate firing.
    TThread::DoTerminate();
  }
};

TEST(Thread, DoTerminateFollowsExecuteAndTheExceptionIsKept) {
  Ending thread;
  bool notified = false;
  thread.OnTerminate = [&](TObject *sender) { notified = sender == &thread; };
  thread.Start();
  thread.WaitFor();
  EXPECT_EQ(thread.order, (std::vector<std::string>{"Execute", "DoTerminate"}));
  EXPECT_TRUE(notified);
  // FatalException holds what Execute threw, and rethrowing it gives the same type.
  ASSERT_TRUE(thread.FatalException());
  EXPECT_THROW(std::rethrow_exception(thread.FatalException()), std::logic_error);
}

TEST(Thread, PriorityBelowNormalLowersTheRunningThread) {
  std::atomic<bool> release{false};
  Worker worker([&](Worker &) {
    while (!release)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  // A priority set before Start must be applied once the thread exists.
  worker.SetPriority(tpLowest);
  worker.Start();
  // Waits for the thread id so that getpriority has a thread to query.
  while (worker.ThreadID() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // errno is reset because getpriority can return -1 as a real value.
  errno = 0;
  // tpLowest maps to nice value 10 on the running thread, and tpIdle below maps to 19.
  EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(worker.ThreadID())), 10);
  worker.SetPriority(tpIdle);
  EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(worker.ThreadID())), 19);
  EXPECT_EQ(worker.Priority(), tpIdle);
  release = true;
  worker.WaitFor();
}

TEST(ThreadWindow, LastThreadObjectEndsTheWindow) {
  {
    Worker a([](Worker &) {});
    HWND window = ql::FindThreadWindow();
    ASSERT_NE(window, nullptr);
    Worker b([](Worker &) {});
    EXPECT_EQ(ql::FindThreadWindow(), window); // one window for all
  }
  // Once both workers are destroyed, the window is gone.
  EXPECT_EQ(ql::FindThreadWindow(), nullptr);
  // Without a window a method cannot reach the main thread from elsewhere.
  std::atomic<bool> refused{false};
  std::thread other([&] {
    try {
      // Without a window, Synchronize from another thread raises EThread rather than waiting.
      TThread::Synchronize(nullptr, [] {});
    } catch (const EThread &) {
      refused = true;
    }
  });
  other.join();
  EXPECT_TRUE(refused);
}

} // namespace
