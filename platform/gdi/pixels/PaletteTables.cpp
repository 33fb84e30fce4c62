// The fixed palettes: the 20 static colours and the 256-entry halftone set.
#include "platform/gdi/GdiBitmaps.h"

namespace ql {
namespace {

PALETTEENTRY Entry(DWORD rgb) {
  return PALETTEENTRY{BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb), 0};
}

std::vector<PALETTEENTRY> MakeDefault() {
  static const DWORD colors[20] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                   0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
                                   0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00,
                                   0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  std::vector<PALETTEENTRY> out;
  for (DWORD c : colors)
    out.push_back(Entry(c));
  return out;
}

// The first ten static colours, the 6x6x6 colour cube, twenty greys, then
// the last ten static colours: black first, white last.
std::vector<PALETTEENTRY> MakeHalftone() {
  const std::vector<PALETTEENTRY> &statics = DefaultPaletteEntries();
  std::vector<PALETTEENTRY> out(statics.begin(), statics.begin() + 10);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        out.push_back(PALETTEENTRY{BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
  for (int i = 1; i <= 20; ++i) {
    BYTE v = BYTE(i * 255 / 21);
    out.push_back(PALETTEENTRY{v, v, v, 0});
  }
  out.insert(out.end(), statics.begin() + 10, statics.end());
  return out;
}

} // namespace

const std::vector<PALETTEENTRY> &DefaultPaletteEntries() {
  static const std::vector<PALETTEENTRY> entries = MakeDefault();
  return entries;
}

const std::vector<PALETTEENTRY> &HalftonePaletteEntries() {
  static const std::vector<PALETTEENTRY> entries = MakeHalftone();
  return entries;
}

std::vector<RGBQUAD> HalftoneColorTable() {
  std::vector<RGBQUAD> out;
  for (const PALETTEENTRY &e : HalftonePaletteEntries())
    out.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
  return out;
}

} // namespace ql
