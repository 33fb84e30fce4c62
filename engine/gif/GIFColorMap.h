/*
 * Declares the colour tables of a GIF: the header's global map and each frame's local map, each an
 * array of red, green and blue triples with lookup, add, delete, palette and DIB import, palette
 * export and stream input and output. The abstract base holds the colours and the optimized flag.
 * Each subclass supplies warnings, histogram building, remapping of frame pixels and optimisation
 * for its owner, which it reaches through a pointer it is given at construction. Optimize in both
 * kinds can call the shared DoOptimize.
 */
#pragma once
// GIF colour tables: the header's global map and a frame's local map.
#include "platform/gdi/WinGdiTypes.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/graphics/Graphic.h"

#include <string>

class TGIFHeader;
class TGIFSubImage;
class TGIFImage;

// Red, green, blue, in the order of the GIF colour table.
struct TGIFColor {
  BYTE Red;
  BYTE Green;
  BYTE Blue;
};

// One colour index and how often it occurs, so an entry still names its colour when entries are
// rearranged.
struct TColorHistogramEntry {
  int Count;
  int Index;
};
using TColorHistogram = TColorHistogramEntry[256];
// Old colour index -> new colour index.
using TColorMapMap = BYTE[256];

// Red goes to the low byte, green to bits 8 to 15 and blue to bits 16 to 23, the COLORREF layout;
// for example the triple 0x12, 0x34, 0x56 gives 0x563412.
inline COLORREF GIFColorToRGB(const TGIFColor &c) {
  return COLORREF(c.Red) | (COLORREF(c.Green) << 8) | (COLORREF(c.Blue) << 16);
}
// The inverse of GIFColorToRGB; the top byte of the COLORREF is dropped.
inline TGIFColor RGBToGIFColor(COLORREF c) {
  return TGIFColor{BYTE(c & 0xFF), BYTE((c >> 8) & 0xFF), BYTE((c >> 16) & 0xFF)};
}

// Colours live in an array owned through a unique_ptr; Count and Capacity report the fields the
// shown members keep, and Data exposes the array itself.
class TGIFColorMap : public TPersistent {
public:
  TGIFColorMap();
  std::string ClassName() const override { return "TGIFColorMap"; }
  ~TGIFColorMap() override;
  // Copying is disabled because the array is owned by a unique_ptr; Assign, the TPersistent route,
  // is how one map takes another's contents.
  TGIFColorMap(const TGIFColorMap &) = delete;
  TGIFColorMap &operator=(const TGIFColorMap &) = delete;

  void Assign(TPersistent *Source) override;
  virtual void Warning(int Severity, const std::string &Message) = 0;
  virtual void BuildHistogram(TColorHistogram &Histogram) = 0;
  // Map gives, for every old index 0 to 255, the index the pixels should carry afterwards.
  virtual void MapImages(const TColorMapMap &Map) = 0;
  virtual bool Optimize() = 0;
  virtual void Changed() = 0;

  void Clear();
  void Expand(int Size);
  int Add(COLORREF Color);
  int IndexOf(COLORREF Color) const;
  int AddUnique(COLORREF Color);
  void Delete(int Index);
  COLORREF GetColor(int Index);
  void ImportPalette(HPALETTE Palette);
  // Count quadruples of blue, green, red, reserved.
  void ImportColorTable(const RGBQUAD *Table, int Count);
  // The colour table of the DIB selected into DC.
  void ImportDIBColors(HDC DC);
  HPALETTE ExportPalette() const;
  void SaveToStream(TStream &Stream) const;
  void LoadFromStream(TStream &Stream, int Count);

  int Count() const { return FCount; }
  int Capacity() const { return FCapacity; }
  int BitsPerPixel() const;
  bool Optimized() const { return FOptimized; }
  void SetOptimized(bool Value) { FOptimized = Value; }
  TGIFColor *Data() { return FColors.get(); }
  const TGIFColor *Data() const { return FColors.get(); }
  // Index must lie in the table; it is not checked against Count.
  const TGIFColor &operator[](int Index) const { return FColors[Index]; }

protected:
  // The part of Optimize both kinds share.
  bool DoOptimize();

private:
  std::unique_ptr<TGIFColor[]> FColors;
  int FCount = 0;
  int FCapacity = 0;
  bool FOptimized = false;
};

class TGIFGlobalColorMap : public TGIFColorMap {
public:
  explicit TGIFGlobalColorMap(TGIFHeader *Header) : FHeader(Header) {}
  void Warning(int Severity, const std::string &Message) override;
  void BuildHistogram(TColorHistogram &Histogram) override;
  void MapImages(const TColorMapMap &Map) override;
  bool Optimize() override;
  void Changed() override;
  TGIFHeader *Header() const { return FHeader; }

private:
  // Back-pointer to the header whose global map this is.
  TGIFHeader *FHeader;
};

class TGIFLocalColorMap : public TGIFColorMap {
public:
  explicit TGIFLocalColorMap(TGIFSubImage *SubImage) : FSubImage(SubImage) {}
  void Warning(int Severity, const std::string &Message) override;
  void BuildHistogram(TColorHistogram &Histogram) override;
  void MapImages(const TColorMapMap &Map) override;
  bool Optimize() override;
  void Changed() override;
  TGIFSubImage *SubImage() const { return FSubImage; }

private:
  // Back-pointer to the frame whose local map this is.
  TGIFSubImage *FSubImage;
};
