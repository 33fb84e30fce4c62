#pragma once
// A read-only view of bytes from outside (metafile records, DIBs, streams,
// spool and job files) with little-endian reads that check their bounds: a
// read that does not fit gives 0 and never touches memory past the view.
#include "platform/base/WinTypes.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ql {

class ByteView {
public:
  ByteView() = default;
  ByteView(const void *data, size_t size) : p_(static_cast<const BYTE *>(data)), size_(data ? size : 0) {}

  const BYTE *data() const { return p_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // True when bytes bytes start at offset inside the view, without overflow.
  bool Has(size_t offset, size_t bytes) const { return offset <= size_ && bytes <= size_ - offset; }
  // Room for count items of itemSize at offset, without overflow.
  bool HasArray(size_t offset, size_t count, size_t itemSize) const {
    if (offset > size_)
      return false;
    return itemSize == 0 || count <= (size_ - offset) / itemSize;
  }
  // The bytes at offset, or null when they do not fit.
  const BYTE *At(size_t offset, size_t bytes) const { return Has(offset, bytes) ? p_ + offset : nullptr; }
  // The part from offset of at most bytes bytes (empty past the end).
  ByteView Sub(size_t offset, size_t bytes = SIZE_MAX) const {
    if (offset > size_)
      return {};
    return ByteView(p_ + offset, bytes < size_ - offset ? bytes : size_ - offset);
  }

  BYTE U8(size_t o) const { return Has(o, 1) ? p_[o] : 0; }
  WORD U16(size_t o) const { return WORD(Read<2>(o)); }
  DWORD U32(size_t o) const { return DWORD(Read<4>(o)); }
  uint64_t U64(size_t o) const { return Read<8>(o); }
  SHORT I16(size_t o) const { return SHORT(U16(o)); }
  LONG I32(size_t o) const { return LONG(U32(o)); }
  float F32(size_t o) const {
    const DWORD bits = U32(o);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  double F64(size_t o) const {
    const uint64_t bits = U64(o);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  // A structure copied out of the view; false (and value untouched) when it
  // does not fit. For plain structures laid out as the bytes are.
  template <class T> bool Copy(size_t o, T &value) const {
    if (!Has(o, sizeof(T)))
      return false;
    std::memcpy(&value, p_ + o, sizeof(T));
    return true;
  }

private:
  template <size_t N> uint64_t Read(size_t o) const {
    if (!Has(o, N))
      return 0;
    static_assert(std::endian::native == std::endian::little, "reads assume a little-endian host");
    uint64_t v = 0;
    std::memcpy(&v, p_ + o, N);
    return v;
  }

  const BYTE *p_ = nullptr;
  size_t size_ = 0;
};

} // namespace ql
