/*
 * Puts other clients of the automation server beside a measured one, either as spawned processes
 * that call it through COM or over a raw socket that speaks the wire protocol directly. On a raw
 * connection, SendAll writes one encoded message, Next reads one length-prefixed frame and decodes
 * it, and Ask sends a call and waits for its matching reply. The TNeighbours constructor chooses
 * the setup by kind and records in ready_ whether it got into place. The destructor kills and
 * reaps the spawned clients, then sends the held event replies before closing the socket.
 */
#include "bench/server/Neighbours.h"

#include "bench/server/DispatchCall.h"
#include "common/QLServerTypeLib.h"
#include "platform/base/WinNls.h"
#include "platform/com/BStr.h"
#include "platform/com/ComCore.h"
#include "platform/com/ComServer.h"
#include "platform/com/Endpoint.h"
#include "platform/com/Variant.h"
#include "platform/com/Wire.h"
#include "platform/fs/HostPath.h"

#include <cstring>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

namespace {

using namespace ql::wire;

bool SendAll(int fd, const std::string &bytes) {
  // A short write counts as failure; MSG_NOSIGNAL makes a closed peer give an error instead of
  // raising SIGPIPE.
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// The next message on a raw connection; false after five quiet seconds or
// when the server closed it.
bool Next(int fd, TMessage &message) {
  std::string frame;
  // Replaces frame with exactly n bytes, never asking recv for more than is still missing, so the
  // next frame's bytes stay in the socket.
  auto read = [&](std::size_t n) {
    frame.clear();
    while (frame.size() < n) {
      pollfd p{fd, POLLIN, 0};
      char buffer[4096];
      if (poll(&p, 1, 5000) <= 0)
        return false;
      ssize_t got = recv(fd, buffer, std::min(sizeof buffer, n - frame.size()), 0);
      if (got <= 0)
        return false;
      frame.append(buffer, std::size_t(got));
    }
    return true;
  };
  if (!read(4))
    return false;
  // The first four bytes give the body length in host byte order; only the n body bytes that
  // follow are passed to Decode.
  std::uint32_t n = 0;
  std::memcpy(&n, frame.data(), 4);
  return read(n) && Decode(reinterpret_cast<const std::uint8_t *>(frame.data()), frame.size(),
                           message) == TDecodeResult::Ok;
}

TMessage CallOf(TOp op, std::uint64_t object, std::uint32_t id) {
  TMessage call;
  call.Kind = TKind::Call;
  call.CallId = id;
  call.Op = op;
  call.Object = object;
  return call;
}

TMessage Invocation(std::uint64_t object, DISPID dispid, WORD flags, std::uint32_t id) {
  TMessage call = CallOf(TOp::Invoke, object, id);
  call.DispId = dispid;
  call.Flags = flags;
  return call;
}

TMessage ReplyTo(const TMessage &call) {
  TMessage reply;
  reply.Kind = TKind::Reply;
  reply.CallId = call.CallId;
  reply.Op = call.Op;
  return reply;
}

// Asks and waits for the answer, answering the server's questions to the
// raw client's sink (id 1) meanwhile; events are kept in held.
bool Ask(int fd, const TMessage &call, TMessage &reply, std::vector<std::string> *held = nullptr) {
  if (!SendAll(fd, Encode(call)))
    return false;
  while (Next(fd, reply)) {
    if (reply.Kind == TKind::Call && reply.Op == TOp::QueryInterface) {
      TMessage answer = ReplyTo(reply);
      // Any interface the server asks of the sink is answered with a reference to id 1 and that
      // same interface.
      answer.Ref = TRef{true, 1, reply.Iid};
      SendAll(fd, Encode(answer));
    } else if (reply.Kind == TKind::Call && held) {
      // Other incoming calls stay unanswered; their encoded replies are saved for the destructor.
      // With held null, such calls are dropped.
      held->push_back(Encode(ReplyTo(reply)));
    } else if (reply.Kind == TKind::Reply && reply.CallId == call.CallId) {
      return true;
    }
  }
  return false;
}

// A new object of the server's class on a raw connection.
bool CreateObject(int fd, std::uint32_t id, TMessage &reply) {
  TMessage create = CallOf(TOp::CreateInstance, 0, id);
  create.Iid2 = CLASS_QLServer;
  create.Iid = IID_IDispatch;
  // The fd check comes first in the condition, so a failed connection sends nothing; callers take
  // the new object's id from reply.Ref.Id.
  return fd >= 0 && Ask(fd, create, reply) && SUCCEEDED(reply.Result);
}

} // namespace

int RunConvertingClient(const std::string &job, const std::string &folder) {
  ql::ComPtr<IDispatch> object;
  if (FAILED(CoCreateInstance(CLASS_QLServer, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                              object.outVoid())))
    return 1;
  std::filesystem::create_directories(folder);
  // The folder is passed as a Windows path ending in a backslash; the loop that follows ends only
  // when a call fails or the process is killed.
  Invoke(object.get(), 0x15, DISPATCH_PROPERTYPUT, {Text(ql::ToWindowsPath(folder) + "\\")},
         nullptr);
  for (;;) {
    ql::TVariant result;
    if (FAILED(Invoke(object.get(), 0x05, DISPATCH_METHOD, {Text(job), Long(0), Long(0)}, &result)))
      return 1;
  }
}

TNeighbours::TNeighbours(TKind kind, const std::string &program, const std::string &job,
                         const std::string &folder) {
  if (kind == Converting30)
    StartConverting(program, job, folder);
  if (kind == NestedToTheLimit || kind == Stalled)
    raw_ = ql::ConnectEndpoint(ql::ServerEndpoint(CLASS_QLServer));
  if (kind == NestedToTheLimit)
    NestToTheLimit();
  if (kind == Stalled)
    Stall();
}

TNeighbours::~TNeighbours() {
  // All clients are killed before any is waited for, so they stop together rather than one after
  // another.
  for (pid_t pid : clients_)
    kill(pid, SIGKILL);
  for (pid_t pid : clients_)
    waitpid(pid, nullptr, 0);
  // The newest held event is answered first, so the deepest nested call unwinds before the outer
  // ones.
  for (auto it = heldEvents_.rbegin(); it != heldEvents_.rend(); ++it)
    SendAll(raw_, *it);
  if (raw_ >= 0)
    close(raw_);
}

const char *TNeighbours::Name(TKind kind) {
  switch (kind) {
  case None:
    return "alone";
  case Converting30:
    return "30_converting";
  case NestedToTheLimit:
    return "one_nested_to_the_limit";
  case Stalled:
    return "one_not_reading";
  }
  return "";
}

void TNeighbours::StartConverting(const std::string &program, const std::string &job,
                                  const std::string &folder) {
  for (int i = 0; i < 30; ++i) {
    std::vector<std::string> words{program, ConvertingClientSwitch, job,
                                   folder + "/client" + std::to_string(i)};
    std::vector<char *> argv;
    for (auto &w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // When a spawn fails, that client is skipped, and ready_ stays false unless all 30 started.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0)
      clients_.push_back(pid);
  }
  ready_ = clients_.size() == 30;
}

// Answers every EnumPrintedJob event with a new EnumPrintedJobs call until
// the server refuses one, and holds the events unanswered.
void TNeighbours::NestToTheLimit() {
  std::uint32_t id = 0;
  TMessage reply;
  ready_ = CreateObject(raw_, ++id, reply);
  const std::uint64_t object = reply.Ref.Id;
  TMessage find = CallOf(TOp::FindConnectionPoint, object, ++id);
  find.Iid = DIID_IQLServerEvents;
  // The reply from FindConnectionPoint is still in reply when the Advise call below is built, so
  // Advise goes to the returned connection point.
  ready_ = ready_ && Ask(raw_, Invocation(object, 0x02, DISPATCH_METHOD, ++id), reply) &&
           Ask(raw_, find, reply) && SUCCEEDED(reply.Result);
  TMessage advise = CallOf(TOp::Advise, reply.Ref.Id, ++id);
  // The sink is given as id 1, the id that Ask's QueryInterface answers use.
  advise.Ref = TRef{true, 1, IID_IDispatch};
  ready_ = ready_ && Ask(raw_, advise, reply) && SUCCEEDED(reply.Result);
  if (!ready_ || !SendAll(raw_, Encode(Invocation(object, 0x03, DISPATCH_METHOD, ++id))))
    return;
  for (TMessage m; Next(raw_, m);) {
    if (m.Kind == ql::wire::TKind::Call && m.Op == TOp::Invoke) {
      // Each event is left unanswered while a new 0x03 call is made from inside it, so every event
      // adds one level of nesting.
      heldEvents_.push_back(Encode(ReplyTo(m)));
      SendAll(raw_, Encode(Invocation(object, 0x03, DISPATCH_METHOD, ++id)));
    } else if (m.Kind == ql::wire::TKind::Reply && m.Result == RPC_E_CALL_REJECTED) {
      return; // held at the limit
    }
  }
  // The connection closed or stayed quiet for five seconds before any call was rejected.
  ready_ = false;
}

// Sends far more calls than the sockets hold answers for, and reads none.
void TNeighbours::Stall() {
  std::uint32_t id = 0;
  TMessage reply;
  ready_ = CreateObject(raw_, ++id, reply);
  std::string calls;
  // The 20000 property reads are joined into one buffer and sent at once; since nothing is read
  // afterwards, the answers pile up in the socket buffers.
  for (int i = 0; i < 20000 && ready_; ++i)
    calls += Encode(Invocation(reply.Ref.Id, 0x1B, DISPATCH_PROPERTYGET, ++id));
  ready_ = ready_ && SendAll(raw_, calls);
}

} // namespace bench
