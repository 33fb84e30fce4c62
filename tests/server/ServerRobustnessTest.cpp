// One client's behaviour never costs the others their server: nesting
// without end, not reading its answers, or using up the server's files.
#include "tests/server/RawClient.h"
#include "tests/server/ServerClient.h"

#include "platform/com/Connection.h"

#include <chrono>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace ql::wire;

using ServerRobustness = ConversionFixture;

TMessage ReplyTo(const TMessage &call, HRESULT result) {
  TMessage reply;
  reply.Kind = TKind::Reply;
  reply.CallId = call.CallId;
  reply.Op = call.Op;
  reply.Result = result;
  return reply;
}

// Answers the server's questions to the raw client's one sink (id 1):
// it is every interface asked for.
bool AnswerSinkQuery(const TRawClient &raw, const TMessage &m) {
  if (m.Kind != TKind::Call || m.Op != TOp::QueryInterface)
    return false;
  TMessage reply = ReplyTo(m, S_OK);
  reply.Ref = TRef{true, 1, m.Iid};
  raw.Answer(reply);
  return true;
}

// Connects the raw client's sink to the object's events.
void AdviseRawSink(const TRawClient &raw, std::uint64_t object) {
  TMessage find, reply;
  find.Op = TOp::FindConnectionPoint;
  find.Object = object;
  find.Iid = DIID_IQLServerEvents;
  ASSERT_EQ(raw.Ask(find, reply), S_OK);
  TMessage advise;
  advise.Op = TOp::Advise;
  advise.Object = reply.Ref.Id;
  advise.Ref = TRef{true, 1, IID_IDispatch};
  raw.SendBytes(raw.CallFrame(advise));
  const std::uint32_t id = raw.LastCallId();
  for (TMessage m; raw.Next(m);) {
    if (AnswerSinkQuery(raw, m))
      continue;
    if (m.Kind == TKind::Reply && m.CallId == id) {
      ASSERT_EQ(m.Result, S_OK);
      return;
    }
  }
  FAIL() << "no answer to Advise";
}

// Sends bytes from offset up to end, waiting while the server reads them;
// stops when it has read nothing for ten seconds or closed the connection.
std::size_t Push(const TRawClient &raw, const std::string &bytes, std::size_t offset,
                 std::size_t end) {
  while (offset < end && !raw.ClosedByServer()) {
    const std::size_t n = raw.SendSome(bytes.substr(offset, std::min<std::size_t>(end - offset, 1 << 20)));
    offset += n;
    if (n == 0 && !raw.WaitWritable(10000))
      break;
  }
  return offset;
}

} // namespace

// A client that answers every EnumPrintedJob event with a new
// EnumPrintedJobs call nests without end; the server refuses the call past
// its limit to that client and goes on serving.
TEST_F(ServerRobustness, NestedCallsPastTheLimitAreRefusedAndTheServerServesOn) {
  TRemoteServer other; // starts the server
  ASSERT_EQ(other.created(), S_OK);
  TRawClient raw;
  ASSERT_TRUE(raw.ok());
  const std::uint64_t object = CreateObject(raw);
  TMessage reply;
  ASSERT_EQ(raw.Ask(InvokeCall(object, 0x02, DISPATCH_METHOD), reply), S_OK); // the job listed
  AdviseRawSink(raw, object);
  raw.SendBytes(raw.CallFrame(InvokeCall(object, 0x03, DISPATCH_METHOD)));
  const std::uint32_t first = raw.LastCallId();
  int depth = 1;
  HRESULT refused = S_OK;
  std::u16string description;
  std::vector<TMessage> events; // not answered yet
  for (;;) {
    TMessage m;
    ASSERT_TRUE(raw.Next(m)) << "the server was lost at depth " << depth;
    if (AnswerSinkQuery(raw, m))
      continue;
    if (m.Kind == TKind::Call && m.Op == TOp::Invoke) {
      ASSERT_EQ(m.DispId, DISPID_EnumPrintedJob);
      events.push_back(m);
      if (depth < 1000) {
        raw.SendBytes(raw.CallFrame(InvokeCall(object, 0x03, DISPATCH_METHOD)));
        ++depth;
      }
      continue;
    }
    if (m.Kind != TKind::Reply)
      continue;
    if (FAILED(m.Result) && refused == S_OK) {
      refused = m.Result;
      description = m.Description;
      // Held at its limit, this client costs the others nothing.
      EXPECT_EQ(other.GetLong("AddFrames"), 1);
      // Every waiting event is answered: each walk ends in turn.
      for (auto it = events.rbegin(); it != events.rend(); ++it)
        raw.Answer(ReplyTo(*it, S_OK));
      events.clear();
    }
    if (m.CallId == first) {
      EXPECT_EQ(m.Result, S_OK);
      break;
    }
  }
  EXPECT_EQ(refused, RPC_E_CALL_REJECTED);
  EXPECT_FALSE(description.empty());
  EXPECT_LE(depth, ql::MaxNestedCalls + 1);
  EXPECT_EQ(other.GetLong("AddFrames"), 1);
  EXPECT_EQ(raw.Ask(InvokeCall(object, 0x1B, DISPATCH_PROPERTYGET), reply), S_OK);
}

// A client that sends calls and never reads the answers: the others are
// served meanwhile, and it is dropped once its answers pass a bound.
TEST_F(ServerRobustness, AClientThatStopsReadingHoldsUpNoOtherAndIsDroppedPastABound) {
  TRemoteServer good;
  ASSERT_EQ(good.created(), S_OK);
  TRawClient stalled;
  ASSERT_TRUE(stalled.ok());
  const std::uint64_t object = CreateObject(stalled);
  // Calls on an object it was never given: each answer, an error with its
  // description, is a few times longer than the call.
  std::string calls;
  std::vector<std::size_t> ends;
  for (int i = 0; i < 400000; ++i) {
    calls += stalled.CallFrame(InvokeCall(object + 77, 0x1B, DISPATCH_PROPERTYGET));
    ends.push_back(calls.size());
  }
  // Far more answers than the sockets hold.
  std::size_t sent = Push(stalled, calls, 0, ends[20000]);
  EXPECT_EQ(good.GetLong("AddFrames"), 1);
  EXPECT_EQ(good.Put("AddFrames", 0), S_OK);
  EXPECT_EQ(good.GetLong("AddFrames"), 0);
  EXPECT_FALSE(stalled.ClosedByServer());
  // Answers queued past the bound end its connection.
  sent = Push(stalled, calls, sent, calls.size());
  EXPECT_TRUE(stalled.ClosedByServer()) << sent << " of " << calls.size() << " bytes sent";
  EXPECT_EQ(good.GetLong("AddFrames"), 0);
}

// A server out of file descriptors turns new clients away at once with an
// error, and serves again when descriptors are free.
TEST_F(ServerRobustness, AtItsDescriptorLimitTheServerTurnsClientsAwayAndRecovers) {
  const pid_t server =
      StartProgram("/bin/sh", {"-c", "ulimit -n 48 && exec \"$0\"", QL_SERVER_PROGRAM});
  ASSERT_GT(server, 0);
  std::vector<std::unique_ptr<TRawClient>> idle;
  for (int i = 0; i < 500 && idle.empty(); ++i) {
    auto probe = std::make_unique<TRawClient>();
    if (probe->ok())
      idle.push_back(std::move(probe));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(idle.empty()) << "the server did not start";
  // Connections that take every descriptor the server has left.
  for (int i = 0; i < 60; ++i) {
    idle.push_back(std::make_unique<TRawClient>());
    ASSERT_TRUE(idle.back()->ok());
  }
  // A creation from another process: it must end, with the error.
  pid_t client = fork();
  if (client == 0) {
    TRemoteServer refused;
    _exit(refused.created() == RPC_E_DISCONNECTED ? 0 : 1);
  }
  EXPECT_EQ(WaitProgram(client, 60), 0);
  idle.clear();
  TRemoteServer served;
  ASSERT_EQ(served.created(), S_OK);
  EXPECT_EQ(served.GetLong("AddFrames"), 1);
  EXPECT_EQ(ServerProcesses(machine.path()), std::vector<int>{server});
  kill(server, SIGTERM);
  WaitProgram(server, 10);
}
