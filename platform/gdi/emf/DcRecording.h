#pragma once
// Small helpers for GDI functions that record on a metafile DC.
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/emf/EmfRecorder.h"

#include <initializer_list>

namespace ql {

// Appends a record of 32-bit words to a metafile DC; no-op otherwise.
inline void RecordWords(DeviceContext &dc, DWORD type, std::initializer_list<DWORD> words) {
  if (!dc.recorder)
    return;
  RecordBuilder b(type);
  for (DWORD w : words)
    b.Put32(w);
  dc.recorder->Append(b);
}

// While a metafile plays onto a metafile or printer DC, the recording must
// carry the play's transform (its frame onto the play rectangle), which no
// record of the played metafile holds. The page mapping is therefore not
// recorded as the played records set it: after every change the recording
// gets the whole mapping from the played metafile's logical units to the
// recording's device, as one anisotropic mapping when the play rectangle
// is upright (the world transform then records unchanged) and as a world
// transform otherwise.
// Whether mapping (page or world) changes on this DC go through
// RecordPlayedMapping instead of their own records.
bool RecordsPlayedPageMapping(const DeviceContext &dc);
bool RecordsPlayedWorld(const DeviceContext &dc);
void RecordPlayedMapping(DeviceContext &dc);

// A change of a palette's entries or size, recorded on every metafile DC
// that recorded the palette, so that its later palette colours play the same.
void RecordPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY *entries);
void RecordPaletteSize(HPALETTE palette, UINT entries);

// Widens a recorder's bounds by device points (reference pixels).
void RecordBoundsOfPoints(DeviceContext &dc, const POINT *points, size_t count, int penWidth);

} // namespace ql
