/*
 * Carries automation calls between two processes over one stream socket, cut into frames that each
 * hold a 4-byte length followed by an encoded message. Incoming calls run against objects this
 * side exported, and incoming replies fill the slots of this side's pending calls. An object
 * crossing the wire is exported with a count of references held for the peer, or imported as a
 * TRemoteObject proxy; Release messages and ProxyGone keep both sides' counts in step. An outgoing
 * Call pumps the thread until its reply, a close or its deadline arrives: on each turn it serves
 * the queued frames of every connection of the thread and dispatches window messages. Close drops
 * the socket, unserved frames and exports, and it is reached on peer end, a bad frame length, a
 * full outgoing queue, a send error or a timeout.
 */
#include "platform/com/Connection.h"

#include "platform/base/ByteView.h"
#include "platform/base/WinNls.h"
#include "platform/com/BStr.h"
#include "platform/com/ComServer.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Guid.h"
#include "platform/com/OleErrors.h"
#include "platform/com/RemoteObject.h"
#include "platform/com/Variant.h"
#include "platform/shell/WinMessages.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace ql {

namespace {

// What may wait for a peer that does not read: past it the peer is given
// up. The largest message always fits into an empty queue.
constexpr std::size_t MaxQueuedBytes = wire::MaxPayload;
// Bytes taken from one socket before the others get their turn.
constexpr int ReadsPerTurn = 16;

// Connections of the calling thread, for nested waits.
std::vector<std::weak_ptr<TComConnection>> &ThreadConnections() {
  // Weak pointers let a nested wait reach every connection opened on this thread without keeping
  // closed ones alive; Open prunes the expired entries.
  thread_local std::vector<std::weak_ptr<TComConnection>> list;
  return list;
}

// The calls of the thread: those waiting for their replies and those being
// served. A quit taken from the queue during a nested wait is posted again
// when the outermost call returns, so the thread's own loop still ends.
struct TThreadCalls {
  // Number of Call loops currently waiting on this thread; only the outermost one, leaving at 0,
  // re-posts a held quit.
  int waiting = 0;
  // Calls being served on this thread across all its connections, checked against MaxServedCalls.
  int served = 0;
  bool quitPending = false;
  int quitCode = 0;
};
TThreadCalls &ThreadCalls() {
  thread_local TThreadCalls calls;
  return calls;
}

// Counts a call as served, by its connection and its thread, while it lives.
class TServing {
public:
  // Both counts go back down in the destructor, so a return or an exception out of Serve still
  // undoes them.
  explicit TServing(int &connection) : connection_(connection) {
    ++connection_;
    ++ThreadCalls().served;
  }
  ~TServing() {
    --connection_;
    --ThreadCalls().served;
  }
  TServing(const TServing &) = delete;
  TServing &operator=(const TServing &) = delete;

private:
  int &connection_;
};

// One step of the modal loop of an outgoing call: the thread sleeps until a
// window message comes or a source was served, and dispatches a message.
// The caller looks for its reply after each step, so the step never sleeps
// after serving a source.
void ModalStep(int waitMs) {
  // With no handles this waits only for thread input; a negative waitMs becomes INFINITE.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, waitMs < 0 ? INFINITE : DWORD(waitMs), QS_ALLINPUT);
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    return;
  // A quit is held rather than dispatched, so the waiting call keeps pumping until its reply.
  if (msg.message == WM_QUIT) {
    ThreadCalls().quitPending = true;
    ThreadCalls().quitCode = int(msg.wParam);
  } else {
    DispatchMessageA(&msg);
  }
}

std::u16string Wide(BSTR s) {
  return WideFromBStr(s);
}

// The thread's error description, taken.
std::u16string TakeErrorDescription() {
  ComPtr<IErrorInfo> info;
  // GetErrorInfo takes the error object off the thread, and it gives S_FALSE when there is none,
  // hence the test against S_OK.
  if (GetErrorInfo(0, info.out()) != S_OK || !info)
    return {};
  BSTR d = nullptr;
  // d starts null, so a failed GetDescription leaves nothing to free.
  info->GetDescription(&d);
  std::u16string text = Wide(d);
  SysFreeString(d);
  return text;
}

} // namespace

// Stores a returned wire value through a by-reference argument, converted to the argument's base
// type. For example, with a target of VT_BYREF | VT_I4 and a wire value of VT_R8 2.6, the change
// to VT_I4 gives 3, which goes into *plVal.
void TComConnection::WriteBack(VARIANT &target, const wire::TValue &value) {
  TVariant v;
  if (FAILED(FromWire(value, v)))
    return;
  const VARTYPE type = VARTYPE(target.vt & ~VT_BYREF);
  // A VARIANT target takes the value as it came: the old content is cleared first, so what it held
  // is not leaked.
  if (type == VT_VARIANT) {
    if (!target.pvarVal)
      return;
    VariantClear(target.pvarVal);
    VariantCopy(target.pvarVal, &v);
    return;
  }
  TVariant typed;
  // A failed conversion or a null pointer leaves the target untouched.
  if (FAILED(VariantChangeType(&typed, &v, 0, type)) || !target.byref)
    return;
  switch (type) {
  case VT_I2:
    *target.piVal = typed.iVal;
    break;
  case VT_I4:
    *target.plVal = typed.lVal;
    break;
  case VT_BOOL:
    *target.pboolVal = typed.boolVal;
    break;
  case VT_R8:
    *target.pdblVal = typed.dblVal;
    break;
  case VT_ERROR:
    *target.pscode = typed.scode;
    break;
  case VT_BSTR:
    SysFreeString(*target.pbstrVal);
    *target.pbstrVal = typed.bstrVal;
    // With its tag set to VT_EMPTY, typed no longer refers to the string now held by the target.
    typed.vt = VT_EMPTY;
    break;
  case VT_DISPATCH:
  // Both types use the same pointer slot; the target's old interface is released before the new
  // reference replaces it.
  case VT_UNKNOWN:
    if (*target.ppunkVal)
      (*target.ppunkVal)->Release();
    *target.ppunkVal = typed.punkVal;
    typed.vt = VT_EMPTY;
    break;
  default:
    break;
  }
}

// A connection opened with a negative fd has no socket: Send drops its messages and Call returns
// RPC_E_DISCONNECTED.
std::shared_ptr<TComConnection> TComConnection::Open(int fd, TCreator creator) {
  std::shared_ptr<TComConnection> c(new TComConnection(fd, std::move(creator)));
  if (fd >= 0) {
    // The pump holds the connection while it is open.
    AddMessageSource(fd, [keep = c] { keep->OnReady(); });
  }
  auto &list = ThreadConnections();
  std::erase_if(list, [](const auto &w) { return w.expired(); });
  list.push_back(c);
  return c;
}

TComConnection::TComConnection(int fd, TCreator creator) : fd_(fd), creator_(std::move(creator)) {}

// Close sets fd_ to -1, so the descriptor is closed only once.
TComConnection::~TComConnection() {
  if (fd_ >= 0)
    close(fd_);
}

void TComConnection::Close() {
  // Close may be reached several times in one failure, for example from Flush and then from
  // OnReady; later calls do nothing.
  if (closed_)
    return;
  closed_ = true;
  auto keep = shared_from_this(); // the pump's reference goes with the source
  if (fd_ >= 0) {
    // What the socket takes now still goes: a release, a last answer.
    if (!outbox_.empty()) {
      // This is one non-blocking attempt; whatever the socket does not take is lost.
      [[maybe_unused]] ssize_t n =
          send(fd_, outbox_.data(), outbox_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    outbox_.clear();
    RemoveMessageSource(fd_);
    close(fd_);
    fd_ = -1;
  }
  // Frames received but not yet served get no reply.
  frames_.clear();
  // Releasing an export may end the process's last object: do it once the
  // tables are consistent.
  std::map<std::uint64_t, TExport> released;
  released.swap(exports_);
  exportIds_.clear();
  released.clear();
}

// Queued output goes out first, then input is read and served. The close for a peer's end waits
// until the frames it sent before ending have been handled. Flush and Receive may each close the
// connection, hence the checks.
void TComConnection::OnReady() {
  auto keep = shared_from_this();
  Flush();
  if (Closed())
    return;
  const bool ended = ReadAvailable();
  if (Closed())
    return;
  ServeQueued();
  if (ended)
    Close();
}

// Cuts what the socket holds into frames, a few buffers' worth at a time
// (the pump calls again while more waits); true when the peer has gone.
// The buffer lives only here: the calls served afterwards, and the calls
// nested in them, do not carry it on the stack.
bool TComConnection::ReadAvailable() {
  // Only reads that returned data count as turns, and EINTR retries. The result is true when the
  // peer ended (0 bytes) or a real error came; EAGAIN gives false, and so does running out of
  // turns, which leaves the rest for the next call from the pump.
  char buffer[65536];
  for (int turn = 0; turn < ReadsPerTurn;) {
    ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      Receive(buffer, std::size_t(n));
      if (Closed())
        return false;
      ++turn;
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
  return false;
}

// Example: after a read the inbox holds a length of 10, its 10 bytes, a length of 20 and 3 bytes.
// The first frame is taken and at becomes 14. The second needs 20 bytes and only 3 are there, so
// 14 bytes are erased and 7 wait for the next read.
void TComConnection::Receive(const char *data, std::size_t size) {
  inbox_.append(data, size);
  std::size_t at = 0;
  while (inbox_.size() - at >= 4) {
    const std::uint32_t length = ql::ByteView(inbox_.data(), inbox_.size()).U32(at);
    // A length of zero is refused as well as one over the limit.
    if (length == 0 || length > wire::MaxPayload) {
      Close(); // the stream cannot be cut into frames any more
      inbox_.clear();
      return;
    }
    if (inbox_.size() - at - 4 < length)
      break;
    frames_.push_back(inbox_.substr(at + 4, length));
    at += 4 + std::size_t(length);
  }
  inbox_.erase(0, at);
}

void TComConnection::ServeQueued() {
  // Handle may close the connection and drop the pump's reference to it.
  auto keep = shared_from_this();
  while (!frames_.empty() && !Closed()) {
    // Each frame is taken off the queue before it is handled, so a nested wait that serves this
    // connection again starts with the next frame.
    std::string frame = std::move(frames_.front());
    frames_.pop_front();
    Handle(frame);
  }
}

void ServeAllQueued() {
  // The list is copied because serving may open connections, and Open changes the list.
  auto list = ThreadConnections();
  for (auto &weak : list)
    if (auto c = weak.lock())
      c->ServeQueued();
}

void TComConnection::Handle(const std::string &frame) {
  wire::TMessage m;
  auto decoded =
      wire::Decode(reinterpret_cast<const std::uint8_t *>(frame.data()), frame.size(), m);
  // Only an unreadable header ends the connection; a bad body still gets an answer fitting its
  // kind.
  if (decoded == wire::TDecodeResult::BadHeader) {
    Close();
    return;
  }
  switch (m.Kind) {
  case wire::TKind::Reply: {
    auto it = pending_.find(m.CallId);
    // A reply to an unknown call, or a second reply to the same call, is dropped.
    if (it == pending_.end() || it->second)
      return; // not asked for: dropped
    if (decoded != wire::TDecodeResult::Ok) {
      // The waiter still wakes, with RPC_E_INVALID_DATAPACKET in place of the unreadable reply.
      wire::TMessage bad;
      bad.Kind = wire::TKind::Reply;
      bad.Result = RPC_E_INVALID_DATAPACKET;
      it->second = std::move(bad);
    } else {
      it->second = std::move(m);
    }
    return;
  }
  case wire::TKind::Release: {
    if (decoded != wire::TDecodeResult::Ok)
      return;
    auto it = exports_.find(m.Object);
    if (it == exports_.end())
      return;
    // Example: with remoteRefs at 3, a Count of 2 leaves 1, while a Count of 3 or more removes the
    // export. The entry leaves both tables before the object is released, so code run by that
    // release no longer finds it.
    if (m.Count >= it->second.remoteRefs) {
      TExport gone = std::move(it->second);
      exportIds_.erase(gone.object.get());
      exports_.erase(it);
      gone.object.reset();
      CloseIfIdle();
    } else {
      it->second.remoteRefs -= m.Count;
    }
    return;
  }
  case wire::TKind::Call: {
    wire::TMessage reply;
    reply.Kind = wire::TKind::Reply;
    reply.CallId = m.CallId;
    reply.Op = m.Op;
    if (decoded != wire::TDecodeResult::Ok) {
      reply.Result = E_INVALIDARG;
      reply.Description = u"The call could not be read.";
    } else if (served_ >= MaxNestedCalls || ThreadCalls().served >= MaxServedCalls) {
      reply.Result = RPC_E_CALL_REJECTED;
      reply.Description = AnsiToWide(
          "The call was refused: " +
          std::to_string(served_ >= MaxNestedCalls ? MaxNestedCalls : MaxServedCalls) +
          " calls are already nested one in another.");
    } else {
      TServing serving(served_);
      Serve(m, reply);
    }
    // Every call that was read gets a reply with the same CallId and Op, unless serving closed the
    // connection.
    if (!Closed())
      Send(reply);
    return;
  }
  }
}

IUnknown *TComConnection::Exported(std::uint64_t id) const {
  auto it = exports_.find(id);
  return it == exports_.end() ? nullptr : it->second.object.get();
}

void TComConnection::Serve(const wire::TMessage &call, wire::TMessage &reply) {
  // Clearing the thread's error first means TakeErrorDescription reports only what this call set.
  SetErrorInfo(0, nullptr);
  if (call.Op == wire::TOp::CreateInstance) {
    ComPtr<IUnknown> object;
    // A creation must not name an object, and a connection without a creator serves none. A
    // created object is exported with one reference held for the peer.
    reply.Result =
        call.Object != 0 || !creator_ ? E_INVALIDARG : creator_(call.Iid2, call.Iid, object.out());
    if (SUCCEEDED(reply.Result))
      reply.Ref = Export(object.get(), call.Iid);
    // This is taken on success too, which clears any error object the creator left on the thread.
    reply.Description = TakeErrorDescription();
    return;
  }
  IUnknown *object = Exported(call.Object);
  if (!object) {
    reply.Result = E_INVALIDARG;
    reply.Description = u"The object is not known on this connection.";
    return;
  }
  // The ComPtr constructor adds a reference, so the object outlives a Release handled in a call
  // nested inside this one.
  ComPtr<IUnknown> hold(object); // the call may release the export
  switch (call.Op) {
  case wire::TOp::QueryInterface: {
    ComPtr<IUnknown> asked;
    reply.Result = object->QueryInterface(call.Iid, asked.outVoid());
    if (SUCCEEDED(reply.Result))
      reply.Ref = Export(asked.get(), call.Iid);
    break;
  }
  case wire::TOp::GetIDsOfNames: {
    ComPtr<IDispatch> disp;
    reply.Result = object->QueryInterface(IID_IDispatch, disp.outVoid());
    if (FAILED(reply.Result) || call.Names.empty()) {
      reply.Result = FAILED(reply.Result) ? reply.Result : E_INVALIDARG;
      break;
    }
    // The names are copied because GetIDsOfNames takes non-const character pointers.
    std::vector<std::u16string> names = call.Names;
    std::vector<LPOLESTR> pointers;
    for (auto &n : names)
      pointers.push_back(n.data());
    // Every slot holds DISPID_UNKNOWN before the object fills in what it knows.
    reply.Ids.assign(names.size(), DISPID_UNKNOWN);
    reply.Result = disp->GetIDsOfNames(GUID_NULL, pointers.data(), UINT(pointers.size()),
                                       LOCALE_USER_DEFAULT, reply.Ids.data());
    break;
  }
  case wire::TOp::Invoke:
    ServeInvoke(object, call, reply);
    break;
  case wire::TOp::FindConnectionPoint: {
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    reply.Result = object->QueryInterface(IID_IConnectionPointContainer, container.outVoid());
    if (SUCCEEDED(reply.Result))
      reply.Result = container->FindConnectionPoint(call.Iid, point.out());
    if (SUCCEEDED(reply.Result))
      reply.Ref = Export(point.get(), IID_IConnectionPoint);
    break;
  }
  case wire::TOp::Advise: {
    ComPtr<IConnectionPoint> point;
    ComPtr<IUnknown> sink;
    reply.Result = object->QueryInterface(IID_IConnectionPoint, point.outVoid());
    if (SUCCEEDED(reply.Result))
      reply.Result = Import(call.Ref, IID_IUnknown, sink.outVoid());
    if (SUCCEEDED(reply.Result)) {
      DWORD cookie = 0;
      reply.Result = point->Advise(sink.get(), &cookie);
      reply.Cookie = cookie;
    }
    break;
  }
  case wire::TOp::Unadvise: {
    ComPtr<IConnectionPoint> point;
    reply.Result = object->QueryInterface(IID_IConnectionPoint, point.outVoid());
    if (SUCCEEDED(reply.Result))
      reply.Result = point->Unadvise(call.Cookie);
    break;
  }
  // Creations are answered before the object lookup above, so this case does nothing here.
  case wire::TOp::CreateInstance:
    break;
  }
  // A description already set, such as an Invoke exception text, is kept.
  if (FAILED(reply.Result) && reply.Description.empty())
    reply.Description = TakeErrorDescription();
}

void TComConnection::ServeInvoke(IUnknown *object, const wire::TMessage &call,
                                 wire::TMessage &reply) {
  ComPtr<IDispatch> disp;
  reply.Result = object->QueryInterface(IID_IDispatch, disp.outVoid());
  if (FAILED(reply.Result))
    return;
  // The flags must be nonzero and use only the four DISPATCH_ bits: for example, 0x2 passes and
  // 0x10 is refused.
  if (call.Flags == 0 || (call.Flags & ~0xFu)) {
    reply.Result = E_INVALIDARG;
    return;
  }
  const std::size_t n = call.Args.size();
  std::vector<TVariant> holders(n);
  std::vector<VARIANT> args(n);
  for (std::size_t i = 0; i < n; ++i) {
    reply.Result = FromWire(call.Args[i], holders[i]);
    if (FAILED(reply.Result)) {
      // ArgErr tells the caller which argument could not be converted.
      reply.ArgErr = UINT(i);
      return;
    }
    // A by-reference argument points the callee at its holder, so what the callee writes there can
    // be sent back afterwards.
    if (call.Args[i].ByRef) {
      VariantInit(&args[i]);
      args[i].vt = VT_BYREF | VT_VARIANT;
      args[i].pvarVal = &holders[i];
    } else {
      // This copies only the VARIANT's bits: holders keeps ownership, and args borrows them for
      // the Invoke.
      args[i] = holders[i];
    }
  }
  std::vector<DISPID> named = call.Named;
  DISPPARAMS dp{n ? args.data() : nullptr, named.empty() ? nullptr : named.data(), UINT(n),
                UINT(named.size())};
  TVariant result;
  EXCEPINFO excep{};
  UINT argErr = 0;
  reply.Result = disp->Invoke(call.DispId, GUID_NULL, LOCALE_USER_DEFAULT, WORD(call.Flags), &dp,
                              &result, &excep, &argErr);
  reply.ArgErr = argErr;
  if (reply.Result == DISP_E_EXCEPTION) {
    reply.Scode = excep.scode;
    reply.Description = Wide(excep.bstrDescription);
    reply.Source = Wide(excep.bstrSource);
  }
  // These are freed whatever the result; freeing a null BSTR does nothing.
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrHelpFile);
  if (FAILED(reply.Result))
    return;
  ToWire(result, reply.Value);
  // Example: with three arguments of which only the second is by reference, Outs gets the single
  // pair (1, its new value).
  for (std::size_t i = 0; i < n; ++i) {
    if (!call.Args[i].ByRef)
      continue;
    wire::TValue out;
    if (SUCCEEDED(ToWire(holders[i], out)))
      reply.Outs.emplace_back(std::uint16_t(i), std::move(out));
  }
}

// A message goes behind those still queued for the peer; one that finds
// the queue full ends the connection.
void TComConnection::Send(const wire::TMessage &message) {
  // With no socket the message is dropped silently.
  if (fd_ < 0)
    return;
  std::string bytes = wire::Encode(message);
  // A message that finds the queue empty is always taken, whatever its size, and written at once.
  if (outbox_.empty()) {
    outbox_ = std::move(bytes);
    Flush();
    return;
  }
  // Past this limit the connection is given up rather than made to queue more output.
  if (outbox_.size() + bytes.size() > MaxQueuedBytes) {
    Close();
    return;
  }
  outbox_ += bytes;
}

// Writes what the socket takes of the queue; the rest is written when the
// pump sees room for it.
void TComConnection::Flush() {
  std::size_t sent = 0;
  while (sent < outbox_.size()) {
    ssize_t n =
        send(fd_, outbox_.data() + sent, outbox_.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += std::size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    // EAGAIN means the socket is full for now; other errors, and a send that takes 0 bytes, end
    // the connection.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      break;
    outbox_.clear();
    Close();
    return;
  }
  outbox_.erase(0, sent);
  // Write readiness is watched only while output waits, and the pump is told only when that
  // changes.
  if (watchingWrites_ != !outbox_.empty()) {
    watchingWrites_ = !outbox_.empty();
    WatchMessageSourceWrites(fd_, watchingWrites_);
  }
}

HRESULT TComConnection::Call(wire::TMessage &call, wire::TMessage &reply, int timeoutMs) {
  auto keep = shared_from_this();
  // Only the thread recorded in owner_ may make calls on this connection.
  if (std::this_thread::get_id() != owner_) {
    SetErrorDescription("The object belongs to another thread: only the thread that made it may "
                        "call it.");
    return RPC_E_WRONG_THREAD;
  }
  if (Closed() || fd_ < 0)
    return RPC_E_DISCONNECTED;
  call.Kind = wire::TKind::Call;
  call.CallId = nextCall_++;
  const std::uint32_t id = call.CallId;
  // An empty slot is made for the reply, and Handle fills it; Handle ignores replies that have no
  // slot.
  pending_[id];
  Send(call);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  TThreadCalls &calls = ThreadCalls();
  ++calls.waiting;
  for (;;) {
    auto it = pending_.find(id);
    if (it->second) {
      reply = std::move(*it->second);
      break;
    }
    if (Closed()) {
      reply = wire::TMessage{};
      reply.Result = RPC_E_DISCONNECTED;
      break;
    }
    int waitMs = -1;
    // A negative timeout waits with no deadline.
    if (timeoutMs >= 0) {
      // Rounding up means that 0.3 ms left gives a 1 ms wait rather than 0, so the call does not
      // time out early.
      waitMs = int(std::chrono::ceil<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count());
      if (waitMs <= 0) {
        reply = wire::TMessage{};
        reply.Result = RPC_E_TIMEOUT;
        reply.Description = AnsiToWide("The server did not answer within " +
                                       std::to_string(timeoutMs / 1000) + " seconds.");
        // The whole connection is given up, because a late reply to an abandoned call could not be
        // told apart.
        Close();
        break;
      }
    }
    // Serving the thread's other connections here is what lets incoming calls nest inside this
    // wait.
    ServeAllQueued();
    // Serving may have brought the reply or closed the connection, and then no sleep is needed.
    if (!pending_.find(id)->second && !Closed())
      ModalStep(waitMs);
  }
  pending_.erase(id);
  // Only the outermost waiting call posts the held quit again, so the thread's own loop still
  // ends.
  if (--calls.waiting == 0 && calls.quitPending) {
    calls.quitPending = false;
    PostQuitMessage(calls.quitCode);
  }
  // The peer's description becomes this thread's error information for the caller.
  if (FAILED(reply.Result) && !reply.Description.empty())
    SetErrorDescription(WideToAnsi(reply.Description), WideToAnsi(reply.Source));
  return reply.Result;
}

wire::TRef TComConnection::Export(IUnknown *object, REFIID iid) {
  wire::TRef ref;
  ref.Iid = iid;
  // A null object goes as Id 0, which Import turns back into null.
  if (!object)
    return ref;
  if (auto *proxy = dynamic_cast<TRemoteObject *>(object); proxy && proxy->Connection() == this) {
    // Handed back to its owner: the owner finds its own object.
    ref.OwnedBySender = false;
    ref.Id = proxy->Id();
    return ref;
  }
  // The identity pointer gives an object one id whichever interface it is sent through; if the
  // QueryInterface fails, the pointer itself serves as the identity.
  ComPtr<IUnknown> identity;
  if (FAILED(object->QueryInterface(IID_IUnknown, identity.outVoid())) || !identity)
    identity = ComPtr<IUnknown>(object);
  auto found = exportIds_.find(identity.get());
  if (found != exportIds_.end()) {
    ref.Id = found->second;
    // Each send adds a reference held for the peer. For example, exporting one object twice makes
    // remoteRefs 2, and the peer's Release counts must add up to 2 before the object goes.
    ++exports_[ref.Id].remoteRefs;
    return ref;
  }
  ref.Id = nextExport_++;
  exportIds_[identity.get()] = ref.Id;
  exports_[ref.Id] = TExport{identity, 1};
  return ref;
}

HRESULT TComConnection::Import(const wire::TRef &ref, REFIID iid, void **object) {
  *object = nullptr;
  // Id 0 stands for a null interface and is not an error.
  if (ref.Id == 0)
    return S_OK;
  if (!ref.OwnedBySender) {
    IUnknown *own = Exported(ref.Id);
    if (!own) {
      SetErrorDescription("The interface reference is not one of this process's objects.");
      return E_INVALIDARG;
    }
    return own->QueryInterface(iid, object);
  }
  ComPtr<IUnknown> proxy;
  auto it = imports_.find(ref.Id);
  if (it != imports_.end()) {
    it->second->AddRef();
    // The proxy counts one more reference granted by the peer, and ProxyGone later returns them
    // all in one Release.
    it->second->AddRemoteRef();
    proxy = ComPtr<IUnknown>::Attach(static_cast<IDispatch *>(it->second));
  } else {
    auto *made = new TRemoteObject(shared_from_this(), ref.Id, ref.Iid);
    // imports_ holds a plain pointer and no reference; ProxyGone removes the entry when the proxy
    // goes.
    imports_[ref.Id] = made;
    proxy = ComPtr<IUnknown>::Attach(static_cast<IDispatch *>(made));
  }
  return proxy->QueryInterface(iid, object);
}

// The Release message returns every reference the peer granted to this proxy, matched by the
// Release case of Handle.
void TComConnection::ProxyGone(std::uint64_t id, std::uint32_t remoteRefs) {
  imports_.erase(id);
  if (!Closed()) {
    wire::TMessage release;
    release.Kind = wire::TKind::Release;
    release.Object = id;
    release.Count = remoteRefs;
    Send(release);
  }
  CloseIfIdle();
}

void TComConnection::CloseIfIdle() {
  // This closes only a connection marked closeWhenIdle_ that has nothing imported, exported or
  // pending.
  if (closeWhenIdle_ && imports_.empty() && exports_.empty() && pending_.empty())
    Close();
}

HRESULT TComConnection::ToWire(const VARIANT &in, wire::TValue &out) {
  const VARIANT *v = &in;
  out = wire::TValue{};
  out.ByRef = (v->vt & VT_BYREF) != 0;
  TVariant plain;
  // For VT_BYREF | VT_VARIANT the inner variant is copied. Any other by-reference value is copied
  // and then changed to its base type, which reads the value it points to: VT_BYREF | VT_I2
  // becomes VT_I2.
  if (out.ByRef) {
    HRESULT hr = v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal ? VariantCopy(&plain, v->pvarVal)
                                                                : VariantCopy(&plain, v);
    if (plain.vt & VT_BYREF)
      hr = VariantChangeType(&plain, &plain, 0, VARTYPE(plain.vt & ~VT_BYREF));
    if (FAILED(hr))
      return hr;
    v = &plain;
  }
  out.Type = v->vt;
  switch (v->vt) {
  case VT_EMPTY:
  case VT_NULL:
    return S_OK;
  case VT_I2:
    out.Int = v->iVal;
    return S_OK;
  case VT_I4:
    out.Int = v->lVal;
    return S_OK;
  case VT_BOOL:
    // True goes as -1, the value of VARIANT_TRUE.
    out.Int = v->boolVal;
    return S_OK;
  case VT_ERROR:
    out.Int = v->scode;
    return S_OK;
  case VT_R8:
    out.Real = v->dblVal;
    return S_OK;
  case VT_BSTR:
    out.Text = Wide(v->bstrVal);
    return S_OK;
  case VT_DISPATCH:
    // Each interface sent adds a reference held for the peer.
    out.Ref = Export(v->pdispVal, IID_IDispatch);
    return S_OK;
  case VT_UNKNOWN:
    out.Ref = Export(v->punkVal, IID_IUnknown);
    return S_OK;
  default: {
    // Other numbers travel as the nearest form the wire carries.
    TVariant asLong;
    if (SUCCEEDED(VariantChangeType(&asLong, v, 0, VT_I4))) {
      out.Type = VT_I4;
      out.Int = asLong.lVal;
      return S_OK;
    }
    // A type that cannot become VT_I4 leaves out empty and fails the whole value.
    out.Type = VT_EMPTY;
    return DISP_E_BADVARTYPE;
  }
  }
}

HRESULT TComConnection::FromWire(const wire::TValue &v, VARIANT &out) {
  // out is cleared first, so a failure below leaves it empty rather than holding its old content.
  VariantClear(&out);
  switch (v.Type) {
  case VT_EMPTY:
  case VT_NULL:
    out.vt = v.Type;
    return S_OK;
  case VT_I2:
    out.vt = VT_I2;
    // The 32-bit wire integer is cut to 16 bits.
    out.iVal = SHORT(v.Int);
    return S_OK;
  case VT_I4:
    out.vt = VT_I4;
    out.lVal = v.Int;
    return S_OK;
  case VT_BOOL:
    out.vt = VT_BOOL;
    out.boolVal = v.Int ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  case VT_ERROR:
    out.vt = VT_ERROR;
    out.scode = v.Int;
    return S_OK;
  case VT_R8:
    out.vt = VT_R8;
    out.dblVal = v.Real;
    return S_OK;
  case VT_BSTR:
    // For empty text a null result is taken as the empty string; it counts as a failure only when
    // there was text.
    out.bstrVal = SysAllocStringLen(v.Text.data(), UINT(v.Text.size()));
    if (!out.bstrVal && !v.Text.empty())
      return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    return S_OK;
  case VT_DISPATCH:
  case VT_UNKNOWN: {
    void *object = nullptr;
    HRESULT hr = Import(v.Ref, v.Type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &object);
    if (FAILED(hr))
      return hr;
    // The reference Import returned now belongs to out.
    out.vt = v.Type;
    out.punkVal = static_cast<IUnknown *>(object);
    return S_OK;
  }
  default:
    return DISP_E_BADVARTYPE;
  }
}

} // namespace ql
