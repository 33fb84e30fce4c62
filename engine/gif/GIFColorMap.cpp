/*
 * Holds a GIF colour table of up to 256 entries, with growth, lookup, import and export to
 * palettes and DIB tables, and stream input and output. DoOptimize sorts the colours by how many
 * pixels use them. It renumbers the pixel data and transparent index through the subclass's
 * MapImages, and drops colours no pixel uses. The global map counts every frame whose active map
 * is itself. The local map counts only its frame. Changed clears the cached palette of the image
 * or frame after each edit.
 */
#include "engine/gif/GIFColorMap.h"

#include "engine/gif/GIFException.h"
#include "engine/gif/GIFExtension.h"
#include "engine/gif/GIFHeader.h"
#include "engine/gif/GIFImage.h"
#include "engine/gif/GIFStreamHelpers.h"
#include "engine/gif/GIFSubImage.h"
#include "platform/gdi/GdiBitmaps.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Sorts entries left to right into falling Count, recursing on the left part and looping on the
// right.
void SortByUse(TColorHistogramEntry *a, int left, int right) {
  int i;
  do {
    i = left;
    int j = right;
    int pivot = a[(left + right) / 2].Count;
    do {
      while (a[i].Count > pivot)
        ++i;
      while (a[j].Count < pivot)
        --j;
      if (i <= j) {
        std::swap(a[i], a[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (left < j)
      SortByUse(a, left, j);
    left = i;
  } while (i < right);
}

// The histogram has one entry per byte value, so every pixel index is counted.
void CountPixels(TGIFSubImage &frame, TColorHistogram &histogram) {
  if (frame.IsEmpty())
    return;
  const BYTE *p = frame.Data();
  for (long long i = 0, n = frame.PixelCount(); i < n; ++i)
    ++histogram[p[i]].Count;
}

// The transparent index is renumbered with the pixels so it keeps naming the same colour.
void RemapPixels(TGIFSubImage &frame, const TColorMapMap &map) {
  if (!frame.IsEmpty()) {
    BYTE *p = frame.Data();
    for (long long i = 0, n = frame.PixelCount(); i < n; ++i)
      p[i] = map[p[i]];
  }
  if (TGIFGraphicControlExtension *gce = frame.GraphicControl())
    gce->TransparentColorIndex = map[gce->TransparentColorIndex];
}
} // namespace

TGIFColorMap::TGIFColorMap() = default;
TGIFColorMap::~TGIFColorMap() = default;

void TGIFColorMap::Clear() {
  FColors.reset();
  FCount = 0;
  FCapacity = 0;
  FOptimized = false;
}

void TGIFColorMap::Expand(int Size) {
  if (Size < FCapacity)
    return;
  // Capacity is 16 up to 16 colours, else rounded up to a multiple of 32 up to 256. Size 17 gives
  // 32 and 40 gives 64. A Size equal to the capacity still grows it.
  int capacity = Size <= 16 ? 16 : std::min(256, (Size + 31) / 32 * 32);
  std::unique_ptr<TGIFColor[]> colors(new TGIFColor[size_t(capacity)]());
  if (FColors)
    std::memcpy(colors.get(), FColors.get(),
                sizeof(TGIFColor) * size_t(std::min(FCount, capacity)));
  FColors = std::move(colors);
  FCapacity = capacity;
}

int TGIFColorMap::Add(COLORREF Color) {
  if (FCount >= 256)
    GIFError("Color table overflow");
  if (FCount >= FCapacity)
    Expand(FCount + 1);
  FColors[FCount] = RGBToGIFColor(Color);
  FOptimized = false;
  ++FCount;
  Changed();
  return FCount - 1;
}

int TGIFColorMap::IndexOf(COLORREF Color) const {
  TGIFColor c = RGBToGIFColor(Color);
  auto same = [&](int i) {
    return FColors[i].Red == c.Red && FColors[i].Green == c.Green && FColors[i].Blue == c.Blue;
  };
  // An optimized map holds the most used colours first, so it is searched forwards. Otherwise the
  // search runs backwards and finds the latest added duplicate.
  if (FOptimized) {
    for (int i = 0; i < FCount; ++i)
      if (same(i))
        return i;
    return -1;
  }
  for (int i = FCount - 1; i >= 0; --i)
    if (same(i))
      return i;
  return -1;
}

int TGIFColorMap::AddUnique(COLORREF Color) {
  int index = IndexOf(Color);
  return index >= 0 ? index : Add(Color);
}

void TGIFColorMap::Delete(int Index) {
  if (Index < 0 || Index >= FCount)
    GIFError("Invalid color index");
  std::memmove(&FColors[Index], &FColors[Index + 1],
               sizeof(TGIFColor) * size_t(FCount - Index - 1));
  --FCount;
  FOptimized = false;
  Changed();
}

// A bad index warns and falls back to entry 0; an empty table raises.
COLORREF TGIFColorMap::GetColor(int Index) {
  if (Index < 0 || Index >= FCount) {
    Warning(1, "Invalid color index");
    if (FCount == 0)
      GIFError("Color table is empty");
    Index = 0;
  }
  return GIFColorToRGB(FColors[Index]);
}

void TGIFColorMap::ImportPalette(HPALETTE Palette) {
  Clear();
  PALETTEENTRY entries[256];
  UINT count = Palette ? GetPaletteEntries(Palette, 0, 256, entries) : 0;
  if (count == 0)
    return;
  Expand(int(count));
  for (UINT i = 0; i < count; ++i)
    FColors[i] = TGIFColor{entries[i].peRed, entries[i].peGreen, entries[i].peBlue};
  FCount = int(count);
  Changed();
}

void TGIFColorMap::ImportColorTable(const RGBQUAD *Table, int Count) {
  Clear();
  Count = std::min(Count, 256);
  if (Count <= 0 || !Table)
    return;
  Expand(Count);
  for (int i = 0; i < Count; ++i)
    FColors[i] = TGIFColor{Table[i].rgbRed, Table[i].rgbGreen, Table[i].rgbBlue};
  FCount = Count;
  Changed();
}

void TGIFColorMap::ImportDIBColors(HDC DC) {
  RGBQUAD table[256];
  UINT count = GetDIBColorTable(DC, 0, 256, table);
  ImportColorTable(table, int(count));
  Changed();
}

HPALETTE TGIFColorMap::ExportPalette() const {
  if (FCount == 0)
    return nullptr;
  std::vector<BYTE> buffer(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(FCount));
  auto *pal = reinterpret_cast<LOGPALETTE *>(buffer.data());
  pal->palVersion = 0x300;
  pal->palNumEntries = WORD(FCount);
  for (int i = 0; i < FCount; ++i)
    pal->palPalEntry[i] =
        PALETTEENTRY{FColors[i].Red, FColors[i].Green, FColors[i].Blue, PC_NOCOLLAPSE};
  return CreatePalette(pal);
}

int TGIFColorMap::BitsPerPixel() const {
  return BitsForColors(FCount);
}

void TGIFColorMap::SaveToStream(TStream &Stream) const {
  if (FCount == 0)
    return;
  // The stored table is always a power of two of entries. With 5 colours and 3 bits per pixel it
  // holds 8 entries, 24 bytes, the last 9 zero.
  int entries = 1 << BitsPerPixel();
  std::vector<BYTE> table(size_t(entries) * 3, 0);
  std::memcpy(table.data(), FColors.get(), size_t(FCount) * 3);
  Stream.WriteBuffer(table.data(), int(table.size()));
}

void TGIFColorMap::LoadFromStream(TStream &Stream, int Count) {
  Clear();
  if (Count <= 0)
    return;
  Count = std::min(Count, 256);
  Expand(Count);
  // Counts above 256 are cut to 256.
  ReadCheck(Stream, FColors.get(), (long long)Count * 3);
  FCount = Count;
}

void TGIFColorMap::Assign(TPersistent *Source) {
  if (auto *map = dynamic_cast<TGIFColorMap *>(Source)) {
    if (map == this)
      return;
    Clear();
    // The whole capacity is copied, not just the used entries.
    if (map->FCapacity > 0) {
      FColors.reset(new TGIFColor[size_t(map->FCapacity)]());
      std::memcpy(FColors.get(), map->FColors.get(), sizeof(TGIFColor) * size_t(map->FCapacity));
    }
    FCapacity = map->FCapacity;
    FCount = map->FCount;
    FOptimized = map->FOptimized;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

bool TGIFColorMap::DoOptimize() {
  if (FCount <= 1)
    return false;
  FOptimized = true;
  TColorHistogram histogram;
  for (int i = 0; i < 256; ++i)
    histogram[i] = TColorHistogramEntry{0, i};
  BuildHistogram(histogram);
  // Only the first FCount entries are sorted. Pixel values beyond the table are counted but keep
  // their number.
  SortByUse(histogram, 0, FCount - 1);
  bool inOrder = true;
  for (int i = 0; i < FCount && inOrder; ++i)
    inOrder = histogram[i].Index == i;
  // Already in order: the table stays as it is and no pixel is touched.
  if (inOrder)
    return true;

  TColorMapMap map;
  for (int i = 0; i < 256; ++i)
    map[i] = BYTE(i);
  // map sends each old index to its place by use. Counts {2, 9, 0} give the order 1, 0, 2, so old
  // 1 becomes 0 and old 0 becomes 1.
  for (int i = 0; i < FCount; ++i)
    map[histogram[i].Index] = BYTE(i);
  MapImages(map);
  std::vector<TGIFColor> old(FColors.get(), FColors.get() + FCount);
  for (int i = 0; i < FCount; ++i)
    FColors[i] = old[size_t(histogram[i].Index)];
  // Sorted by falling count, the first unused colour ends the used ones. In the example, the count
  // becomes 2.
  for (int i = 0; i < FCount; ++i)
    if (histogram[i].Count == 0) {
      FCount = i;
      break;
    }
  Changed();
  return true;
}

// ---- global map -------------------------------------------------------------

void TGIFGlobalColorMap::Warning(int Severity, const std::string &Message) {
  // Warnings reach the image only when the header is attached to one.
  if (FHeader && FHeader->Image())
    FHeader->Image()->Warning(this, Severity, Message);
}

void TGIFGlobalColorMap::BuildHistogram(TColorHistogram &Histogram) {
  TGIFImage *image = FHeader ? FHeader->Image() : nullptr;
  if (!image)
    return;
  for (int i = 0; i < image->Images().Count(); ++i) {
    TGIFSubImage &frame = *image->Images()[i];
    if (frame.ActiveColorMap() == this)
      CountPixels(frame, Histogram);
  }
}

void TGIFGlobalColorMap::MapImages(const TColorMapMap &Map) {
  TGIFImage *image = FHeader ? FHeader->Image() : nullptr;
  if (!image)
    return;
  for (int i = 0; i < image->Images().Count(); ++i) {
    TGIFSubImage &frame = *image->Images()[i];
    if (frame.ActiveColorMap() == this)
      RemapPixels(frame, Map);
  }
}

bool TGIFGlobalColorMap::Optimize() {
  TGIFImage *image = FHeader ? FHeader->Image() : nullptr;
  // An image without frames is left as it is.
  if (!image || image->Images().Count() == 0)
    return false;
  return DoOptimize();
}

void TGIFGlobalColorMap::Changed() {
  // Drops the image's palette so it is made again from the changed table.
  if (FHeader && FHeader->Image())
    FHeader->Image()->SetPalette(nullptr);
}

// ---- local map --------------------------------------------------------------

void TGIFLocalColorMap::Warning(int Severity, const std::string &Message) {
  if (FSubImage && FSubImage->Image())
    FSubImage->Image()->Warning(this, Severity, Message);
}

void TGIFLocalColorMap::BuildHistogram(TColorHistogram &Histogram) {
  // Only the frame this local map belongs to is counted and renumbered.
  if (FSubImage)
    CountPixels(*FSubImage, Histogram);
}

void TGIFLocalColorMap::MapImages(const TColorMapMap &Map) {
  if (FSubImage)
    RemapPixels(*FSubImage, Map);
}

bool TGIFLocalColorMap::Optimize() {
  return DoOptimize();
}

void TGIFLocalColorMap::Changed() {
  if (FSubImage)
    FSubImage->SetPalette(nullptr);
}
