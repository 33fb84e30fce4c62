#pragma once
// One socket between two processes, served on the thread that opened it.
// Each side keeps a table of the objects it handed out (exports, held with
// the count of references the other side holds) and of the proxies it made
// for the other side's objects (imports). Replies are matched to calls by
// call id; a closed connection releases every export and disconnects every
// proxy.
#include "platform/com/ComInterfaces.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Wire.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace ql {

class TRemoteObject;

// Calls of one connection served at once, each nested in the one before: a
// call that arrives past them is refused with RPC_E_CALL_REJECTED, and so
// is one past MaxServedCalls of all the thread's connections together
// (what the thread's stack holds with room to spare).
inline constexpr int MaxNestedCalls = 64;
inline constexpr int MaxServedCalls = 4 * MaxNestedCalls;

class TComConnection : public std::enable_shared_from_this<TComConnection> {
public:
  // Answers a CreateInstance call for a class; E_INVALIDARG-style failures
  // are its own. The server side sets it; clients have none.
  using TCreator = std::function<HRESULT(REFCLSID clsid, REFIID iid, IUnknown **object)>;

  // Takes ownership of a connected socket and serves it from the calling
  // thread's message pump. Without a socket (fd -1) the connection only
  // takes what Receive is given; its outgoing calls fail at once.
  static std::shared_ptr<TComConnection> Open(int fd, TCreator creator = {});
  ~TComConnection();
  TComConnection(const TComConnection &) = delete;
  TComConnection &operator=(const TComConnection &) = delete;

  bool Closed() const { return closed_; }
  void Close();
  // Close the client side once nothing refers to the other side's objects
  // and the other side holds none of ours.
  void SetCloseWhenIdle(bool on) { closeWhenIdle_ = on; }
  void CloseIfIdle();

  // Sends a call and waits for its reply, serving incoming calls and
  // window messages meanwhile. The reply's Result, or RPC_E_DISCONNECTED;
  // RPC_E_WRONG_THREAD at once on a thread other than the one that opened
  // the connection. With a time-out (milliseconds, -1 for none) a call not
  // answered by then gives RPC_E_TIMEOUT and closes the connection.
  HRESULT Call(wire::TMessage &call, wire::TMessage &reply, int timeoutMs = -1);

  // Marshaling of interface references and values.
  wire::TRef Export(IUnknown *object, REFIID iid);
  HRESULT Import(const wire::TRef &ref, REFIID iid, void **object);
  HRESULT ToWire(const VARIANT &v, wire::TValue &out);
  HRESULT FromWire(const wire::TValue &v, VARIANT &out);
  // Stores a value that came back for a by-reference argument in the
  // caller's variable, coerced to its type.
  void WriteBack(VARIANT &target, const wire::TValue &value);

  // A proxy's last reference went: give its references back.
  void ProxyGone(std::uint64_t id, std::uint32_t remoteRefs);

  // Bytes received, as the socket delivered them (for tests and fuzzing):
  // frames are cut out, and ServeQueuedFrames handles them as the socket's
  // reader does.
  void Receive(const char *data, std::size_t size);
  void ServeQueuedFrames() { ServeQueued(); }


private:
  explicit TComConnection(int fd, TCreator creator);
  struct TExport {
    ComPtr<IUnknown> object;
    std::uint32_t remoteRefs = 0;
  };
  void OnReady();
  bool ReadAvailable();
  void ServeQueued();
  void Handle(const std::string &frame);
  void Serve(const wire::TMessage &call, wire::TMessage &reply);
  void ServeInvoke(IUnknown *object, const wire::TMessage &call, wire::TMessage &reply);
  void Send(const wire::TMessage &message);
  void Flush();
  IUnknown *Exported(std::uint64_t id) const;

  int fd_;
  std::thread::id owner_ = std::this_thread::get_id();
  bool closed_ = false;
  // Bytes the peer has not taken yet, sent as it makes room.
  std::string outbox_;
  bool watchingWrites_ = false;
  TCreator creator_;
  bool closeWhenIdle_ = false;
  int served_ = 0; // calls of this connection being served
  std::string inbox_;
  std::deque<std::string> frames_;
  std::uint32_t nextCall_ = 1;
  std::map<std::uint32_t, std::optional<wire::TMessage>> pending_;
  std::uint64_t nextExport_ = 1;
  std::map<std::uint64_t, TExport> exports_;
  std::map<IUnknown *, std::uint64_t> exportIds_;
  std::map<std::uint64_t, TRemoteObject *> imports_;

  friend void ServeAllQueued();
};

// Serves frames that arrived on any connection of the calling thread and
// wait to be handled (a nested wait comes here before sleeping).
void ServeAllQueued();

} // namespace ql
