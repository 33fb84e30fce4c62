// TIcon and the icon file format it reads and writes.
#include "platform/vcl/graphics/Icon.h"

#include "platform/base/ByteView.h"
#include "platform/base/ScopeExit.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/graphics/Canvas.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// In bytes: the file directory (reserved, type, count), one directory entry, and the DIB header
// that each image must start with.
constexpr size_t kDirBytes = 6, kEntryBytes = 16, kInfoBytes = 40;

[[noreturn]] void InvalidIcon() {
  throw EInvalidGraphic("Icon image is not valid");
}

// Little-endian, low byte first: 0x1234 is written as 34 12.
void Put16(std::vector<BYTE> &out, unsigned v) {
  out.push_back(BYTE(v));
  out.push_back(BYTE(v >> 8));
}
void Put32(std::vector<BYTE> &out, DWORD v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void DeleteBitmap(HBITMAP handle) {
  if (handle)
    DeleteObject(handle);
}

// Both bitmaps are registered to get handles, and each handle is deleted on every way out,
// including after the icon is made or when EOutOfResources is thrown.
HICON MakeIcon(std::unique_ptr<GdiBitmap> color, std::unique_ptr<GdiBitmap> mask) {
  const HBITMAP colorHandle = GdiRegister(std::move(color));
  const ql::ScopeExit deleteColor([colorHandle] { DeleteBitmap(colorHandle); });
  const HBITMAP maskHandle = GdiRegister(std::move(mask));
  const ql::ScopeExit deleteMask([maskHandle] { DeleteBitmap(maskHandle); });
  // TRUE makes an icon rather than a cursor, so the hotspot fields are 0.
  ICONINFO info{TRUE, 0, 0, maskHandle, colorHandle};
  HICON icon = CreateIconIndirect(&info);
  if (!icon)
    throw EOutOfResources("Out of system resources");
  return icon;
}

// The AND mask of an image that stores none: transparent where a 32-bit
// pixel's alpha is 0.
void MaskFromAlpha(const GdiBitmap &color, GdiBitmap &mask) {
  // A set mask bit means transparent: pixel x sets bit 0x80 >> (x & 7) of byte x / 8, so x = 10
  // sets 0x20 in byte 1.
  for (int y = 0; y < color.height; ++y) {
    const BYTE *src = color.row(y);
    BYTE *dst = mask.row(y);
    for (int x = 0; x < color.width; ++x)
      if (src[x * 4 + 3] == 0)
        dst[x / 8] |= BYTE(0x80 >> (x & 7));
  }
}

// Rows of a bitmap bottom-up, as a DIB stores them.
void PutRows(std::vector<BYTE> &out, const GdiBitmap &bmp, int first, int count) {
  // Writes whole rows of the bitmap's stride, from row first + count - 1 down to row first.
  const size_t stride = size_t(GdiBitmap::StrideFor(bmp.width, bmp.bitsPerPixel));
  for (int y = first + count - 1; y >= first; --y)
    out.insert(out.end(), bmp.row(y), bmp.row(y) + stride);
}

} // namespace

namespace ql {

HICON ReadIconFile(const BYTE *data, size_t size) {
  const ByteView file(data, size);
  // The file needs at least the directory and one entry, and it may not exceed the size cap.
  if (file.size() < kDirBytes + kEntryBytes || size > kMaxIconFileBytes)
    InvalidIcon();
  // The directory must have reserved 0, type 1 and at least one image; only the first entry is
  // used.
  if (file.U16(0) != 0 || file.U16(2) != 1 || file.U16(4) == 0)
    InvalidIcon();
  // The first entry's image size is at +8 and its file offset at +12.
  const size_t bytes = file.U32(kDirBytes + 8), offset = file.U32(kDirBytes + 12);
  if (!file.Has(offset, bytes))
    InvalidIcon();
  const ByteView header = file.Sub(offset, bytes);
  const BYTE *image = header.data();
  static const BYTE kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // A PNG signature at the image start is refused with its own message, before the DIB header
  // checks.
  if (bytes >= sizeof kPng && std::memcmp(image, kPng, sizeof kPng) == 0)
    throw EInvalidGraphic("PNG-compressed icon images are not supported");
  // Only the 40-byte header form is accepted.
  if (bytes < kInfoBytes || header.U32(0) != kInfoBytes)
    InvalidIcon();
  // The height field covers the colour rows and the mask rows, so a 32×32 icon stores 64.
  const LONG width = header.I32(4), doubleHeight = header.I32(8);
  const int bitCount = header.U16(14);
  const DWORD compression = header.U32(16);
  const bool knownBits =
      bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32;
  if (width <= 0 || width > kMaxIconSide || doubleHeight < 2 || doubleHeight > 2 * kMaxIconSide ||
      !knownBits || compression != BI_RGB)
    InvalidIcon();
  // An odd stored height rounds down: 65 gives 32.
  const int height = int(doubleHeight / 2);
  // The header describes colour rows and mask rows together; the colour
  // image alone is read with its own height.
  std::vector<BYTE> info(image, image + bytes);
  const LONG imageHeight = height;
  // A copy is patched, so the caller's bytes stay unchanged.
  std::memcpy(info.data() + 8, &imageHeight, 4);
  DibInfo dib;
  if (!ParseDibInfo(info.data(), info.size(), DIB_RGB_COLORS, nullptr, dib))
    InvalidIcon();
  // The colour pixels follow the header and colour table. The bounds are tested by subtraction, so
  // a large offset cannot wrap the sum.
  const size_t colorAt = dib.infoBytes, colorBytes = dib.imageBytes();
  if (colorAt > bytes || colorBytes > bytes - colorAt)
    InvalidIcon();
  auto color = std::make_unique<GdiBitmap>();
  if (!DecodeDibNative(dib, image + colorAt, colorBytes, *color) || color->width != int(width) ||
      color->height != height)
    InvalidIcon();
  auto mask = std::make_unique<GdiBitmap>();
  if (!AllocateBitmap(*mask, int(width), height, 1))
    InvalidIcon();
  // The mask rows follow the colour rows and are stored bottom-up, so file row y lands in bitmap
  // row height - 1 - y.
  const size_t maskAt = colorAt + colorBytes;
  const size_t maskStride = size_t(GdiBitmap::StrideFor(int(width), 1));
  if (bytes - maskAt >= maskStride * size_t(height)) {
    for (int y = 0; y < height; ++y)
      std::memcpy(mask->row(height - 1 - y), image + maskAt + size_t(y) * maskStride, maskStride);
  } else if (bitCount == 32) {
    MaskFromAlpha(*color, *mask);
  } else {
    InvalidIcon();
  }
  return MakeIcon(std::move(color), std::move(mask));
}

std::vector<BYTE> WriteIconFile(HICON icon) {
  ICONINFO info{};
  // The bitmaps that GetIconInfo returns are deleted on every way out by the scope-exit below.
  if (!GetIconInfo(icon, &info))
    throw EInvalidGraphic("Icon image is not valid");
  const ql::ScopeExit release([&info] {
    DeleteBitmap(info.hbmMask);
    DeleteBitmap(info.hbmColor);
  });
  const GdiBitmap *mask = GdiLookupAs<GdiBitmap>(info.hbmMask, OBJ_BITMAP);
  const GdiBitmap *color =
      info.hbmColor ? GdiLookupAs<GdiBitmap>(info.hbmColor, OBJ_BITMAP) : nullptr;
  if (!mask)
    InvalidIcon();
  const int width = mask->width;
  // With no colour bitmap, the mask bitmap holds the AND rows and then the XOR rows, so the image
  // height is half the mask height.
  const int height = color ? color->height : mask->height / 2;
  // The colour image: indexed and 24/32-bit images as they are, other
  // formats as 24 bits; a monochrome icon's XOR half as a 1-bit image.
  GdiBitmap converted;
  const GdiBitmap *xorImage = color;
  int xorFirst = 0;
  std::vector<RGBQUAD> table;
  if (!color) {
    xorImage = mask;
    xorFirst = height;
    table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  } else if (color->bitsPerPixel <= 8) {
    table = color->colors;
    if (table.empty() && color->bitsPerPixel == 1)
      table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    // The table is padded to 2^bits entries: a 4-bit image with 6 colours gets 16, the rest black.
    table.resize(size_t(1) << color->bitsPerPixel, RGBQUAD{0, 0, 0, 0});
  } else if (color->bitsPerPixel != 24 && !(color->bitsPerPixel == 32 && color->redMask == 0)) {
    if (!ConvertBitmap(*color, 24, {}, converted))
      InvalidIcon();
    xorImage = &converted;
  }
  const int bits = xorImage->bitsPerPixel;
  const size_t xorBytes = size_t(GdiBitmap::StrideFor(width, bits)) * size_t(height);
  const size_t andBytes = size_t(GdiBitmap::StrideFor(width, 1)) * size_t(height);
  // Header, colour table at 4 bytes an entry, XOR rows, then AND rows: an 8-bit image adds 1024
  // bytes of table.
  const size_t imageBytes = kInfoBytes + table.size() * 4 + xorBytes + andBytes;
  std::vector<BYTE> out;
  out.reserve(kDirBytes + kEntryBytes + imageBytes);
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 1);
  // The entry's width and height bytes store 256 and above as 0.
  out.push_back(BYTE(width < 256 ? width : 0));
  out.push_back(BYTE(height < 256 ? height : 0));
  // The colour count is 2^bits below 8 bits (4 bits gives 16), otherwise 0.
  out.push_back(BYTE(bits < 8 ? 1 << bits : 0));
  out.push_back(0);
  Put16(out, 1);
  Put16(out, unsigned(bits));
  Put32(out, DWORD(imageBytes));
  // The image starts right after the directory and its single entry, at byte 22.
  Put32(out, DWORD(kDirBytes + kEntryBytes));
  Put32(out, kInfoBytes);
  Put32(out, DWORD(width));
  // The height is doubled to cover the mask rows, as ReadIconFile expects.
  Put32(out, DWORD(height * 2));
  Put16(out, 1);
  Put16(out, unsigned(bits));
  Put32(out, BI_RGB);
  Put32(out, DWORD(xorBytes + andBytes));
  // The resolution and colour-count fields are left 0.
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  for (const RGBQUAD &q : table) {
    out.push_back(q.rgbBlue);
    out.push_back(q.rgbGreen);
    out.push_back(q.rgbRed);
    // Each table entry's fourth byte is written as 0, whatever the source held.
    out.push_back(0);
  }
  // The XOR rows go first and the AND rows after them, each bottom-up.
  PutRows(out, *xorImage, xorFirst, height);
  PutRows(out, *mask, 0, height);
  return out;
}

} // namespace ql

namespace {
TGraphic *NewIcon() {
  return new TIcon;
}
} // namespace

const TGraphicClass &TIcon::Class() {
  static const TGraphicClass cls{"TIcon", NewIcon};
  return cls;
}

TIcon::~TIcon() {
  if (handle_)
    DestroyIcon(handle_);
}

void TIcon::Reset(HICON handle, std::vector<BYTE> file) {
  // Handing back the handle already held keeps it alive.
  if (handle_ && handle_ != handle)
    DestroyIcon(handle_);
  handle_ = handle;
  file_ = std::move(file);
}

void TIcon::Assign(TPersistent *source) {
  if (source == this)
    return;
  // A null source empties the icon and still raises OnChange.
  if (!source) {
    Reset(nullptr, {});
    Changed(this);
    return;
  }
  if (auto *icon = dynamic_cast<TIcon *>(source)) {
    // CopyIcon gives this object its own handle, so each side destroys only its own.
    HICON copy = icon->handle_ ? CopyIcon(icon->handle_) : nullptr;
    if (icon->handle_ && !copy)
      throw EOutOfResources("Out of system resources");
    Reset(copy, icon->file_);
    width_ = icon->width_;
    height_ = icon->height_;
    Changed(this);
    return;
  }
  // Other sources go to the base class's Assign.
  TGraphic::Assign(source);
}

void TIcon::LoadFromStream(TStream &stream) {
  const long long available = stream.Size() - stream.Position();
  if (available < (long long)kDirBytes)
    InvalidIcon();
  // Only as many bytes as the directory's images reach are read, each
  // checked against what the stream holds.
  std::vector<BYTE> file(kDirBytes);
  stream.ReadBuffer(file.data(), int(kDirBytes));
  const ql::ByteView directory(file.data(), file.size());
  const size_t count = directory.U16(4);
  if (directory.U16(0) != 0 || directory.U16(2) != 1 || count == 0)
    InvalidIcon();
  // The whole directory must fit what remains: 3 entries need 6 + 48 = 54 bytes.
  const size_t dirEnd = kDirBytes + count * kEntryBytes;
  if ((long long)dirEnd > available)
    InvalidIcon();
  file.resize(dirEnd);
  stream.ReadBuffer(file.data() + kDirBytes, int(dirEnd - kDirBytes));
  size_t end = dirEnd;
  const ql::ByteView entries(file.data(), file.size());
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = kDirBytes + i * kEntryBytes;
    // Offset plus size is summed in 64 bits, so two large 32-bit fields cannot wrap.
    const unsigned long long reach =
        (unsigned long long)entries.U32(entry + 12) + entries.U32(entry + 8);
    if (reach > (unsigned long long)available || reach > ql::kMaxIconFileBytes)
      InvalidIcon();
    // The file is read up to the farthest image end of any entry.
    end = std::max(end, size_t(reach));
  }
  file.resize(end);
  if (end > dirEnd)
    stream.ReadBuffer(file.data() + dirEnd, int(end - dirEnd));
  // A throw here leaves the icon as it was, because Reset comes only after.
  HICON handle = ql::ReadIconFile(file.data(), file.size());
  Reset(handle, std::move(file));
  Changed(this);
}

void TIcon::SaveToStream(TStream &stream) {
  if (!handle_)
    return;
  // An icon set by handle has no file bytes, so they are built from the handle; an empty icon
  // writes nothing.
  const std::vector<BYTE> bytes = file_.empty() ? ql::WriteIconFile(handle_) : file_;
  stream.WriteBuffer(bytes.data(), int(bytes.size()));
}

void TIcon::LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) {
  throw EInvalidGraphicOperation("Clipboard does not support Icons");
}

void TIcon::SaveToClipboardFormat(WORD &format, HANDLE &data, HPALETTE &palette) {
  throw EInvalidGraphicOperation("Clipboard does not support Icons");
}

int TIcon::GetWidth() const {
  const GdiIcon *icon = ql::IconOf(handle_);
  // The size is the icon's own when IconOf finds one, otherwise the size asked for while empty.
  return icon ? icon->width() : width_;
}

int TIcon::GetHeight() const {
  const GdiIcon *icon = ql::IconOf(handle_);
  return icon ? icon->height() : height_;
}

void TIcon::SetWidth(int value) {
  // Asking for the current size does nothing, even on a loaded icon.
  if (value == GetWidth())
    return;
  if (handle_)
    throw EInvalidGraphicOperation("Cannot change the size of an icon");
  width_ = value;
}

void TIcon::SetHeight(int value) {
  if (value == GetHeight())
    return;
  if (handle_)
    throw EInvalidGraphicOperation("Cannot change the size of an icon");
  height_ = value;
}

void TIcon::SetHandle(HICON handle) {
  // The same handle again is ignored, so Reset does not destroy it.
  if (handle == handle_)
    return;
  Reset(handle, {});
  Changed(this);
}

HICON TIcon::ReleaseHandle() {
  HICON handle = handle_;
  // The handle is not destroyed here: the caller now owns it.
  handle_ = nullptr;
  file_.clear();
  return handle;
}

void TIcon::Draw(TCanvas &canvas, const TRect &rect) {
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // An empty icon or a rectangle with zero width or height draws nothing.
  if (!handle_ || width == 0 || height == 0)
    return;
  if (!DrawIconEx(canvas.Handle(), rect.left, rect.top, handle_, width, height, 0, nullptr,
                  DI_NORMAL))
    throw EInvalidGraphicOperation("Cannot draw the icon");
}
