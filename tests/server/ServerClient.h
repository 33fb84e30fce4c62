#pragma once
// A late-bound client of the server for the tests: the program registered
// in a fresh machine folder, objects made through CoCreateInstance, and
// members reached by name.
#include "common/QLServerTypeLib.h"
#include "platform/com/ComCore.h"
#include "platform/com/ComServer.h"
#include "tests/support/TempMachine.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>
#include <vector>

// Starts a program with these parameters (and one more environment
// variable, "NAME=value") without waiting: its process id, or -1.
pid_t StartProgram(const std::string &program, const std::vector<std::string> &parameters,
                   const std::string &extraEnv = {});
// Waits for a started program to end: its exit code; -1 when a signal
// ended it, -2 when it still ran after that many seconds (it is then
// killed), so that a program that hangs fails the test instead of holding it.
int WaitProgram(pid_t pid, int seconds);
// Runs a program with these parameters and waits: its exit code.
int RunProgram(const std::string &program, const std::vector<std::string> &parameters);
// Runs the server program with these parameters and waits: its exit code.
int RunServerProgram(const std::vector<std::string> &parameters);
// Processes of the server program serving this machine folder.
std::vector<int> ServerProcesses(const std::string &machine);
// Waits up to five seconds for no server process to serve the machine.
bool ServerEnds(const std::string &machine);

// A server object reached through IDispatch.
class TRemoteServer {
public:
  TRemoteServer();
  explicit TRemoteServer(IDispatch *object) : object_(object) {}
  IDispatch *get() const { return object_.get(); }
  explicit operator bool() const { return bool(object_); }
  void reset() { object_.reset(); }
  HRESULT created() const { return created_; }

  DISPID Id(const std::string &name) const;
  HRESULT Invoke(const std::string &name, WORD flags, std::vector<VARIANT> args, VARIANT *result,
                 EXCEPINFO *excep = nullptr) const;
  LONG GetLong(const std::string &name) const;
  std::string GetText(const std::string &name) const;
  HRESULT Put(const std::string &name, LONG value) const;
  HRESULT Put(const std::string &name, const std::string &value) const;

private:
  ql::ComPtr<IDispatch> object_;
  HRESULT created_ = S_OK;
};

VARIANT LongArg(LONG v);
VARIANT TextArg(const std::string &v);

// A fresh machine with the server registered in it.
struct ServerFixture : ::testing::Test {
  void SetUp() override;
  void TearDown() override;
  TempMachine machine;
};

// An event sink whose events go to a handler; it answers for the events
// interface. Made with new and held by counted references, as the server
// may hold it after the test's own reference is gone.
class TEventSink final : public IDispatch {
public:
  using THandler = std::function<HRESULT(DISPID id, DISPPARAMS *args)>;
  explicit TEventSink(THandler handler) : handler_(std::move(handler)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0)
      delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *dp, VARIANT *,
                                   EXCEPINFO *, UINT *) override {
    return handler_(id, dp);
  }

private:
  ~TEventSink() = default;
  THandler handler_;
  ULONG refs_ = 1;
};

// Connects a new sink of the handler to the object's events.
void Advise(const TRemoteServer &server, TEventSink::THandler handler);

// The server registered in a machine with a product folder (spool folder,
// navigation pictures) and printed jobs of the sample document.
struct ConversionFixture : ServerFixture {
  void SetUp() override;
  // Prints the sample document once more: one more job.
  void PrintSample(int pages);
  // The program folder as installed, its programs in bin and not on PATH,
  // where the print verbs find them.
  void InstallPrograms() const;
  // A one-page metafile.
  static void Metafile(const std::string &host);
  std::string product;    // host path
  std::string output;     // host path of the output folder
  std::string outputText; // its Windows path, with the trailing backslash
};
