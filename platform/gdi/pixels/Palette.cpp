// Logical palettes: creation, entries, resizing, copies, nearest index.
#include "platform/base/WinError.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/emf/DcRecording.h"

#include <algorithm>
#include <memory>

namespace {

// Upper bound on the number of entries, checked by CreatePaletteOf, CreatePalette and
// ResizePalette; each of those also refuses zero entries.
constexpr UINT kMaxPaletteEntries = 256;

// Returns what GdiLookupAs yields for the handle as a palette object; every caller here treats
// null as failure.
GdiPalette *PaletteOf(HPALETTE handle) {
  return GdiLookupAs<GdiPalette>(handle, OBJ_PAL);
}

// Squared RGB distance with no square root, since only the ordering matters: entry (10,20,30)
// against RGB(13,24,30) gives 9 + 16 + 0 = 25. The largest possible value, 3 * 255 * 255 = 195075,
// stays far below the starting bound in GetNearestPaletteIndex.
int Distance(const PALETTEENTRY &e, COLORREF c) {
  int dr = int(e.peRed) - int(GetRValue(c));
  int dg = int(e.peGreen) - int(GetGValue(c));
  int db = int(e.peBlue) - int(GetBValue(c));
  return dr * dr + dg * dg + db * db;
}

} // namespace

namespace ql {

// Copies the entries into a new palette object and registers it. Returns null for an empty list or
// for more than 256 entries, without setting a last error.
HPALETTE CreatePaletteOf(const std::vector<PALETTEENTRY> &entries) {
  if (entries.empty() || entries.size() > kMaxPaletteEntries)
    return nullptr;
  auto palette = std::make_unique<GdiPalette>();
  palette->entries = entries;
  return GdiRegister(std::move(palette));
}

} // namespace ql

// Only palVersion 0x300 with 1 to 256 entries is accepted. The entries are copied into a vector,
// so the caller's LOGPALETTE is not kept after the call.
HPALETTE CreatePalette(const LOGPALETTE *logPalette) {
  if (!logPalette || logPalette->palVersion != 0x300 || logPalette->palNumEntries == 0 ||
      logPalette->palNumEntries > kMaxPaletteEntries) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<PALETTEENTRY> entries(logPalette->palPalEntry,
                                    logPalette->palPalEntry + logPalette->palNumEntries);
  return ql::CreatePaletteOf(entries);
}

// When entries is null, the palette size is returned whatever start and count are. Otherwise the
// copy is cut off at the end of the palette: with size 16, start 10 and count 20, six entries are
// copied and 6 is returned.
UINT GetPaletteEntries(HPALETTE handle, UINT start, UINT count, PALETTEENTRY *entries) {
  GdiPalette *palette = PaletteOf(handle);
  if (!palette)
    return 0;
  const UINT size = UINT(palette->entries.size());
  if (!entries)
    return size; // the caller asks for the size
  if (start >= size)
    return 0;
  const UINT n = std::min(count, size - start);
  std::copy_n(palette->entries.begin() + start, n, entries);
  return n;
}

// Uses the same clipping as GetPaletteEntries and never grows the palette. Only the n entries
// actually written are passed on for recording.
UINT SetPaletteEntries(HPALETTE handle, UINT start, UINT count, const PALETTEENTRY *entries) {
  GdiPalette *palette = PaletteOf(handle);
  if (!palette || !entries)
    return 0;
  const UINT size = UINT(palette->entries.size());
  if (start >= size)
    return 0;
  const UINT n = std::min(count, size - start);
  std::copy_n(entries, n, palette->entries.begin() + start);
  ql::RecordPaletteEntries(handle, start, n, entries);
  return n;
}

// Only entries already flagged PC_RESERVED take new values, and entries[i] pairs with palette
// index start + i. TRUE is returned even when start lies past the end and nothing changes. Nothing
// is recorded.
BOOL AnimatePalette(HPALETTE handle, UINT start, UINT count, const PALETTEENTRY *entries) {
  GdiPalette *palette = PaletteOf(handle);
  if (!palette || !entries)
    return FALSE;
  const UINT size = UINT(palette->entries.size());
  for (UINT i = 0; i < count && start + i < size; ++i)
    if (palette->entries[start + i].peFlags & PC_RESERVED)
      palette->entries[start + i] = entries[i];
  return TRUE;
}

// Stock palettes cannot be resized. Growing appends black entries with no flags, and shrinking
// drops the tail.
BOOL ResizePalette(HPALETTE handle, UINT entries) {
  GdiPalette *palette = PaletteOf(handle);
  if (!palette || palette->stock || entries == 0 || entries > kMaxPaletteEntries)
    return FALSE;
  palette->entries.resize(entries, PALETTEENTRY{0, 0, 0, 0});
  ql::RecordPaletteSize(handle, entries);
  return TRUE;
}

// A PALETTEINDEX value (high byte 1) returns its own index, clamped to the last entry: index 300
// on a 20-entry palette gives 19. Other colours are matched by linear search on RGB with the high
// byte dropped, and the strict comparison keeps the first of several equally near entries.
UINT GetNearestPaletteIndex(HPALETTE handle, COLORREF color) {
  GdiPalette *palette = PaletteOf(handle);
  if (!palette || palette->entries.empty())
    return CLR_INVALID;
  if ((color >> 24) == 0x01) // PALETTEINDEX: the index itself, when it exists
    return std::min<UINT>(color & 0xFFFF, UINT(palette->entries.size()) - 1);
  UINT best = 0;
  // This starts above any possible distance, so entry 0 always becomes the first best.
  int bestDistance = 1 << 30;
  for (UINT i = 0; i < palette->entries.size(); ++i) {
    int d = Distance(palette->entries[i], color & 0xFFFFFF);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// The DC argument is not used; every call builds a new palette from the fixed halftone table.
HPALETTE CreateHalftonePalette(HDC) {
  return ql::CreatePaletteOf(ql::HalftonePaletteEntries());
}

HPALETTE CopyPalette(HPALETTE handle) {
  GdiPalette *palette = PaletteOf(handle);
  if (!palette)
    return nullptr;
  return ql::CreatePaletteOf(palette->entries);
}

// Nothing is buffered, so there is never anything to flush.
BOOL GdiFlush() {
  return TRUE; // drawing is immediate
}
