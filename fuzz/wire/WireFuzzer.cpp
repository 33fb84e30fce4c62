// Arbitrary bytes as the stream a server receives from a client: each
// input is decoded as one payload (and what decodes is encoded and decoded
// again, unchanged), then fed in pieces to a connection whose class
// objects make automation objects. Object 1 is made before the input
// arrives, so calls reach real members from the start.
#include "common/QLServerLocal.h"
#include "platform/com/Connection.h"
#include "platform/com/Guid.h"
#include "platform/com/Wire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void RoundTrip(const std::uint8_t *data, std::size_t size) {
  ql::wire::TMessage m;
  if (ql::wire::Decode(data, size, m) != ql::wire::TDecodeResult::Ok)
    return;
  const std::string frame = ql::wire::Encode(m);
  ql::wire::TMessage again;
  if (ql::wire::Decode(reinterpret_cast<const std::uint8_t *>(frame.data()) + 4, frame.size() - 4,
                       again) != ql::wire::TDecodeResult::Ok ||
      ql::wire::Encode(again) != frame)
    std::abort();
}

HRESULT Create(REFCLSID, REFIID iid, IUnknown **object) {
  auto server = ql::ComPtr<TLocalQLServer>::Attach(new TLocalQLServer);
  return server->QueryInterface(iid, reinterpret_cast<void **>(object));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  RoundTrip(data, size);
  auto connection = ql::TComConnection::Open(-1, &Create);
  ql::wire::TMessage create;
  create.Kind = ql::wire::TKind::Call;
  create.CallId = 1;
  create.Op = ql::wire::TOp::CreateInstance;
  create.Iid2 = CLASS_QLServer;
  create.Iid = IID_IDispatch;
  const std::string first = ql::wire::Encode(create);
  connection->Receive(first.data(), first.size());
  connection->ServeQueuedFrames();
  // Pieces of 1, 2, 3, ... bytes: frames are put together across reads.
  std::size_t at = 0;
  for (std::size_t piece = 1; at < size && !connection->Closed(); ++piece) {
    const std::size_t n = std::min(piece, size - at);
    connection->Receive(reinterpret_cast<const char *>(data) + at, n);
    connection->ServeQueuedFrames();
    at += n;
  }
  connection->Close();
  return 0;
}
