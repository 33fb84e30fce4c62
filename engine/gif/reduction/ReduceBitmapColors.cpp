#include "engine/gif/dib/DIBReader.h"
#include "engine/gif/dib/DIBWriter.h"
#include "engine/gif/dib/GdiAdapter.h"
#include "engine/gif/reduction/ColorLookup.h"
#include "engine/gif/reduction/ColorReduction.h"
#include "engine/gif/reduction/DitherEngine.h"
#include "engine/gif/reduction/Ditherers.h"
#include "engine/gif/reduction/Palettes.h"
#include "platform/gdi/GdiBitmaps.h"

#include <cstdint>
#include <cstring>
#include <typeinfo>

namespace {
// Deletes the palette on every way out.
struct PaletteOwner {
  HPALETTE handle = nullptr;
  ~PaletteOwner() {
    if (handle)
      DeleteGdiObject(handle);
  }
};

HPALETTE MakeMethodPalette(TColorReduction method, TDIB &reader, TBitmap *source, int bits,
                           HPALETTE custom) {
  switch (method) {
  case SystemColors20:
    return MakePalette(ql::DefaultPaletteEntries());
  case HalftonePalette:
    return CreateScreenHalftonePalette();
  case FourGrays:
    return CreateFourGrayPalette();
  case BlackWhite:
    return CreateBlackWhitePalette();
  case Grays256:
    return CreateGrayPalette();
  case WebPalette216:
    return CreateWebPalette();
  case OctreePalette:
    return CreateOctreePalette(reader, 1 << bits, 8, false);
  case OctreeWithSystemColors:
    return CreateOctreeSystemPalette(source, 256, 8, true);
  case CustomPalette:
    return MakePalette(PaletteEntries(custom));
  default:
    return nullptr;
  }
}

std::unique_ptr<TColorLookup> MakeLookup(TColorReduction method, HPALETTE palette) {
  switch (method) {
  case BlackWhite:
    return std::make_unique<TMonochromeLookup>();
  case Grays256:
    return std::make_unique<TGrayScaleLookup>();
  case WebPalette216:
    return std::make_unique<TNetscapeColorLookup>();
  default:
    return std::make_unique<TFastColorLookup>(palette);
  }
}

// The nearest-colour walk of the two lookups the page writer uses, without
// a virtual call per pixel. A colour's index never changes while the lookup
// lives, so the order of the pixels does not matter, a pixel of the colour
// of the one before it takes that one's index without asking again, and a
// run of that colour is taken eight pixels at a time.
template <class Index>
void WalkNearest(TDIB &reader, TDIB &writer, int width, int height, Index index) {
  // Runs are looked for once a colour has come this many times in a row.
  constexpr int RunAfter = 4;
  std::uint32_t last = 0xFFFFFFFF; // no colour
  BYTE found = 0;
  int repeats = 0;
  std::uint32_t inRun = 0xFFFFFFFF; // the colour run holds
  BYTE run[24] = {};                // eight pixels of it
  auto colorAt = [](const BYTE *p) {
    return p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
  };
  for (int row = 0; row < height; ++row) {
    const BYTE *src = static_cast<const BYTE *>(reader.GetScanline(row));
    BYTE *dst = static_cast<BYTE *>(writer.GetScanline(row));
    for (int x = 0; x < width;) {
      const std::uint32_t color = colorAt(src);
      if (color != last) {
        last = color;
        found = index(src[2], src[1], src[0]);
        repeats = 0;
      } else if (++repeats >= RunAfter && width - x >= 8) {
        if (inRun != color) {
          for (int i = 0; i < 24; i += 3)
            std::memcpy(run + i, src, 3);
          inRun = color;
        }
        while (width - x >= 8 && std::memcmp(src, run, sizeof run) == 0) {
          std::memset(dst + x, found, 8);
          x += 8;
          src += sizeof run;
        }
        if (x == width)
          break;
        if (colorAt(src) != last)
          continue; // a new colour: looked up next
      }
      dst[x++] = found;
      src += 3;
    }
  }
}

// The web palette's index is a few operations: no cache pays for itself.
void WalkWebPalette(TDIB &reader, TDIB &writer, int width, int height) {
  for (int row = 0; row < height; ++row) {
    const BYTE *src = static_cast<const BYTE *>(reader.GetScanline(row));
    BYTE *dst = static_cast<BYTE *>(writer.GetScanline(row));
    for (int x = 0; x < width; ++x, src += 3)
      dst[x] = TNetscapeColorLookup::Index(src[2], src[1], src[0]);
  }
}

void Walk(TDIB &reader, TDIB &writer, TDitherEngine &ditherer, int width, int height) {
  for (int row = 0; row < height; ++row) {
    const BYTE *src = static_cast<const BYTE *>(reader.GetScanline(row));
    BYTE *dst = static_cast<BYTE *>(writer.GetScanline(row));
    while (ditherer.Column() >= 0 && ditherer.Column() < width) {
      int x = ditherer.Column();
      BYTE r, g, b;
      dst[x] = ditherer.Dither(src[3 * x + 2], src[3 * x + 1], src[3 * x], r, g, b);
    }
    ditherer.NextLine();
  }
}
} // namespace

std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap *Bitmap, TColorReduction ReductionMethod,
                                            TDitherMode DitherMethod, int ReductionBits,
                                            HPALETTE UserPalette) {
  auto result = std::make_unique<TBitmap>();
  if (ReductionMethod == NoReduction) {
    result->Assign(Bitmap);
    result->SetPixelFormat(pf24bit);
    return result;
  }
  if ((long long)Bitmap->Width() * Bitmap->Height() > 500000)
    result->SetPixelFormat(pf1bit); // sizing it then allocates no full-colour picture
  TDIBReader reader(Bitmap, pf24bit);
  if (ReductionMethod > CustomPalette)
    return result;
  PaletteOwner palette;
  palette.handle = MakeMethodPalette(ReductionMethod, reader, Bitmap, ReductionBits, UserPalette);
  std::unique_ptr<TColorLookup> lookup = MakeLookup(ReductionMethod, palette.handle);
  if (lookup->Colors() == 0)
    return result;
  int width = reader.Width();
  int height = reader.Height();
  std::unique_ptr<TDitherEngine> ditherer = MakeDitherer(DitherMethod, width, *lookup);
  if (!ditherer)
    return result;
  TDIBWriter writer(result.get(), pf8bit, width, height, palette.handle);
  const TDitherEngine &engine = *ditherer;
  if (typeid(engine) == typeid(TDitherEngine)) {
    if (auto *fast = dynamic_cast<TFastColorLookup *>(lookup.get()))
      WalkNearest(reader, writer, width, height,
                  [fast](BYTE r, BYTE g, BYTE b) { return fast->LookupIndex(r, g, b); });
    else if (dynamic_cast<TNetscapeColorLookup *>(lookup.get()))
      WalkWebPalette(reader, writer, width, height);
    else
      Walk(reader, writer, *ditherer, width, height);
  } else {
    Walk(reader, writer, *ditherer, width, height);
  }
  writer.Finish();
  return result;
}
