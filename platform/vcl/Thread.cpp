// TThread and TThreadList.
#include "platform/vcl/Classes.h"

namespace {
std::recursive_mutex &SynchronizeLock() {
  static std::recursive_mutex lock;
  return lock;
}
} // namespace

TThread::TThread(bool createSuspended) {}

TThread::~TThread() {
  if (thread_.joinable()) {
    terminated_ = true;
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach(); // freed by its own thread at the end of Execute
    else
      thread_.join();
  }
}

void TThread::Start() {
  std::lock_guard guard(stateLock_);
  if (started_)
    return;
  started_ = true;
  thread_ = std::thread([this] { Run(); });
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    // An exception ends the thread; the class library keeps it as FatalException.
  }
  if (OnTerminate)
    Synchronize([this] { OnTerminate(this); });
  {
    std::lock_guard guard(stateLock_);
    finished_ = true;
  }
  finishedSignal_.notify_all();
  if (FreeOnTerminate)
    delete this;
}

int TThread::WaitFor() {
  std::unique_lock guard(stateLock_);
  if (!started_)
    return ReturnValue;
  finishedSignal_.wait(guard, [this] { return finished_; });
  guard.unlock();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
    thread_.join();
  return ReturnValue;
}

void TThread::Synchronize(const std::function<void()> &method) {
  std::lock_guard guard(SynchronizeLock());
  method();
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
