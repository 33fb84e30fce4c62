#pragma once
// The GDI calls of the GIF unit gathered in one place: object deletion, a
// monochrome mask bitmap, and the Windows rounding of MulDiv.
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/dc/GdiObject.h"

// Deletes a palette or bitmap handle the unit made.
inline void DeleteGdiObject(HGDIOBJ Handle) {
  if (Handle)
    DeleteObject(Handle);
}
// A 1-bit bitmap of Width x Height from rows of word-aligned bits (first
// pixel in bit 0x80); 1 is white.
HBITMAP CreateMaskBitmap(int Width, int Height, const BYTE *Bits);
// A * B / C rounded half away from zero; -1 when C is 0.
int MulDivInt(int A, int B, int C);
