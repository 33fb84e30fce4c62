// The client side of activation: the class registration in
// HKEY_CLASSES_ROOT, the connection to a running server, and starting the
// registered server when none runs.
#include "platform/base/FileLock.h"
#include "platform/base/WinNls.h"
#include "platform/com/ComServer.h"
#include "platform/com/Connection.h"
#include "platform/com/Endpoint.h"
#include "platform/com/Guid.h"
#include "platform/com/OleErrors.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace ql {

// Opens HKEY_CLASSES_ROOT\subKey and reads its unnamed value; an empty string means a missing key,
// a failed query or a type other than REG_SZ or REG_EXPAND_SZ, and callers treat empty as not
// registered.
std::string ClassesRootValue(const std::string &subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  char data[1024] = {0};
  // One byte less than the buffer is offered, so the zero-filled last byte stays a terminator even
  // when the value fills the rest.
  DWORD size = sizeof data - 1, type = 0;
  LONG rc = RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<BYTE *>(data), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
    return {};
  // strnlen cuts at the first zero among the returned bytes, so a stored terminator is not part of
  // the result.
  return std::string(data, strnlen(data, size));
}

} // namespace ql

namespace {

using ql::ClassesRootValue;

// The program of a LocalServer32 command line: quoted, or the whole text.
std::string ServerProgram(const std::string &command) {
  // A quoted command yields the text between the quotes, e.g. "\"C:\\a b\\s.exe\" -x" gives C:\a
  // b\s.exe; with no closing quote the rest after the opening quote; unquoted, the whole text
  // including any arguments.
  if (!command.empty() && command[0] == '"') {
    size_t end = command.find('"', 1);
    return command.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  return command;
}

// Holds the class's launch lock, so one client starts the server and the
// others wait for it.
class TLaunchLock : public ql::FileLock {
public:
  // The lock file is the endpoint path plus ".lock", passed to FileLock with LOCK_EX and mode
  // 0600.
  explicit TLaunchLock(const std::string &path) : FileLock(path + ".lock", LOCK_EX, 0600) {}
};

// Records the description and hands hr back unchanged, so failures read as return Fail(...).
HRESULT Fail(HRESULT hr, const std::string &description) {
  SetErrorDescription(description);
  return hr;
}

// Starts the registered server and waits until it takes connections.
HRESULT Launch(REFCLSID clsid, const std::string &endpoint, int &fd) {
  const std::string command =
      ClassesRootValue("CLSID\\" + ql::GuidToString(clsid) + "\\LocalServer32");
  if (command.empty())
    return Fail(REGDB_E_CLASSNOTREG,
                "The class " + ql::GuidToString(clsid) + " has no local server.");
  const std::string windowsPath = ServerProgram(command);
  const std::string program = ql::ToHostPath(windowsPath);
  // Checked before spawning so a missing or non-executable program gets its own description
  // instead of a spawn error.
  if (program.empty() || access(program.c_str(), X_OK) != 0)
    return Fail(CO_E_SERVER_EXEC_FAILURE, windowsPath + ": the server program cannot be run.");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input and output go to /dev/null while standard error is inherited;
  // POSIX_SPAWN_SETSID puts the server in a session of its own, apart from the client's.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  char embedding[] = "-Embedding";
  std::string name = program;
  // argv needs non-const char pointers, hence the copies; the server sees its host path and
  // "-Embedding".
  char *argv[] = {name.data(), embedding, nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0)
    return Fail(CO_E_SERVER_EXEC_FAILURE, program + ": " + strerror(rc));

  // Polls the endpoint about every millisecond until it connects, the child ends, or
  // ServerStartTimeout passes; an ended child reports its exit code, or 128 plus the signal, e.g.
  // 137 for signal 9.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(ql::ServerStartTimeout);
  for (;;) {
    fd = ql::ConnectEndpoint(endpoint);
    if (fd >= 0)
      break;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return Fail(
          CO_E_SERVER_EXEC_FAILURE,
          program + ": the server ended (status " +
              std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
              ") before it took calls.");
    if (std::chrono::steady_clock::now() > deadline) {
      // The child is left running; the detached thread reaps it when it ends, so it does not
      // linger as a zombie.
      std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
      return Fail(CO_E_SERVER_EXEC_FAILURE, program + ": the server did not take calls within " +
                                                std::to_string(ql::ServerStartTimeout / 1000) +
                                                " seconds.");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The server outlives the call; its exit status is collected when it ends.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return S_OK;
}

// The calling thread's connection to the class's server, started when none
// runs.
HRESULT ConnectionTo(REFCLSID clsid, std::shared_ptr<ql::TComConnection> &connection) {
  // One cache per thread, keyed by endpoint; weak pointers keep no connection alive, and an
  // expired or closed entry leads to a fresh connection.
  thread_local std::map<std::string, std::weak_ptr<ql::TComConnection>> connections;
  const std::string endpoint = ql::EndpointFor(clsid, true);
  if (endpoint.empty())
    return Fail(E_ACCESSDENIED, "The folder of the server sockets is not the user's own.");
  connection = connections[endpoint].lock();
  if (connection && !connection->Closed())
    return S_OK;
  // A first try without the lock; after taking it, a second try catches a server another client
  // started meanwhile, and only then Launch runs. The lock is held until the end of this block,
  // through the launch wait.
  int fd = ql::ConnectEndpoint(endpoint);
  if (fd < 0) {
    TLaunchLock lock(endpoint);
    fd = ql::ConnectEndpoint(endpoint);
    if (fd < 0) {
      HRESULT hr = Launch(clsid, endpoint, fd);
      if (FAILED(hr))
        return hr;
    }
  }
  connection = ql::TComConnection::Open(fd);
  connection->SetCloseWhenIdle(true);
  connections[endpoint] = connection;
  return S_OK;
}

} // namespace

// Nothing to set up: connections are made per thread on demand by ConnectionTo.
HRESULT CoInitializeEx(void *, DWORD) {
  return S_OK;
}

void CoUninitialize() {}

// The class identifier is the unnamed value of HKEY_CLASSES_ROOT\<progId>\CLSID; *clsid is
// GUID_NULL when the call fails after the argument checks, and CO_E_CLASSSTRING is returned when
// GuidFromString yields nothing.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID *clsid) {
  if (!progId || !clsid)
    return E_INVALIDARG;
  *clsid = GUID_NULL;
  const std::string text = ClassesRootValue(ql::WideToAnsi(progId) + "\\CLSID");
  auto guid = ql::GuidFromString(text);
  if (!guid)
    return CO_E_CLASSSTRING;
  *clsid = *guid;
  return S_OK;
}

// Only CLSCTX_LOCAL_SERVER is served. Each attempt sends a CreateInstance message with the class
// in Iid2 and the requested interface in Iid, then imports the returned reference as *object. Only
// CO_E_SERVER_STOPPING and RPC_E_DISCONNECTED lead to another attempt, at most three in all.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid,
                         void **object) {
  if (!object)
    return E_POINTER;
  *object = nullptr;
  if (outer)
    return CLASS_E_NOAGGREGATION;
  if (!(context & CLSCTX_LOCAL_SERVER))
    return REGDB_E_CLASSNOTREG;
  HRESULT hr = E_FAIL;
  // A server that is just ending refuses; the next attempt starts a new one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::shared_ptr<ql::TComConnection> connection;
    hr = ConnectionTo(clsid, connection);
    if (FAILED(hr))
      return hr;
    ql::wire::TMessage call, reply;
    call.Op = ql::wire::TOp::CreateInstance;
    call.Iid2 = clsid;
    call.Iid = iid;
    hr = connection->Call(call, reply, ql::ServerAnswerTimeout);
    if (SUCCEEDED(hr))
      hr = connection->Import(reply.Ref, iid, object);
    connection->CloseIfIdle();
    if (hr != CO_E_SERVER_STOPPING && hr != RPC_E_DISCONNECTED)
      return hr;
    // Closed, so the next ConnectionTo sees Closed() and connects anew, launching a server when
    // none answers.
    connection->Close();
  }
  if (hr == RPC_E_DISCONNECTED)
    SetErrorDescription("The server of the class " + ql::GuidToString(clsid) +
                        " closed the connection before it made the object (it may be out of "
                        "file descriptors).");
  return hr;
}
