// TThread, its thread window and TThreadList.
#include "platform/vcl/Classes.h"

#include "platform/base/WinSync.h"
#include "platform/shell/WinMessages.h"

#include <chrono>
#include <sys/resource.h>

DWORD MainThreadID = GetCurrentThreadId();

namespace {

// The thread window and the number of thread objects that keep it.
struct ThreadWindowState {
  std::mutex lock;
  HWND window = nullptr;
  DWORD owner = 0;
  int threadCount = 0;
};

// Never destroyed: thread objects may still go while the program ends.
ThreadWindowState &State() {
  static ThreadWindowState *state = new ThreadWindowState;
  return *state;
}

// One method handed to the thread window's thread; lives on the stack of
// the waiting caller.
struct SyncRequest {
  const std::function<void()> *method = nullptr;
  std::exception_ptr error;
  std::mutex lock;
  std::condition_variable doneSignal;
  bool done = false;

  void Run() {
    try {
      (*method)();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard guard(lock);
    done = true;
    doneSignal.notify_all();
  }
  void Wait() {
    std::unique_lock guard(lock);
    doneSignal.wait(guard, [this] { return done; });
  }
};

LRESULT ThreadWindowProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
  if (message == CM_EXECPROC) {
    reinterpret_cast<SyncRequest *>(lParam)->Run();
    return 0;
  }
  if (message == CM_DESTROYWINDOW) {
    auto &state = State();
    std::lock_guard guard(state.lock);
    // A thread object made since the message was posted keeps the window.
    if (state.threadCount == 0 && state.window == window) {
      ql::DestroyMessageWindow(window);
      state.window = nullptr;
      state.owner = 0;
    }
  }
  return 0;
}

void AddThread() {
  auto &state = State();
  std::lock_guard guard(state.lock);
  if (state.threadCount++ == 0 && !state.window) {
    state.window = ql::CreateMessageWindow(ThreadWindowProc);
    state.owner = GetCurrentThreadId();
  }
}

// The last thread object ends the window: at once on its own thread, else
// through a message to it, since a window belongs to the thread that made it.
void RemoveThread() {
  auto &state = State();
  std::lock_guard guard(state.lock);
  if (--state.threadCount > 0 || !state.window)
    return;
  if (GetCurrentThreadId() == state.owner) {
    ql::DestroyMessageWindow(state.window);
    state.window = nullptr;
    state.owner = 0;
    return;
  }
  PostMessageA(state.window, CM_DESTROYWINDOW, 0, 0);
}

DWORD WindowOwner() {
  auto &state = State();
  std::lock_guard guard(state.lock);
  return state.window ? state.owner : 0;
}

// Nice values for the priorities: below normal lowers the thread, above
// normal raises it where the system allows.
int NiceOf(TThreadPriority priority) {
  static const int nice[] = {19, 10, 5, 0, -5, -10, -20};
  return nice[int(priority)];
}

} // namespace

namespace ql {

HWND FindThreadWindow() {
  auto &state = State();
  std::lock_guard guard(state.lock);
  return state.window;
}

bool HandleThreadWindowMessages(bool *quitSeen) {
  HWND window = FindThreadWindow();
  if (!window)
    return false;
  bool ran = false;
  MSG msg{};
  while (PeekMessageA(&msg, window, CM_DESTROYWINDOW, CM_EXECPROC, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Left for the loop that ends the program.
      PostQuitMessage(int(msg.wParam));
      if (quitSeen)
        *quitSeen = true;
      break;
    }
    DispatchMessageA(&msg);
    ran = true;
  }
  return ran;
}

} // namespace ql

TThread::TThread(bool createSuspended) {
  AddThread();
}

TThread::~TThread() {
  const bool self = thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
  if (started_ && !finished_) {
    terminated_ = true;
    if (!self)
      WaitFor();
  }
  if (thread_.joinable()) {
    if (self)
      thread_.detach(); // freed by its own thread at the end of Execute
    else
      thread_.join();
  }
  RemoveThread();
}

void TThread::Start() {
  std::lock_guard guard(stateLock_);
  if (started_)
    return;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error &e) {
    throw EThread(std::string("Thread creation error: ") + e.what());
  }
  started_ = true;
}

void TThread::Run() {
  {
    // The id is known only with the priority in force.
    std::lock_guard guard(stateLock_);
    ApplyPriority(GetCurrentThreadId());
    threadId_ = GetCurrentThreadId();
  }
  try {
    Execute();
  } catch (...) {
    fatalException_ = std::current_exception();
  }
  // Read before the end is signalled: a waiter may free the object then.
  const bool freeThread = FreeOnTerminate;
  try {
    DoTerminate();
  } catch (...) {
    // the thread ends in any case
  }
  {
    std::lock_guard guard(stateLock_);
    finished_ = true;
    finishedSignal_.notify_all();
  }
  if (freeThread)
    delete this;
}

void TThread::DoTerminate() {
  if (OnTerminate)
    Synchronize([this] { OnTerminate(this); });
}

void TThread::SetPriority(TThreadPriority value) {
  std::lock_guard guard(stateLock_);
  priority_ = value;
  if (threadId_ != 0 && !finished_)
    ApplyPriority(threadId_);
}

void TThread::ApplyPriority(DWORD threadId) {
  const id_t id = id_t(threadId);
  if (setpriority(PRIO_PROCESS, id, NiceOf(priority_)) != 0 && priority_ > tpNormal)
    setpriority(PRIO_PROCESS, id, 0);
}

int TThread::WaitFor() {
  if (!started_)
    return ReturnValue;
  if (thread_.get_id() == std::this_thread::get_id())
    throw EThread("A thread cannot wait for itself");
  // The thread may be inside Synchronize, waiting for this very thread.
  const bool handleMessages = GetCurrentThreadId() == WindowOwner();
  std::unique_lock guard(stateLock_);
  while (!finished_) {
    if (!handleMessages) {
      finishedSignal_.wait(guard, [this] { return finished_.load(); });
      break;
    }
    if (finishedSignal_.wait_for(guard, std::chrono::milliseconds(1),
                                 [this] { return finished_.load(); }))
      break;
    guard.unlock();
    ql::HandleThreadWindowMessages();
    guard.lock();
  }
  return ReturnValue;
}

void TThread::TerminateAndWait() {
  Terminate();
  if (started_ && !(thread_.joinable() && thread_.get_id() == std::this_thread::get_id()))
    WaitFor();
}

void TThread::Synchronize(TThread *, const std::function<void()> &method) {
  auto &state = State();
  HWND window = nullptr;
  DWORD owner = 0;
  {
    std::lock_guard guard(state.lock);
    window = state.window;
    owner = state.owner;
  }
  const DWORD current = GetCurrentThreadId();
  if (window ? current == owner : current == MainThreadID) {
    method();
    return;
  }
  if (!window)
    throw EThread("There is no thread window to synchronize with");
  SyncRequest request;
  request.method = &method;
  if (!PostMessageA(window, CM_EXECPROC, 0, reinterpret_cast<LPARAM>(&request)))
    throw EThread("There is no thread window to synchronize with");
  request.Wait();
  if (request.error)
    std::rethrow_exception(request.error);
}

TList *TThreadList::LockList() {
  lock_.lock();
  return &list_;
}

void TThreadList::UnlockList() {
  lock_.unlock();
}

void TThreadList::Add(void *item) {
  std::lock_guard guard(lock_);
  if (Duplicates == dupAccept || list_.IndexOf(item) < 0) {
    list_.Add(item);
    return;
  }
  if (Duplicates == dupError)
    throw EListError("List does not allow duplicates");
}

void TThreadList::Remove(void *item) {
  std::lock_guard guard(lock_);
  list_.Remove(item);
}

void TThreadList::Clear() {
  std::lock_guard guard(lock_);
  list_.Clear();
}
