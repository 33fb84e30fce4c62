// TBitmap BMP streams: "BM", the file header, a 40-byte info header, the
// colour table and the rows bottom-up.
#include "platform/vcl/graphics/Bitmap.h"

#include "platform/base/ByteView.h"
#include "platform/vcl/graphics/Canvas.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

const char kInvalidBitmap[] = "Bitmap image is not valid";

// Little-endian, as BMP headers are: 0x4D42 is written 0x42, 0x4D, giving "BM".
void Put16(std::vector<BYTE> &out, DWORD v) {
  out.push_back(BYTE(v));
  out.push_back(BYTE(v >> 8));
}
void Put32(std::vector<BYTE> &out, DWORD v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool CustomMasks(const GdiBitmap &b) {
  // All masks zero means plain BI_RGB.
  if (!(b.redMask | b.greenMask | b.blueMask))
    return false;
  // At 16 bits only 5-5-5 is the default layout, so 5-6-5 is written with BI_BITFIELDS; at other
  // depths only 8-8-8 is.
  if (b.bitsPerPixel == 16)
    return !(b.redMask == 0x7C00 && b.greenMask == 0x3E0 && b.blueMask == 0x1F);
  return !(b.redMask == 0xFF0000 && b.greenMask == 0xFF00 && b.blueMask == 0xFF);
}

// The next size bytes of a memory stream where they lie; empty for other
// streams. The caller moves the position past what it uses.
std::span<const BYTE> InPlace(TStream &stream, size_t size) {
  auto *memory = dynamic_cast<TCustomMemoryStream *>(&stream);
  if (!memory)
    return {};
  // The caller asks only for bytes up to the end of the stream, so the span lies inside the
  // stream's buffer.
  return {static_cast<const BYTE *>(memory->Memory()) + memory->Position(), size};
}

} // namespace

void TBitmap::SaveToStream(TStream &stream) {
  const GdiBitmap &b = Pixels();
  const bool masks = CustomMasks(b);
  const DWORD colors = b.bitsPerPixel <= 8 ? DWORD(b.colors.size()) : 0;
  // For an 8-bit image with 256 colours: 14 + 40 + 256 * 4 = 1078; for 16-bit 5-6-5: 14 + 40 + 12
  // = 66.
  const DWORD offBits = 14 + 40 + (masks ? 12 : 0) + colors * 4;
  const DWORD imageSize = DWORD(b.stride) * DWORD(b.height);
  std::vector<BYTE> head;
  Put16(head, 0x4D42); // "BM"
  Put32(head, offBits + imageSize);
  Put32(head, 0);
  Put32(head, offBits);
  Put32(head, 40);
  Put32(head, DWORD(b.width));
  // Height is written positive, so readers take the rows as bottom-up.
  Put32(head, DWORD(b.height));
  Put16(head, 1);
  Put16(head, DWORD(b.bitsPerPixel));
  Put32(head, masks ? BI_BITFIELDS : BI_RGB);
  Put32(head, imageSize);
  Put32(head, 0);
  Put32(head, 0);
  Put32(head, colors);
  Put32(head, 0);
  if (masks) {
    Put32(head, b.redMask);
    Put32(head, b.greenMask);
    Put32(head, b.blueMask);
  }
  for (DWORD i = 0; i < colors; ++i) {
    const RGBQUAD &q = b.colors[i];
    head.insert(head.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
  }
  stream.WriteBuffer(head.data(), int(head.size()));
  // Rows are written from y = Height - 1 down to 0 to give the bottom-up order; a zero stride
  // writes no rows.
  for (int y = b.height - 1; y >= 0 && b.stride > 0; --y)
    stream.WriteBuffer(b.row(y), b.stride);
}

void TBitmap::LoadFromStream(TStream &stream) {
  const long long start = stream.Position();
  const long long available = stream.Size() - start;
  BYTE fileHeader[14];
  // 26 bytes is the file header plus the smallest (12-byte) info header; anything shorter, or
  // without "BM", is rejected.
  if (available < 14 + 12 || stream.Read(fileHeader, 14) != 14 || fileHeader[0] != 'B' ||
      fileHeader[1] != 'M')
    throw EInvalidGraphic(kInvalidBitmap);
  // bfOffBits, at offset 10 of the file header.
  const DWORD offBits = ql::ByteView(fileHeader, sizeof fileHeader).U32(10);
  // Everything after the file header, up to what a bitmap may hold.
  const long long cap = ql::kMaxBitmapBytes + 0x20000;
  // Offsets from here on count from the end of the file header, which is why 14 is subtracted from
  // bfOffBits below.
  const size_t size = size_t(std::min(available - 14, cap));
  // A memory stream is read in place, any other into a copy.
  std::vector<BYTE> copy;
  std::span<const BYTE> data = InPlace(stream, size);
  if (data.empty()) {
    copy.resize(size);
    if (stream.Read(copy.data(), int(size)) != int(size))
      throw EInvalidGraphic(kInvalidBitmap);
    data = copy;
  }
  ql::DibInfo info;
  if (!ql::ParseDibInfo(data.data(), data.size(), DIB_RGB_COLORS, nullptr, info))
    throw EInvalidGraphic(kInvalidBitmap);
  // The bits start at bfOffBits when it points past the header and table.
  size_t bitsAt = info.infoBytes;
  // bfOffBits is used only when it lies past the info header and table and inside the data:
  // offBits 1078 with infoBytes 1064 gives bitsAt 1064; otherwise the bits follow the table
  // directly.
  if (offBits >= 14 + info.infoBytes && offBits - 14 < data.size())
    bitsAt = offBits - 14;
  if (bitsAt > data.size())
    throw EInvalidGraphic(kInvalidBitmap);
  GdiBitmap next;
  if (!ql::DecodeDibNative(info, data.data() + bitsAt, data.size() - bitsAt, next))
    throw EInvalidGraphic(kInvalidBitmap);
  // Indexed images get a table of colorsUsed entries, at least one.
  if (info.bitCount <= 8)
    next.colors.resize(std::max<size_t>(info.colorsUsed, 1));
  const bool rle = info.compression == BI_RLE4 || info.compression == BI_RLE8;
  const size_t imageSize = ql::ByteView(data.data(), data.size()).U32(20);
  // RLE data has no length from the dimensions, so biSizeImage (offset 20 of the info header) is
  // used, capped by what remains; other images use their computed size.
  size_t used = bitsAt + (rle ? std::min(data.size() - bitsAt, imageSize) : info.imageBytes());
  // The stream is left just after the bitmap, so any following data can be read.
  stream.Seek(start + 14 + (long long)std::min(used, data.size()), soFromBeginning);

  if (canvas_)
    canvas_->FreeHandle();
  GdiBitmap &own = PixelsForWrite();
  own.width = next.width;
  own.height = next.height;
  own.bitsPerPixel = next.bitsPerPixel;
  own.stride = next.stride;
  own.bits.swap(next.bits);
  own.colors.swap(next.colors);
  own.redMask = next.redMask;
  own.greenMask = next.greenMask;
  own.blueMask = next.blueMask;
  own.bottomUp = next.bottomUp;
  // A loaded image is a DIB, and a palette from before the load no longer matches the new table,
  // so it is dropped and PaletteModified cleared.
  SetHandleType(bmDIB);
  SetPalette(nullptr);
  PaletteModified = false;
  Changed(this);
}
