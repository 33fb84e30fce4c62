#pragma once
// Colour lookups: map a true colour to a palette index and report the colour
// of the chosen entry.
#include "platform/gdi/WinGdiTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class TColorLookup {
public:
  explicit TColorLookup(int Colors) : FColors(Colors) {}
  virtual ~TColorLookup() = default;
  TColorLookup(const TColorLookup &) = delete;
  TColorLookup &operator=(const TColorLookup &) = delete;

  virtual BYTE Lookup(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B) = 0;
  int Colors() const { return FColors; }

protected:
  int FColors;
};

// Nearest colour by the sum of channel differences, remembered per 15-bit
// colour cell. The cell keeps the first answer for good: later colours of
// the same cell get it too, trading exactness for one table read per pixel.
// Pure white and pure black are the exception: when the palette holds them
// they always get their own entry (the first of that colour), so that white
// paper stays white next to near-white colours of its cell.
class TFastColorLookup : public TColorLookup {
public:
  explicit TFastColorLookup(HPALETTE Palette);
  explicit TFastColorLookup(const std::vector<PALETTEENTRY> &Entries);

  BYTE Lookup(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B) override;
  // Index only, for the reduction's inner loop.
  BYTE LookupIndex(BYTE Red, BYTE Green, BYTE Blue) {
    const int key = Key(Red, Green, Blue);
    if (key == 0 || key == 0x7FFF) {
      const int exact = (Red | Green | Blue) == 0     ? FBlack
                        : (Red & Green & Blue) == 255 ? FWhite
                                                      : -1;
      if (exact >= 0)
        return BYTE(exact);
    }
    std::uint16_t cached = FCache[key];
    return cached != 0xFFFF ? BYTE(cached) : Search(Red, Green, Blue);
  }
  const PALETTEENTRY &Entry(int Index) const { return FPalette[Index]; }

  static int Key(BYTE Red, BYTE Green, BYTE Blue) {
    return (Red >> 3) | ((Green & 0xF8) << 2) | ((Blue & 0xF8) << 7);
  }

private:
  void Build(const PALETTEENTRY *Entries, int Count);
  BYTE Search(BYTE Red, BYTE Green, BYTE Blue);

  PALETTEENTRY FPalette[256] = {};
  // The palette's channels apart, so that the search runs without branches.
  std::int32_t FRed[256] = {};
  std::int32_t FGreen[256] = {};
  std::int32_t FBlue[256] = {};
  std::unique_ptr<std::uint16_t[]> FCache;
  int FWhite = -1; // first entry of pure white, -1 for none
  int FBlack = -1; // first entry of pure black, -1 for none
};

// The 216-colour web palette by formula: six levels per channel.
class TNetscapeColorLookup : public TColorLookup {
public:
  TNetscapeColorLookup() : TColorLookup(216) {}
  BYTE Lookup(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B) override;
  static int Level(BYTE Value) { return (Value + 3) / 51; }
  static BYTE Index(BYTE Red, BYTE Green, BYTE Blue) {
    return BYTE(Level(Red) * 36 + Level(Green) * 6 + Level(Blue));
  }
};

class TGrayScaleLookup : public TColorLookup {
public:
  TGrayScaleLookup() : TColorLookup(256) {}
  BYTE Lookup(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B) override;
};

class TMonochromeLookup : public TColorLookup {
public:
  TMonochromeLookup() : TColorLookup(2) {}
  BYTE Lookup(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B) override;
};
