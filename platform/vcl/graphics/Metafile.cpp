// TMetafile: loading, saving, sizing and drawing of enhanced metafiles.
#include "platform/vcl/graphics/Metafile.h"

#include "platform/gdi/EnhMetaFile.h"
#include "platform/gdi/GdiDc.h"
#include "platform/vcl/graphics/Canvas.h"

#include <cstring>
#include <vector>

namespace {

TGraphic *NewMetafile() {
  return new TMetafile;
}

constexpr long long kMaxMetafileBytes = 1LL << 30;

} // namespace

const TGraphicClass &TMetafile::Class() {
  static const TGraphicClass cls{"TMetafile", NewMetafile};
  return cls;
}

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
  if (handle_ && handle_ != handle)
    DeleteEnhMetaFile(handle_);
  handle_ = handle;
  std::memset(&header_, 0, sizeof header_);
  width_ = height_ = 0;
  if (handle_ && GetEnhMetaFileHeader(handle_, sizeof header_, &header_)) {
    width_ = FramePixels(header_.rclFrame.left, header_.rclFrame.right);
    height_ = FramePixels(header_.rclFrame.top, header_.rclFrame.bottom);
  }
  Changed(this);
}

void TMetafile::Clear() {
  SetHandle(nullptr);
}

void TMetafile::LoadFromStream(TStream &stream) {
  long long size = stream.Size() - stream.Position();
  if (size < 88 || size > kMaxMetafileBytes)
    throw EInvalidGraphic("Invalid metafile");
  std::vector<BYTE> bytes(static_cast<size_t>(size));
  stream.ReadBuffer(bytes.data(), int(size));
  HENHMETAFILE h = ql::AdoptEnhMetaFileBits(std::move(bytes));
  if (!h)
    throw EInvalidGraphic("Invalid metafile");
  SetHandle(h);
}

void TMetafile::SaveToStream(TStream &stream) {
  if (!handle_)
    return;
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
  HENHMETAFILE copy = other->handle_ ? CopyEnhMetaFileA(other->handle_, nullptr) : nullptr;
  SetHandle(copy);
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
  PlayEnhMetaFile(canvas.Handle(), handle_, &rect);
}
