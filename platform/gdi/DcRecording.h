#pragma once
// Small helpers for GDI functions that record on a metafile DC.
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/EmfRecorder.h"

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

// Widens a recorder's bounds by device points (reference pixels).
void RecordBoundsOfPoints(DeviceContext &dc, const POINT *points, size_t count, int penWidth);

} // namespace ql
