#pragma once
// A client that speaks the wire protocol by hand, for hostile and stalled
// peers: it sends what it likes and reads only when it wants to.
#include "common/QLServerTypeLib.h"
#include "platform/com/ComCore.h"
#include "platform/com/ComServer.h"
#include "platform/com/Endpoint.h"
#include "platform/com/Wire.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class TRawClient {
public:
  TRawClient() : fd_(ql::ConnectEndpoint(ql::ServerEndpoint(CLASS_QLServer))) {}
  ~TRawClient() {
    if (fd_ >= 0)
      close(fd_);
  }
  TRawClient(const TRawClient &) = delete;
  TRawClient &operator=(const TRawClient &) = delete;
  bool ok() const { return fd_ >= 0; }
  void SendBytes(const std::string &bytes) const {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  void SendPayload(const std::string &payload) const {
    std::uint32_t n = std::uint32_t(payload.size());
    SendBytes(std::string(reinterpret_cast<char *>(&n), 4) + payload);
  }
  // Sends what the socket takes without waiting: the bytes taken.
  std::size_t SendSome(const std::string &bytes) const {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0)
        sent += std::size_t(n);
      else if (n < 0 && errno == EINTR)
        continue;
      else
        break;
    }
    return sent;
  }
  // A call with the next call id, as its frame.
  std::string CallFrame(ql::wire::TMessage call) const {
    call.Kind = ql::wire::TKind::Call;
    call.CallId = ++calls_;
    return ql::wire::Encode(call);
  }
  std::uint32_t LastCallId() const { return calls_; }
  // The next message of any kind; false when the server closed the
  // connection or sent nothing for five seconds.
  bool Next(ql::wire::TMessage &message) const {
    std::string frame;
    if (!Read(4, frame))
      return false;
    std::uint32_t n = 0;
    std::memcpy(&n, frame.data(), 4);
    std::string payload;
    if (!Read(n, payload))
      return false;
    return ql::wire::Decode(reinterpret_cast<const std::uint8_t *>(payload.data()), payload.size(),
                            message) == ql::wire::TDecodeResult::Ok;
  }
  // The next reply; false when the server closed the connection.
  bool Reply(ql::wire::TMessage &reply) const { return Next(reply); }
  HRESULT Ask(ql::wire::TMessage call, ql::wire::TMessage &reply) const {
    SendBytes(CallFrame(std::move(call)));
    if (!Reply(reply))
      return RPC_E_DISCONNECTED;
    EXPECT_EQ(reply.CallId, calls_);
    return reply.Result;
  }
  void Answer(const ql::wire::TMessage &reply) const { SendBytes(ql::wire::Encode(reply)); }
  // Waits up to ms milliseconds for room to send: false when none came.
  bool WaitWritable(int ms) const {
    pollfd p{fd_, POLLOUT, 0};
    return poll(&p, 1, ms) > 0 && (p.revents & POLLOUT) != 0;
  }
  // Whether the server has closed its end (nothing is read).
  bool ClosedByServer() const {
    pollfd p{fd_, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP)) != 0;
  }

private:
  bool Read(std::size_t n, std::string &out) const {
    out.clear();
    while (out.size() < n) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0)
        return false;
      char buffer[4096];
      ssize_t got = recv(fd_, buffer, std::min(sizeof buffer, n - out.size()), 0);
      if (got <= 0)
        return false;
      out.append(buffer, size_t(got));
    }
    return true;
  }
  int fd_;
  mutable std::uint32_t calls_ = 0;
};

inline ql::wire::TMessage InvokeCall(std::uint64_t object, DISPID id, WORD flags,
                                     std::vector<ql::wire::TValue> args = {}) {
  ql::wire::TMessage call;
  call.Op = ql::wire::TOp::Invoke;
  call.Object = object;
  call.DispId = id;
  call.Flags = flags;
  call.Args = std::move(args);
  return call;
}

// A new object of the server's class: its id on the connection.
inline std::uint64_t CreateObject(const TRawClient &raw) {
  ql::wire::TMessage call, reply;
  call.Op = ql::wire::TOp::CreateInstance;
  call.Iid2 = CLASS_QLServer;
  call.Iid = IID_IDispatch;
  EXPECT_EQ(raw.Ask(call, reply), S_OK);
  return reply.Ref.Id;
}
