#pragma once
// The messages of calls between processes and their byte form. A frame is
// a 32-bit little-endian payload length and the payload; the payload starts
// with the message kind and the call id. Decoding checks every length and
// count against what is left of the payload, so any byte string either
// decodes or is refused, and nothing is read past its end.
#include "platform/com/ComTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ql::wire {

inline constexpr std::uint32_t MaxPayload = 16u << 20;
inline constexpr std::size_t MaxArgs = 32;
inline constexpr std::size_t MaxNames = 32;

enum class TKind : std::uint8_t { Call = 1, Reply = 2, Release = 3 };
enum class TOp : std::uint8_t {
  CreateInstance = 1, // iid (class id in Iid2) -> Ref
  QueryInterface,     // iid -> Ref
  GetIDsOfNames,      // names -> ids
  Invoke,             // dispid, flags, args, named ids -> result, out values
  FindConnectionPoint,
  Advise,   // Ref (the sink) -> cookie
  Unadvise, // cookie
};

// An interface reference: the object id in its owner's table (0 for
// null), which side owns it, and the interface it was handed out as.
struct TRef {
  bool OwnedBySender = true;
  std::uint64_t Id = 0;
  IID Iid{};
};

// A VARIANT as it travels: numbers, strings and interface references; a
// by-reference argument carries the value it points at.
struct TValue {
  VARTYPE Type = VT_EMPTY; // without VT_BYREF
  bool ByRef = false;
  std::int32_t Int = 0; // I2, I4, BOOL, ERROR
  double Real = 0;      // R8
  std::u16string Text;  // BSTR
  TRef Ref;             // DISPATCH, UNKNOWN
};

struct TMessage {
  TKind Kind = TKind::Call;
  std::uint32_t CallId = 0;
  // Calls and releases: the receiver's object (0: its class objects).
  std::uint64_t Object = 0;
  TOp Op = TOp::Invoke;
  IID Iid{};  // CreateInstance, QueryInterface, FindConnectionPoint
  IID Iid2{}; // CreateInstance: the class
  DISPID DispId = 0;
  std::uint16_t Flags = 0;
  std::vector<TValue> Args; // Invoke: in DISPPARAMS order (last first)
  std::vector<DISPID> Named;
  std::vector<std::u16string> Names;
  TRef Ref;                 // Advise; reply of CreateInstance, QueryInterface, FindConnectionPoint
  std::uint32_t Cookie = 0; // Advise reply, Unadvise
  std::uint32_t Count = 0;  // Release: references given back
  HRESULT Result = S_OK;    // replies
  HRESULT Scode = S_OK;     // replies of Invoke: the exception's code
  std::u16string Description; // replies: error information
  std::u16string Source;
  TValue Value; // Invoke reply
  std::uint32_t ArgErr = 0;
  std::vector<std::pair<std::uint16_t, TValue>> Outs; // Invoke reply: by-reference arguments
  std::vector<DISPID> Ids;                            // GetIDsOfNames reply
};

// The whole frame: length and payload.
std::string Encode(const TMessage &message);

enum class TDecodeResult {
  Ok,
  BadHeader, // not even the kind and call id: the stream cannot be trusted
  BadBody,   // a call or reply whose body is malformed: answer or drop it
};
TDecodeResult Decode(const std::uint8_t *payload, std::size_t size, TMessage &message);

} // namespace ql::wire
