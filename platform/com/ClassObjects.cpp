// The server side: class objects offered through sockets, and the process's
// count of objects and locks.
#include "platform/com/ComServer.h"
#include "platform/com/Connection.h"
#include "platform/com/Endpoint.h"
#include "platform/com/Guid.h"
#include "platform/com/OleErrors.h"
#include "platform/shell/WinMessages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct TClassEntry {
  CLSID clsid;
  ql::ComPtr<IClassFactory> factory;
  int listener = -1;
  // Held back for the moment the process has no descriptor left, so that a
  // waiting peer can still be taken and turned away.
  int spare = -1;
  std::string path;
  DWORD cookie = 0;
};

struct TClassTable {
  std::vector<TClassEntry> entries;
  DWORD nextCookie = 1;
  ULONG serverRefs = 0;
  bool suspended = false;
};

// The server's one thread registers and serves its classes.
TClassTable &Table() {
  static TClassTable table;
  return table;
}

int OpenSpare() {
  return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void StopListening(TClassEntry &entry) {
  if (entry.spare >= 0)
    close(entry.spare);
  entry.spare = -1;
  if (entry.listener < 0)
    return;
  ql::RemoveMessageSource(entry.listener);
  close(entry.listener);
  unlink(entry.path.c_str());
  entry.listener = -1;
}

HRESULT CreateFor(REFCLSID clsid, REFIID iid, IUnknown **object) {
  *object = nullptr;
  TClassTable &table = Table();
  if (table.suspended)
    return CO_E_SERVER_STOPPING;
  for (TClassEntry &entry : table.entries)
    if (entry.clsid == clsid) {
      ql::ComPtr<IClassFactory> factory = entry.factory;
      return factory->CreateInstance(nullptr, iid, reinterpret_cast<void **>(object));
    }
  return CLASS_E_CLASSNOTAVAILABLE;
}

TClassEntry *EntryOf(int listener) {
  for (TClassEntry &entry : Table().entries)
    if (entry.listener == listener)
      return &entry;
  return nullptr;
}

// Out of descriptors, the waiting peer is taken with the spare one and
// closed at once: its client sees the connection end instead of waiting,
// and the listener stops being ready. False when there is no spare.
bool TurnAwayOne(int listener) {
  TClassEntry *entry = EntryOf(listener);
  if (!entry || entry->spare < 0)
    return false;
  close(entry->spare);
  int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0)
    close(fd);
  entry->spare = OpenSpare();
  return fd >= 0;
}

void Accept(int listener) {
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      if ((errno == EMFILE || errno == ENFILE) && TurnAwayOne(listener))
        continue;
      return; // EAGAIN: every waiting peer taken
    }
    if (!ql::PeerIsSameUser(fd)) {
      close(fd); // another user's process
      continue;
    }
    ql::TComConnection::Open(fd, &CreateFor);
  }
}

} // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown *factory, DWORD context, DWORD,
                              DWORD *cookie) {
  if (!factory || !cookie)
    return E_INVALIDARG;
  *cookie = 0;
  if (!(context & CLSCTX_LOCAL_SERVER))
    return E_INVALIDARG;
  TClassEntry entry;
  entry.clsid = clsid;
  if (FAILED(factory->QueryInterface(IID_IClassFactory, entry.factory.outVoid())))
    return E_NOINTERFACE;
  entry.path = ql::EndpointFor(clsid, true);
  if (entry.path.empty()) {
    SetErrorDescription("The folder of the server sockets is not the user's own.");
    return E_ACCESSDENIED;
  }
  entry.listener = ql::ListenEndpoint(entry.path);
  if (entry.listener < 0) {
    int err = errno;
    SetErrorDescription(entry.path + ": " +
                        (err == EADDRINUSE ? "another server of the class is running"
                                           : std::string(strerror(err))));
    return err == EADDRINUSE ? HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) : E_FAIL;
  }
  TClassTable &table = Table();
  entry.spare = OpenSpare();
  entry.cookie = table.nextCookie++;
  const int listener = entry.listener;
  ql::AddMessageSource(listener, [listener] { Accept(listener); });
  *cookie = entry.cookie;
  table.entries.push_back(std::move(entry));
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  auto &entries = Table().entries;
  for (auto it = entries.begin(); it != entries.end(); ++it)
    if (it->cookie == cookie) {
      StopListening(*it);
      entries.erase(it);
      return S_OK;
    }
  return E_INVALIDARG;
}

ULONG CoAddRefServerProcess() {
  return ++Table().serverRefs;
}

ULONG CoReleaseServerProcess() {
  TClassTable &table = Table();
  if (table.serverRefs == 0)
    return 0;
  if (--table.serverRefs == 0) {
    table.suspended = true;
    for (TClassEntry &entry : table.entries)
      StopListening(entry);
  }
  return table.serverRefs;
}
