// The dithered variant of a frame's bitmap: every pixel's colour diffused
// onto the 216-colour web palette (Floyd-Steinberg, serpentine rows), for
// screens that show a palette.
#include "engine/gif/GIFImage.h"
#include "engine/gif/GIFSubImage.h"
#include "engine/gif/dib/DIBWriter.h"
#include "engine/gif/dib/GdiAdapter.h"
#include "engine/gif/reduction/ColorLookup.h"
#include "engine/gif/reduction/Ditherers.h"
#include "engine/gif/reduction/Palettes.h"
#include "platform/base/ScopeExit.h"

#include <vector>

namespace {

const TRect NoRect{0, 0, 0, 0};

// A Floyd-Steinberg ditherer that can pass over a pixel: the pixel takes
// no colour from the walk and hands no error on.
class TSkippingDitherer : public TErrorDiffusionDitherer {
public:
  TSkippingDitherer(int Width, TColorLookup &Lookup)
      : TErrorDiffusionDitherer(Width, Lookup, *DitherKernel(FloydSteinberg)) {}
  void Skip() {
    if (FColumn >= 0 && FColumn < FWidth)
      FColumn += FDirection;
  }
};

} // namespace

std::unique_ptr<TBitmap> TGIFSubImage::CreateDitheredBitmap() {
  auto bitmap = NewFrameBitmap();
  if (IsEmpty())
    return bitmap;
  // The indices written are web palette indices, whatever palette the
  // frame kept before.
  const HPALETTE web = CreateWebPalette();
  const ql::ScopeExit deleteWeb([web] { DeleteGdiObject(web); });
  TDIBWriter writer(bitmap.get(), pf8bit, FWidth, FHeight, web);

  // The colour of every index of the frame's map; indices past it are black.
  TGIFColorMap &map = *ActiveColorMap();
  TGIFColor colors[256] = {};
  for (int i = 0; i < map.Count() && i < 256; ++i)
    colors[i] = map[i];

  const bool buildMask = FMaskStale && FTransparent && !FMask && FGraphicControl;
  FMaskStale = false;
  const BYTE transparent = FGraphicControl ? FGraphicControl->TransparentColorIndex : 0;
  // Transparent pixels are masked when drawn; they keep the web colour
  // nearest to the transparent colour.
  const TGIFColor &key = colors[transparent];
  const BYTE replacement = TNetscapeColorLookup::Index(key.Red, key.Green, key.Blue);
  const int maskRow = (FWidth + 15) / 16 * 2;
  std::vector<BYTE> mask;
  if (buildMask)
    mask.assign(size_t(maskRow) * FHeight, 0);
  bool anyMasked = false;

  TNetscapeColorLookup lookup;
  TSkippingDitherer ditherer(FWidth, lookup);
  const BYTE *src = FData.get();
  for (int row = 0; row < FHeight; ++row, src += FWidth) {
    BYTE *dst = static_cast<BYTE *>(writer.GetScanline(row));
    if (FImage && row % 32 == 0)
      FImage->Progress(this, psRunning, BYTE(MulDivInt(row, 100, FHeight)), false, NoRect,
                       "Rendering...");
    if (buildMask)
      std::fill(dst, dst + FWidth, replacement);
    BYTE *m = buildMask ? mask.data() + size_t(maskRow) * row : nullptr;
    const int step = ditherer.Direction();
    for (int i = 0, x = step > 0 ? 0 : FWidth - 1; i < FWidth; ++i, x += step) {
      if (buildMask && src[x] == transparent) {
        ditherer.Skip();
        m[x / 8] |= BYTE(0x80 >> (x & 7));
        anyMasked = true;
        continue;
      }
      const TGIFColor &c = colors[src[x]];
      BYTE r, g, b;
      dst[x] = ditherer.Dither(c.Red, c.Green, c.Blue, r, g, b);
    }
    ditherer.NextLine();
  }
  if (buildMask && anyMasked)
    FMask = CreateMaskBitmap(FWidth, FHeight, mask.data());
  writer.Finish();
  return bitmap;
}
