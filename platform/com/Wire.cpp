/*
 * Serialises TMessage into frames and parses payloads back. TWriter appends fields in host byte
 * order behind four reserved bytes, which Finish fills with the payload length. TReader walks a
 * ByteView of the payload and latches into failure on the first short or invalid field. Encode and
 * Decode handle the kind and call id, then the per-kind body. EncodeCall and DecodeCall, and
 * likewise EncodeReply and DecodeReply, must keep the same field order for each TOp.
 */
#include "platform/com/Wire.h"

#include "platform/base/ByteView.h"

#include <cstring>

namespace ql::wire {

namespace {

class TWriter {
public:
  // Reserves the four length bytes at the front; Finish overwrites them.
  TWriter() { bytes_.resize(4); }
  void U8(std::uint8_t v) { bytes_.push_back(char(v)); }
  void U16(std::uint16_t v) { Raw(&v, 2); }
  void U32(std::uint32_t v) { Raw(&v, 4); }
  void U64(std::uint64_t v) { Raw(&v, 8); }
  void I32(std::int32_t v) { Raw(&v, 4); }
  void F64(double v) { Raw(&v, 8); }
  void Guid(const GUID &g) { Raw(&g, sizeof g); }
  void Text(const std::u16string &s) {
    // A string is a 32-bit count of UTF-16 units followed by two bytes per unit, with no
    // terminator.
    U32(std::uint32_t(s.size()));
    Raw(s.data(), s.size() * 2);
  }
  void Ref(const TRef &r) {
    // 0 on the wire means the sender owns the object, and TReader::Ref maps it back the same way.
    U8(r.OwnedBySender ? 0 : 1);
    U64(r.Id);
    Guid(r.Iid);
  }
  void Value(const TValue &v) {
    // VT_BYREF is folded back into the type word; the pointed-at value follows as for a by-value
    // argument.
    U16(std::uint16_t(v.Type | (v.ByRef ? VT_BYREF : 0)));
    switch (v.Type) {
    case VT_I2:
    case VT_I4:
    case VT_BOOL:
    case VT_ERROR:
      I32(v.Int);
      break;
    case VT_R8:
      F64(v.Real);
      break;
    case VT_BSTR:
      Text(v.Text);
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      Ref(v.Ref);
      break;
    // EMPTY, NULL and any other type write only the type word.
    default:
      break;
    }
  }
  std::string Finish() {
    // The length excludes the four length bytes themselves: a 10-byte payload gives n = 10 and a
    // 14-byte frame.
    std::uint32_t n = std::uint32_t(bytes_.size() - 4);
    std::memcpy(bytes_.data(), &n, 4); // the hosts are little-endian
    return std::move(bytes_);
  }

private:
  void Raw(const void *p, std::size_t n) { bytes_.append(static_cast<const char *>(p), n); }
  std::string bytes_;
};

// Every read checks what is left; after a failed read all reads fail.
class TReader {
public:
  TReader(const std::uint8_t *p, std::size_t n) : rest_(p, n) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && rest_.empty(); }
  void Invalid() { Fail<int>(); }
  std::uint8_t U8() { return Get<std::uint8_t>(); }
  std::uint16_t U16() { return Get<std::uint16_t>(); }
  std::uint32_t U32() { return Get<std::uint32_t>(); }
  std::uint64_t U64() { return Get<std::uint64_t>(); }
  std::int32_t I32() { return Get<std::int32_t>(); }
  double F64() { return Get<double>(); }
  GUID Guid() { return Get<GUID>(); }
  std::u16string Text() {
    std::uint32_t n = U32();
    // HasArray checks that n two-byte units remain before the string is allocated, so a huge count
    // cannot force a large allocation.
    if (!ok_ || !rest_.HasArray(0, n, 2))
      return Fail<std::u16string>();
    std::u16string s(n, u'\0');
    std::memcpy(s.data(), rest_.data(), std::size_t(n) * 2);
    rest_ = rest_.Sub(std::size_t(n) * 2);
    return s;
  }
  TRef Ref() {
    TRef r;
    std::uint8_t side = U8();
    // Only 0 and 1 are valid owner bytes.
    if (side > 1)
      return Fail<TRef>();
    r.OwnedBySender = side == 0;
    r.Id = U64();
    r.Iid = Guid();
    return r;
  }
  TValue Value() {
    TValue v;
    std::uint16_t vt = U16();
    v.ByRef = (vt & VT_BYREF) != 0;
    v.Type = VARTYPE(vt & ~VT_BYREF);
    switch (v.Type) {
    case VT_EMPTY:
    case VT_NULL:
      break;
    case VT_I2:
    case VT_I4:
    case VT_BOOL:
    case VT_ERROR:
      v.Int = I32();
      // An I2 travels as 32 bits but must fit in 16; an out-of-range value invalidates the
      // message.
      if (v.Type == VT_I2 && (v.Int < -32768 || v.Int > 32767))
        Invalid();
      break;
    case VT_R8:
      v.Real = F64();
      break;
    case VT_BSTR:
      v.Text = Text();
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      v.Ref = Ref();
      break;
    default:
      // Unknown types, including VT_VARIANT and array forms, fail the read.
      Invalid();
    }
    return v;
  }
  // A count of items, each at least minSize bytes, at most limit of them.
  std::size_t Count(std::size_t limit, std::size_t minSize) {
    // Counts are 16-bit on the wire. minSize is the smallest encoding of one item, so a count
    // promising more items than the remaining bytes could hold is refused before any item is read.
    std::uint16_t n = U16();
    if (!ok_ || n > limit || !rest_.HasArray(0, n, minSize))
      return Fail<std::size_t>();
    return n;
  }

private:
  template <typename T> T Fail() {
    // Emptying rest_ makes every later read fail and AtEnd return false.
    ok_ = false;
    rest_ = {};
    return T{};
  }
  template <typename T> T Get() {
    T v{};
    // Copy reads sizeof(T) bytes at offset 0 only if that many remain.
    if (!ok_ || !rest_.Copy(0, v))
      return Fail<T>();
    rest_ = rest_.Sub(sizeof(T));
    return v;
  }
  // What is not read yet.
  ql::ByteView rest_;
  bool ok_ = true;
};

void EncodeCall(TWriter &w, const TMessage &m) {
  w.U64(m.Object);
  w.U8(std::uint8_t(m.Op));
  switch (m.Op) {
  case TOp::CreateInstance:
    w.Guid(m.Iid2);
    w.Guid(m.Iid);
    break;
  case TOp::QueryInterface:
  case TOp::FindConnectionPoint:
    w.Guid(m.Iid);
    break;
  case TOp::GetIDsOfNames:
    // The count is narrowed to 16 bits here; DecodeCall refuses more than MaxNames names or
    // MaxArgs arguments.
    w.U16(std::uint16_t(m.Names.size()));
    for (const auto &n : m.Names)
      w.Text(n);
    break;
  case TOp::Invoke:
    w.I32(m.DispId);
    w.U16(m.Flags);
    w.U16(std::uint16_t(m.Args.size()));
    for (const auto &a : m.Args)
      w.Value(a);
    w.U16(std::uint16_t(m.Named.size()));
    for (DISPID d : m.Named)
      w.I32(d);
    break;
  case TOp::Advise:
    w.Ref(m.Ref);
    break;
  case TOp::Unadvise:
    w.U32(m.Cookie);
    break;
  }
}

void EncodeReply(TWriter &w, const TMessage &m) {
  w.U8(std::uint8_t(m.Op));
  w.I32(m.Result);
  w.Text(m.Description);
  w.Text(m.Source);
  switch (m.Op) {
  case TOp::CreateInstance:
  case TOp::QueryInterface:
  case TOp::FindConnectionPoint:
    w.Ref(m.Ref);
    break;
  case TOp::GetIDsOfNames:
    w.U16(std::uint16_t(m.Ids.size()));
    for (DISPID d : m.Ids)
      w.I32(d);
    break;
  case TOp::Invoke:
    w.I32(m.Scode);
    w.U32(m.ArgErr);
    w.Value(m.Value);
    w.U16(std::uint16_t(m.Outs.size()));
    // Each out value follows the 16-bit index of the argument it belongs to.
    for (const auto &[index, value] : m.Outs) {
      w.U16(index);
      w.Value(value);
    }
    break;
  case TOp::Advise:
    w.U32(m.Cookie);
    break;
  case TOp::Unadvise:
    break;
  }
}

bool KnownOp(std::uint8_t op) {
  // Ops are numbered consecutively from CreateInstance to Unadvise, so a range check suffices.
  return op >= std::uint8_t(TOp::CreateInstance) && op <= std::uint8_t(TOp::Unadvise);
}

void DecodeCall(TReader &r, TMessage &m) {
  m.Object = r.U64();
  std::uint8_t op = r.U8();
  if (!KnownOp(op)) {
    // An unknown op fails the reader, and Decode then reports BadBody.
    r.Invalid();
    return;
  }
  m.Op = TOp(op);
  switch (m.Op) {
  case TOp::CreateInstance:
    m.Iid2 = r.Guid();
    m.Iid = r.Guid();
    break;
  case TOp::QueryInterface:
  case TOp::FindConnectionPoint:
    m.Iid = r.Guid();
    break;
  case TOp::GetIDsOfNames:
    // Each name needs at least its 4-byte length word.
    for (std::size_t i = 0, n = r.Count(MaxNames, 4); i < n; ++i)
      m.Names.push_back(r.Text());
    break;
  case TOp::Invoke: {
    m.DispId = r.I32();
    m.Flags = r.U16();
    // An argument is at least its 2-byte type word, and a named id is exactly 4 bytes.
    for (std::size_t i = 0, n = r.Count(MaxArgs, 2); i < n; ++i)
      m.Args.push_back(r.Value());
    for (std::size_t i = 0, n = r.Count(MaxArgs, 4); i < n; ++i)
      m.Named.push_back(r.I32());
    // More named ids than arguments is refused.
    if (m.Named.size() > m.Args.size())
      r.Invalid();
    break;
  }
  case TOp::Advise:
    m.Ref = r.Ref();
    break;
  case TOp::Unadvise:
    m.Cookie = r.U32();
    break;
  }
}

void DecodeReply(TReader &r, TMessage &m) {
  std::uint8_t op = r.U8();
  if (!KnownOp(op)) {
    r.Invalid();
    return;
  }
  m.Op = TOp(op);
  m.Result = r.I32();
  m.Description = r.Text();
  m.Source = r.Text();
  switch (m.Op) {
  case TOp::CreateInstance:
  case TOp::QueryInterface:
  case TOp::FindConnectionPoint:
    m.Ref = r.Ref();
    break;
  case TOp::GetIDsOfNames:
    for (std::size_t i = 0, n = r.Count(MaxNames, 4); i < n; ++i)
      m.Ids.push_back(r.I32());
    break;
  case TOp::Invoke:
    m.Scode = r.I32();
    m.ArgErr = r.U32();
    m.Value = r.Value();
    // An out entry is at least 4 bytes: the 2-byte index plus a 2-byte type word.
    for (std::size_t i = 0, n = r.Count(MaxArgs, 4); i < n; ++i) {
      std::uint16_t index = r.U16();
      m.Outs.emplace_back(index, r.Value());
    }
    break;
  case TOp::Advise:
    m.Cookie = r.U32();
    break;
  case TOp::Unadvise:
    break;
  }
}

} // namespace

std::string Encode(const TMessage &m) {
  TWriter w;
  w.U8(std::uint8_t(m.Kind));
  w.U32(m.CallId);
  switch (m.Kind) {
  case TKind::Call:
    EncodeCall(w, m);
    break;
  case TKind::Reply:
    EncodeReply(w, m);
    break;
  case TKind::Release:
    w.U64(m.Object);
    w.U32(m.Count);
    break;
  }
  return w.Finish();
}

TDecodeResult Decode(const std::uint8_t *payload, std::size_t size, TMessage &m) {
  // Resetting first means no field from an earlier decode survives into this one.
  m = TMessage{};
  TReader r(payload, size);
  std::uint8_t kind = r.U8();
  m.CallId = r.U32();
  // Only a short header or an unknown kind gives BadHeader; every later failure surfaces as
  // BadBody.
  if (!r.ok() || kind < std::uint8_t(TKind::Call) || kind > std::uint8_t(TKind::Release))
    return TDecodeResult::BadHeader;
  m.Kind = TKind(kind);
  switch (m.Kind) {
  case TKind::Call:
    DecodeCall(r, m);
    break;
  case TKind::Reply:
    DecodeReply(r, m);
    break;
  case TKind::Release:
    m.Object = r.U64();
    m.Count = r.U32();
    break;
  }
  // Trailing bytes after a complete body count as BadBody, as does any failed read.
  return r.AtEnd() ? TDecodeResult::Ok : TDecodeResult::BadBody;
}

} // namespace ql::wire
