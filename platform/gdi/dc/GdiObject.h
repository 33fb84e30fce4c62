#pragma once
// The GDI object model: every HGDIOBJ (pen, brush, font, palette, bitmap,
// region) points at one of these. Handles are validated against the live
// set, so a stale or foreign handle is refused instead of dereferenced.
#include "platform/gdi/pixels/PixelAllocator.h"
#include "platform/gdi/WinGdiTypes.h"

#include <memory>
#include <vector>

class GdiObject {
public:
  explicit GdiObject(DWORD type) : type_(type) {}
  virtual ~GdiObject() = default;
  GdiObject(const GdiObject &) = delete;
  GdiObject &operator=(const GdiObject &) = delete;

  DWORD type() const { return type_; } // OBJ_PEN, OBJ_BRUSH, ...
  bool stock = false;                  // stock objects are never deleted
  int selectedCount = 0;               // DCs that currently select it
  bool deletePending = false;          // DeleteObject while selected

private:
  DWORD type_;
};

// Registers a new object and hands back its handle; the object lives until
// DeleteObject (or for ever when stock).
HGDIOBJ GdiRegister(std::unique_ptr<GdiObject> object);
// The live object behind a handle, or nullptr for a stale or foreign handle.
GdiObject *GdiLookup(HGDIOBJ handle);
template <class T> T *GdiLookupAs(HGDIOBJ handle, DWORD type) {
  GdiObject *o = GdiLookup(handle);
  return o && o->type() == type ? static_cast<T *>(o) : nullptr;
}
// Frees an object now (not selected) or once its last DC lets go of it.
BOOL GdiDelete(HGDIOBJ handle);
// Called by a DC when it deselects an object, so a pending delete happens.
void GdiRelease(GdiObject *object);

// Pixel storage of a GDI bitmap: rows top-down, each row padded to 4 bytes.
// 24-bit rows hold B,G,R; 32-bit B,G,R,X; 8/4/1-bit rows hold palette
// indices (most significant bits first); 16-bit rows 5-5-5 unless masks say
// otherwise. Drawing DCs draw on 24- and 32-bit bitmaps.
class GdiBitmap : public GdiObject {
public:
  GdiBitmap() : GdiObject(OBJ_BITMAP) {}
  int width = 0;
  int height = 0;
  int bitsPerPixel = 24;
  int stride = 0;                                   // bytes per row
  std::vector<BYTE, ql::PixelAllocator<BYTE>> bits; // height * stride bytes
  std::vector<RGBQUAD> colors;                      // colour table for <= 8 bits
  DWORD redMask = 0, greenMask = 0, blueMask = 0;   // BI_BITFIELDS
  // A bottom-up DIB section keeps its rows in the caller's order (bits
  // holds the bottom row first); row(y) still counts y from the top.
  bool bottomUp = false;
  BYTE *row(int y) { return bits.data() + size_t(bottomUp ? height - 1 - y : y) * size_t(stride); }
  const BYTE *row(int y) const {
    return bits.data() + size_t(bottomUp ? height - 1 - y : y) * size_t(stride);
  }
  static int StrideFor(int width, int bitsPerPixel) {
    return int(((long long)width * bitsPerPixel + 31) / 32 * 4);
  }
  // Takes another bitmap's pixels and format (the object itself, a
  // registered GDI object, is not copied).
  void CopyPixelsFrom(const GdiBitmap &from) {
    width = from.width;
    height = from.height;
    bitsPerPixel = from.bitsPerPixel;
    stride = from.stride;
    bits = from.bits;
    colors = from.colors;
    redMask = from.redMask, greenMask = from.greenMask, blueMask = from.blueMask;
    bottomUp = from.bottomUp;
  }
};

class GdiPalette : public GdiObject {
public:
  GdiPalette() : GdiObject(OBJ_PAL) {}
  std::vector<PALETTEENTRY> entries;
};

class GdiFont : public GdiObject {
public:
  GdiFont() : GdiObject(OBJ_FONT) {}
  LOGFONTW logFont{};
};

class GdiBrush;

class GdiPen : public GdiObject {
public:
  explicit GdiPen(DWORD type = OBJ_PEN) : GdiObject(type) {}
  DWORD style = PS_SOLID; // full style word (type, cap, join, style)
  DWORD width = 0;        // logical width; 0 = one pixel
  COLORREF color = 0;
  std::vector<DWORD> userStyle; // PS_USERSTYLE dash lengths
  LOGBRUSH32 brush{};           // geometric pens' brush
  // Geometric pens with a hatch or pattern brush fill their strokes with
  // this brush (an unregistered copy owned by the pen); null = pen colour.
  std::shared_ptr<GdiBrush> fill;
};

class GdiBrush : public GdiObject {
public:
  GdiBrush() : GdiObject(OBJ_BRUSH) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  ULONG hatch = 0;
  std::shared_ptr<GdiBitmap> pattern; // BS_PATTERN / BS_DIBPATTERN, as 24- or 1-bit pixels
  bool monoPattern = false;           // 1-bit pattern: 0 = text colour, 1 = background
};

// A region as a list of non-overlapping device-pixel rectangles
// (right and bottom exclusive).
class GdiRegion : public GdiObject {
public:
  GdiRegion() : GdiObject(OBJ_REGION) {}
  std::vector<RECT> rects;
};

// An icon's pixels (handles of the HICON kind). Not a GDI object type of
// its own: GetObjectType answers 0 for it, as for any non-GDI handle.
#define QL_OBJ_ICON 0
class GdiIcon : public GdiObject {
public:
  GdiIcon() : GdiObject(QL_OBJ_ICON) {}
  bool isIcon = true; // false for a cursor
  POINT hotspot = {0, 0};
  GdiBitmap mask;        // 1 bit per pixel; double height when color is empty
  bool hasColor = false; // false: a monochrome icon
  GdiBitmap color;       // the image as given (its own format)
  int width() const { return hasColor ? color.width : mask.width; }
  int height() const { return hasColor ? color.height : mask.height / 2; }
};
