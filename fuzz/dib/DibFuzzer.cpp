// Bytes 0-3 choose the colour usage, raster operation, stretch mode and
// geometry; the rest is a packed DIB (BITMAPINFO followed by its bits).
#include "platform/gdi/GdiBitmaps.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 4)
    return 0;
  const std::uint8_t usage = data[0] & 1, rop = data[1], mode = std::uint8_t(1 + data[2] % 4),
                     geometry = data[3];
  const BYTE *dib = data + 4;
  const std::size_t dibSize = size - 4;
  GdiPalette palette;
  palette.entries = ql::DefaultPaletteEntries();
  ql::DibInfo info;
  if (!ql::ParseDibInfo(dib, dibSize, usage, &palette, info))
    return 0;
  // Keep each run fast: the decoder's own limit is far larger.
  if ((long long)info.width * info.height > (1 << 20))
    return 0;
  const std::size_t at = info.infoBytes < dibSize ? info.infoBytes : dibSize;
  ql::Pixels32 px;
  if (!ql::DecodeDib(info, dib + at, dibSize - at, px))
    return 0;
  GdiBitmap native;
  ql::DecodeDibNative(info, dib + at, dibSize - at, native);

  GdiBitmap target;
  ql::AllocateBitmap(target, 16, 16, (geometry & 0x80) ? 8 : 24);
  if (target.bitsPerPixel == 8)
    target.colors = ql::HalftoneColorTable();
  ql::BlitSurface surface{&target};
  if (geometry & 0x40) {
    surface.clipped = true;
    surface.clip = {RECT{2, 2, 9, 7}, RECT{10, 0, 30, 3}};
  }
  ql::BlitOp op;
  op.rop = DWORD(rop) << 16;
  op.stretchMode = mode;
  op.pattern.kind = ql::BlitPattern::Solid;
  op.pattern.color = 0x336699;
  const int dw = (geometry & 1) ? -20 : 13, dh = (geometry & 2) ? -5 : 17;
  ql::StretchBlitDevice(surface, 1, 2, dw, dh, &px, 0, 0, px.width, px.height, op);
  // The picture as its own mask, as a colour key and as alpha.
  op.mask = &px;
  op.rop = MAKEROP4(SRCCOPY, DWORD(rop) << 16);
  ql::StretchBlitDevice(surface, -3, -3, 40, 9, &px, 1, 1, px.width - 1, px.height, op);
  op.mask = nullptr;
  op.kind = (geometry & 4) ? ql::BlitOp::Alpha : ql::BlitOp::Transparent;
  op.blend.AlphaFormat = AC_SRC_ALPHA;
  op.transparentKey = px.px.empty() ? 0 : px.px[0];
  ql::StretchBlitDevice(surface, 0, 0, 16, 16, &px, 0, 0, px.width, px.height, op);
  const double m[6] = {0.7, 0.7, -0.7, 0.7, 8, 0};
  op.kind = ql::BlitOp::Rop;
  ql::AffineBlitDevice(surface, m, px, 0, 0, px.width, px.height, op);
  return 0;
}
