#include "engine/gif/reduction/Palettes.h"

#include "engine/gif/GIFException.h"
#include "engine/gif/dib/DIBReader.h"
#include "engine/gif/reduction/ColorQuantizer.h"
#include "platform/gdi/GdiBitmaps.h"

#include <cstdint>

std::vector<PALETTEENTRY> WebPaletteEntries() {
  std::vector<PALETTEENTRY> entries;
  entries.reserve(216);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        entries.push_back(PALETTEENTRY{BYTE(51 * r), BYTE(51 * g), BYTE(51 * b), 0});
  return entries;
}

std::vector<PALETTEENTRY> PaletteEntries(HPALETTE Palette) {
  std::vector<PALETTEENTRY> entries(256);
  UINT count = Palette ? GetPaletteEntries(Palette, 0, 256, entries.data()) : 0;
  entries.resize(count);
  return entries;
}

HPALETTE MakePalette(const std::vector<PALETTEENTRY> &Entries) {
  if (Entries.empty())
    return nullptr; // no colours: the reduction then gives an empty picture
  std::vector<BYTE> buffer(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * Entries.size());
  auto *pal = reinterpret_cast<LOGPALETTE *>(buffer.data());
  pal->palVersion = 0x300;
  pal->palNumEntries = WORD(Entries.size());
  for (size_t i = 0; i < Entries.size(); ++i)
    pal->palPalEntry[i] = Entries[i];
  return GDICheck(CreatePalette(pal));
}

HPALETTE CreateWebPalette() {
  return MakePalette(WebPaletteEntries());
}

HPALETTE CreateGrayPalette() {
  std::vector<PALETTEENTRY> entries;
  for (int i = 0; i < 256; ++i)
    entries.push_back(PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), PC_NOCOLLAPSE});
  return MakePalette(entries);
}

HPALETTE CreateBlackWhitePalette() {
  return MakePalette(
      {PALETTEENTRY{0, 0, 0, PC_NOCOLLAPSE}, PALETTEENTRY{255, 255, 255, PC_NOCOLLAPSE}});
}

HPALETTE CreateFourGrayPalette() {
  std::vector<PALETTEENTRY> entries;
  for (BYTE level : {0, 128, 192, 255})
    entries.push_back(PALETTEENTRY{level, level, level, PC_NOCOLLAPSE});
  return MakePalette(entries);
}

HPALETTE CreateScreenHalftonePalette() {
  // The screen of this platform has one fixed halftone palette.
  return MakePalette(ql::HalftonePaletteEntries());
}

namespace {

constexpr std::uint32_t PureWhite = 0xFFFFFF;
constexpr std::uint32_t PureBlack = 0x000000;

bool HoldsExactly(const std::vector<PALETTEENTRY> &Entries, std::uint32_t Rgb) {
  for (const PALETTEENTRY &e : Entries)
    if ((std::uint32_t(e.peRed) << 16 | std::uint32_t(e.peGreen) << 8 | e.peBlue) == Rgb)
      return true;
  return false;
}

// Which of pure white and pure black a picture holds.
struct PureColors {
  bool White = false;
  bool Black = false;
};

// Quantises the picture into the entries from Offset on, at most MaxColors;
// entries without a leaf stay as they are (black). Tells which of pure
// white and pure black were among the pixels quantised.
PureColors FillOctreeEntries(TDIB &Reader, int MaxColors, int ColorBits, int Offset,
                             const std::vector<std::uint32_t> &LeftOut,
                             std::vector<PALETTEENTRY> &Entries) {
  TColorQuantizer quantizer(MaxColors, ColorBits);
  for (std::uint32_t rgb : LeftOut)
    quantizer.LeaveOut(rgb);
  quantizer.ProcessImage(Reader);
  RGBQUAD table[256] = {};
  quantizer.GetColorTable(table);
  for (int i = 0; i < MaxColors && i < 256 && Offset + i < int(Entries.size()); ++i)
    if (i < quantizer.LeafCount())
      Entries[size_t(Offset + i)] =
          PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
  return PureColors{quantizer.SawWhite(), quantizer.SawBlack()};
}

} // namespace

std::vector<PALETTEENTRY> OctreePaletteEntries(TDIB &Reader, int Colors, int ColorBits,
                                               bool WithSystemColors) {
  int offset = 0;
  int maxColors = Colors;
  std::vector<PALETTEENTRY> entries(size_t(Colors), PALETTEENTRY{0, 0, 0, 0});
  if (WithSystemColors) {
    entries.assign(256, PALETTEENTRY{0, 0, 0, 0});
    const std::vector<PALETTEENTRY> &system = ql::DefaultPaletteEntries();
    for (size_t i = 0; i < system.size() && i < 20; ++i)
      entries[i < 10 ? i : i + 236] = system[i];
    offset = 10;
    maxColors = 236;
  }
  const std::vector<PALETTEENTRY> blank = entries;
  const PureColors held = FillOctreeEntries(Reader, maxColors, ColorBits, offset, {}, entries);
  // Pure white and pure black that the picture holds keep entries of their
  // own: averaged into a leaf, white paper would come out tinted. The other
  // colours are quantised again into the entries that remain.
  std::vector<std::uint32_t> own;
  if (held.White && !HoldsExactly(entries, PureWhite))
    own.push_back(PureWhite);
  if (held.Black && !HoldsExactly(entries, PureBlack))
    own.push_back(PureBlack);
  const int remaining = maxColors - int(own.size());
  if (own.empty() || remaining < 1)
    return entries;
  entries = blank;
  FillOctreeEntries(Reader, remaining, ColorBits, offset, own, entries);
  for (size_t k = 0; k < own.size(); ++k)
    entries[size_t(offset + remaining) + k] =
        PALETTEENTRY{BYTE(own[k] >> 16), BYTE(own[k] >> 8), BYTE(own[k]), 0};
  return entries;
}

HPALETTE CreateOctreePalette(TDIB &Reader, int Colors, int ColorBits, bool WithSystemColors) {
  return MakePalette(OctreePaletteEntries(Reader, Colors, ColorBits, WithSystemColors));
}

HPALETTE CreateOctreeSystemPalette(TBitmap *Bitmap, int Colors, int ColorBits,
                                   bool WithSystemColors) {
  TDIBReader reader(Bitmap, pf24bit);
  return CreateOctreePalette(reader, Colors, ColorBits, WithSystemColors);
}
