#pragma once
// The class library's streams and lists: TStream with its file, memory and
// string streams, TStringList and TList, and threads.
#include "platform/vcl/SysUtils.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An object that can copy itself from another: Assign asks the source to
// AssignTo this object; where neither knows the other, EConvertError.
class TPersistent : public TObject {
public:
  virtual void Assign(TPersistent *source);
  virtual std::string ClassName() const { return "TPersistent"; }

protected:
  virtual void AssignTo(TPersistent *dest);
  [[noreturn]] void AssignError(TPersistent *source);
};

// Seek origins.
#define soFromBeginning 0
#define soFromCurrent 1
#define soFromEnd 2
enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
public:
  // Bytes moved; fewer at the end of the stream, 0 on failure.
  virtual int Read(void *buffer, int count) = 0;
  virtual int Write(const void *buffer, int count) = 0;
  // The new position.
  virtual long long Seek(long long offset, int origin) = 0;
  long long Position() { return Seek(0, soFromCurrent); }
  void SetPosition(long long position) { Seek(position, soFromBeginning); }
  virtual long long Size();
  virtual void SetSize(long long newSize);
  // Exactly count bytes, else EReadError / EWriteError.
  void ReadBuffer(void *buffer, int count);
  void WriteBuffer(const void *buffer, int count);
  // Copies count bytes from source's position (the whole source from its
  // start when count is 0); returns the number copied.
  long long CopyFrom(TStream &source, long long count);

protected:
  // The text of the EWriteError that WriteBuffer raises after a short write.
  virtual std::string WriteErrorText() const { return "Stream write error"; }
};

class THandleStream : public TStream {
public:
  explicit THandleStream(HANDLE handle) : handle_(handle) {}
  HANDLE Handle() const { return handle_; }
  int Read(void *buffer, int count) override;
  int Write(const void *buffer, int count) override;
  long long Seek(long long offset, int origin) override;
  void SetSize(long long newSize) override;

protected:
  HANDLE handle_;
};

// A file opened with one of the fm* modes; fmCreate makes it anew (read and
// write). Share modes hold against every other handle on the file.
// Raises EFCreateError / EFOpenError when the file cannot be had.
class TFileStream : public THandleStream {
public:
  TFileStream(const std::string &fileName, unsigned mode);
  ~TFileStream() override;
  TFileStream(const TFileStream &) = delete;
  TFileStream &operator=(const TFileStream &) = delete;
  const std::string &FileName() const { return fileName_; }

protected:
  // Names the file and the system's reason.
  std::string WriteErrorText() const override;

private:
  std::string fileName_;
};

class TCustomMemoryStream : public TStream {
public:
  void *Memory() { return data_.data(); }
  const void *Memory() const { return data_.data(); }
  int Read(void *buffer, int count) override;
  long long Seek(long long offset, int origin) override;
  long long Size() override { return (long long)data_.size(); }
  void SaveToStream(TStream &stream);
  void SaveToFile(const std::string &fileName);

protected:
  std::vector<std::uint8_t> data_;
  long long position_ = 0;
};

class TMemoryStream : public TCustomMemoryStream {
public:
  void Clear();
  void LoadFromStream(TStream &stream);
  void LoadFromFile(const std::string &fileName);
  void SetSize(long long newSize) override;
  int Write(const void *buffer, int count) override;
};

class TStringStream : public TStream {
public:
  explicit TStringStream(std::string data = {}) : data_(std::move(data)) {}
  int Read(void *buffer, int count) override;
  int Write(const void *buffer, int count) override;
  long long Seek(long long offset, int origin) override;
  long long Size() override { return (long long)data_.size(); }
  void SetSize(long long newSize) override;
  std::string ReadString(int count);
  void WriteString(const std::string &text);

private:
  std::string data_;
  long long position_ = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// Lines of text with an object each. IndexOf, Find and sorting compare
// without regard to case, as the class library does.
class TStringList : public TObject {
public:
  int Count() const { return int(items_.size()); }
  const std::string &Strings(int index) const;
  const std::string &operator[](int index) const { return Strings(index); }
  void Put(int index, const std::string &text);
  TObject *Objects(int index) const;
  int Add(const std::string &text);
  int AddObject(const std::string &text, TObject *object);
  void AddStrings(const TStringList &other);
  void Assign(const TStringList &other);
  void Insert(int index, const std::string &text);
  void InsertObject(int index, const std::string &text, TObject *object);
  void Delete(int index);
  void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  void Clear();
  int IndexOf(const std::string &text) const;
  int IndexOfObject(const TObject *object) const;
  // Sorted lists: binary search; true when found, index where it is or
  // would go.
  bool Find(const std::string &text, int &index) const;
  void Sort();
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
  // Every line followed by CR LF; setting splits at CR, LF or CR LF.
  std::string Text() const;
  void SetText(const std::string &text);
  std::string CommaText() const;
  void SetCommaText(const std::string &text);
  // "name=value" lines.
  std::string Names(int index) const;
  std::string Values(const std::string &name) const;
  void SetValue(const std::string &name, const std::string &value);
  int IndexOfName(const std::string &name) const;
  void LoadFromStream(TStream &stream);
  void SaveToStream(TStream &stream) const;
  void LoadFromFile(const std::string &fileName);
  void SaveToFile(const std::string &fileName) const;

private:
  struct Item {
    std::string text;
    TObject *object = nullptr;
  };
  void CheckIndex(int index) const;
  void InsertItem(int index, const std::string &text, TObject *object);
  std::vector<Item> items_;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
};
using TStrings = TStringList;

// A list of untyped pointers.
class TList : public TObject {
public:
  int Count() const { return int(items_.size()); }
  void *Items(int index) const;
  void *operator[](int index) const { return Items(index); }
  void Put(int index, void *item);
  int Add(void *item);
  void Insert(int index, void *item);
  void Delete(int index);
  int Remove(void *item);
  int IndexOf(const void *item) const;
  void Exchange(int index1, int index2);
  void *First() const { return Items(0); }
  void Clear() { items_.clear(); }

private:
  void CheckIndex(int index) const;
  std::vector<void *> items_;
};

// A TList guarded by a lock; Add ignores an item already listed.
class TThreadList : public TObject {
public:
  TList *LockList();
  void UnlockList();
  void Add(void *item);
  void Remove(void *item);
  void Clear();
  TDuplicates Duplicates = dupIgnore;

private:
  std::recursive_mutex lock_;
  TList list_;
};

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class EThread : public Exception {
public:
  using Exception::Exception;
};

// Messages of the class library's thread window (window class
// "TThreadWindow"): a synchronised method to run, and the window's end.
#define CM_DESTROYWINDOW 0x8FFEu
#define CM_EXECPROC 0x8FFFu

// The thread that started the program; Synchronize hands methods to the
// thread that owns the thread window, which is this one unless the first
// thread object was made elsewhere.
extern DWORD MainThreadID;

namespace ql {
// The thread window, made with the first thread object by the thread that
// makes it and kept while thread objects exist; 0 when there is none.
HWND FindThreadWindow();
// Handles the thread window's messages waiting in the calling thread's
// queue; true when one ran. A quit message met is posted again and stops
// the handling (quitSeen set when given).
bool HandleThreadWindowMessages(bool *quitSeen = nullptr);
} // namespace ql

// A thread running Execute. A thread made suspended runs at Resume/Start;
// one made running starts at Start as well, since the thread may only run
// once the derived object is complete (call Start at the end of the
// derived constructor). The destructor asks the thread to end and waits;
// a derived class whose Execute uses its own members must do the same in
// its destructor (TerminateAndWait).
class TThread : public TObject {
public:
  explicit TThread(bool createSuspended);
  ~TThread() override;
  TThread(const TThread &) = delete;
  TThread &operator=(const TThread &) = delete;
  void Start();
  void Terminate() { terminated_ = true; }
  // Waits for Execute to end and gives ReturnValue. On the thread window's
  // thread the window's messages are handled meanwhile, so that the thread
  // can finish a Synchronize call.
  int WaitFor();
  bool Terminated() const { return terminated_; }
  bool Suspended() const { return !started_; }
  bool Finished() const { return finished_; }
  // The kernel id of the running thread; 0 before it runs.
  DWORD ThreadID() const { return threadId_; }
  TThreadPriority Priority() const { return priority_; }
  // Takes effect at once on a running thread, else when it starts. A rise
  // above normal that the system refuses to an unprivileged process keeps
  // the thread at normal priority.
  void SetPriority(TThreadPriority value);
  // The exception that ended Execute, if one did.
  std::exception_ptr FatalException() const { return fatalException_; }
  bool FreeOnTerminate = false;
  int ReturnValue = 0;
  TNotifyEvent OnTerminate;

  // Runs method on the thread window's thread and waits for it to end;
  // the method's exception is raised again here. On that thread itself the
  // method runs at once.
  static void Synchronize(TThread *thread, const std::function<void()> &method);

protected:
  virtual void Execute() = 0;
  // Runs OnTerminate through Synchronize once Execute has ended.
  virtual void DoTerminate();
  void Synchronize(const std::function<void()> &method) { Synchronize(this, method); }
  // Terminate, then WaitFor unless called on the thread itself.
  void TerminateAndWait();

private:
  void Run();
  void ApplyPriority(DWORD threadId);
  std::thread thread_;
  std::mutex stateLock_;
  std::condition_variable finishedSignal_;
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<DWORD> threadId_{0};
  TThreadPriority priority_ = tpNormal;
  std::exception_ptr fatalException_;
};
