// TMetafile: loading, saving, sizing and drawing of enhanced metafiles.
// Windows metafiles, placeable or plain, load as enhanced metafiles.
#include "platform/vcl/graphics/Metafile.h"

#include "platform/base/ByteView.h"
#include "platform/gdi/emf/EnhMetaFile.h"
#include "platform/gdi/GdiDc.h"
#include "platform/vcl/graphics/Canvas.h"

#include <cstdlib>
#include <vector>

namespace {

// Factory for the registry entry that Class() returns; the caller owns the new object.
TGraphic *NewMetafile() {
  return new TMetafile;
}

// Upper bound on a metafile stream: larger ones are refused before any allocation, and the size
// still fits the int that ReadBuffer takes.
constexpr long long kMaxMetafileBytes = 1LL << 30;
// The smallest Windows metafile: its header of nine words.
constexpr long long kWinMetafileHeaderBytes = 18;
constexpr DWORD kPlaceableKey = 0x9AC6CDD7;
// Key, handle, bounding box, units per inch, reserved, checksum.
constexpr size_t kPlaceableBytes = 22;

// MulDiv: value * by / over, rounded half away from zero.
LONG Scale(long long value, long long by, long long over) {
  // The product is kept in long long, and half of over is added on the side of its sign, so
  // Scale(5, 1, 2) gives 3 and Scale(-5, 1, 2) gives -3.
  const long long n = value * by;
  return LONG((n >= 0 ? n + over / 2 : n - over / 2) / over);
}

// A placeable metafile: its header checked by its checksum, the picture's
// size its bounding box at its units per inch.
HENHMETAFILE PlaceableToEnhanced(const std::vector<BYTE> &bytes) {
  // Needs the placeable header plus at least the smallest Windows metafile header after it.
  if (bytes.size() < kPlaceableBytes + 18)
    return nullptr;
  const ql::ByteView header(bytes.data(), bytes.size());
  WORD sum = 0;
  // The checksum is the XOR of the first ten words (bytes 0 to 19), and it must match the word at
  // byte 20.
  for (size_t at = 0; at < 20; at += 2)
    sum = WORD(sum ^ header.U16(at));
  const auto box = [&](size_t word) { return header.I16(6 + word * 2); };
  // The bounding box is four signed words starting at byte 6; llabs lets a box given in reverse
  // order still yield a positive size.
  const long long width = std::llabs(static_cast<long long>(box(2)) - box(0));
  const long long height = std::llabs(static_cast<long long>(box(3)) - box(1));
  const WORD inch = header.U16(14);
  if (sum != header.U16(20) || inch == 0 || width == 0 || height == 0)
    return nullptr;
  // Extents are in hundredths of a millimetre, 2540 to the inch: a box 1440 wide at 1440 units per
  // inch gives (3657600 + 720) / 1440 = 2540.
  const METAFILEPICT picture{MM_ANISOTROPIC, Scale(width, 2540, inch), Scale(height, 2540, inch),
                             nullptr};
  // A tiny box at a high units-per-inch rounds to 0 and is refused: width 1 at 65535 gives (2540 +
  // 32767) / 65535 = 0.
  if (picture.xExt <= 0 || picture.yExt <= 0)
    return nullptr;
  // The bytes after the 22-byte header are the plain Windows metafile that the system converts.
  return SetWinMetaFileBits(UINT(bytes.size() - kPlaceableBytes), bytes.data() + kPlaceableBytes,
                            nullptr, &picture);
}

} // namespace

const TGraphicClass &TMetafile::Class() {
  static const TGraphicClass cls{"TMetafile", NewMetafile};
  return cls;
}

// The object owns handle_, so destroying the object deletes the metafile.
TMetafile::~TMetafile() {
  if (handle_)
    DeleteEnhMetaFile(handle_);
}

int TMetafile::FramePixels(LONG from, LONG to) {
  // MulDiv(to - from, 96, 2540): rounded half away from zero.
  long long v = (long long)to - from;
  long long n = v * 96;
  long long q = (n >= 0 ? n + 1270 : n - 1270) / 2540;
  return int(q);
}

void TMetafile::SetHandle(HENHMETAFILE handle) {
  // Passing the current handle again keeps it, instead of deleting the metafile that was just
  // adopted.
  if (handle_ && handle_ != handle)
    DeleteEnhMetaFile(handle_);
  handle_ = handle;
  // The header is zeroed first, so a handle whose header cannot be read leaves zeros and a 0 x 0
  // size.
  std::memset(&header_, 0, sizeof header_);
  width_ = height_ = 0;
  if (handle_ && GetEnhMetaFileHeader(handle_, sizeof header_, &header_)) {
    width_ = FramePixels(header_.rclFrame.left, header_.rclFrame.right);
    height_ = FramePixels(header_.rclFrame.top, header_.rclFrame.bottom);
  }
  // Listeners are told of every call, including one that empties the object.
  Changed(this);
}

void TMetafile::Clear() {
  SetHandle(nullptr);
}

void TMetafile::LoadFromStream(TStream &stream) {
  // Reads everything from the current position to the end of the stream into one buffer.
  long long size = stream.Size() - stream.Position();
  if (size < kWinMetafileHeaderBytes || size > kMaxMetafileBytes)
    throw EInvalidGraphic("Invalid metafile");
  std::vector<BYTE> bytes(static_cast<size_t>(size));
  stream.ReadBuffer(bytes.data(), int(size));
  HENHMETAFILE h = nullptr;
  // The first 32-bit word picks the format: an enhanced metafile starts with its EMR_HEADER
  // record, a placeable one with its key, and anything else is tried as a plain Windows metafile.
  const DWORD key = ql::ByteView(bytes.data(), bytes.size()).U32(0);
  if (key == EMR_HEADER)
    h = ql::AdoptEnhMetaFileBits(std::move(bytes));
  else if (key == kPlaceableKey)
    h = PlaceableToEnhanced(bytes);
  else
    h = SetWinMetaFileBits(UINT(bytes.size()), bytes.data(), nullptr, nullptr);
  // Every failure throws before SetHandle, so the object keeps its previous metafile.
  if (!h)
    throw EInvalidGraphic("Invalid metafile");
  SetHandle(h);
}

HENHMETAFILE TMetafile::ReleaseHandle() {
  HENHMETAFILE h = handle_;
  // Clearing handle_ first stops SetHandle from deleting the metafile being handed out; SetHandle
  // still resets the header and size and signals the change.
  handle_ = nullptr;
  SetHandle(nullptr);
  return h;
}

void TMetafile::SaveToStream(TStream &stream) {
  if (!handle_)
    return;
  // The first call asks for the size and the second copies the bytes; an empty object writes
  // nothing.
  UINT n = GetEnhMetaFileBits(handle_, 0, nullptr);
  std::vector<BYTE> bytes(n);
  GetEnhMetaFileBits(handle_, n, bytes.data());
  stream.WriteBuffer(bytes.data(), int(bytes.size()));
}

void TMetafile::Assign(TPersistent *source) {
  auto *other = dynamic_cast<TMetafile *>(source);
  if (!other) {
    TGraphic::Assign(source);
    return;
  }
  // Each object owns its own copy, so deleting one never frees the other's metafile.
  HENHMETAFILE copy = other->handle_ ? CopyEnhMetaFileA(other->handle_, nullptr) : nullptr;
  SetHandle(copy);
  // The source's sizes replace the frame-derived ones that SetHandle computed, so a size set
  // through SetWidth or SetHeight carries over.
  width_ = other->width_;
  height_ = other->height_;
}

void TMetafile::SetWidth(int value) {
  if (value == width_)
    return;
  width_ = value;
  Changed(this);
}

void TMetafile::SetHeight(int value) {
  if (value == height_)
    return;
  height_ = value;
  Changed(this);
}

void TMetafile::Draw(TCanvas &canvas, const TRect &rect) {
  if (!handle_)
    return;
  // The metafile is stretched to fill rect.
  PlayEnhMetaFile(canvas.Handle(), handle_, &rect);
}
