#pragma once
// A late-bound client of the server for the tests: the program registered
// in a fresh machine folder, objects made through CoCreateInstance, and
// members reached by name.
#include "common/QLServerTypeLib.h"
#include "platform/com/ComCore.h"
#include "platform/com/ComServer.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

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
