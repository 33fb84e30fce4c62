#pragma once
// The device context behind an HDC: selected objects, the drawing surface,
// the mapping chain from logical to device pixels, clip and meta regions,
// the save stack, and - for a metafile DC - the recorder that receives the
// records instead of pixels. Everything that draws, measures or records
// reads the DC through this header.
//
// Coordinate chain: device = B(V(W(logical))). W is the world transform,
// V the page mapping (map mode, window and viewport), B the base of a
// metafile being played (identity otherwise). Device coordinates round
// with floor(v + 0.5), the one rule used by LPtoDP, PtVisible and every
// filler, so points reported and pixels drawn always agree.
#include "platform/gdi/dc/Affine.h"
#include "platform/gdi/dc/GdiObject.h"
#include "platform/gdi/dc/RectSet.h"
#include "platform/gdi/WinGdiTypes.h"

#include <cmath>
#include <memory>
#include <vector>

#ifndef AD_COUNTERCLOCKWISE
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2
#endif

namespace ql {

class EmfRecorder;

// The one rounding rule from continuous device coordinates to pixels.
// Clamped so absurd coordinates from a file cannot overflow.
inline LONG RoundPixel(double v) {
  if (!(v > -1073741824.0))
    return -1073741824;
  if (!(v < 1073741824.0))
    return 1073741824;
  return LONG(std::floor(v + 0.5));
}

// A vector whose copies share their elements until one of them changes, so
// that a saved DC state holds a long path at no cost.
template <class T> class SharedVector {
public:
  auto begin() const { return items().begin(); }
  auto end() const { return items().end(); }
  bool empty() const { return items().empty(); }
  size_t size() const { return items().size(); }
  const T &back() const { return items().back(); }
  const T &operator[](size_t i) const { return items()[i]; }
  void push_back(const T &item) { Own().push_back(item); }
  void clear() { items_.reset(); }

private:
  const std::vector<T> &items() const {
    static const std::vector<T> none;
    return items_ ? *items_ : none;
  }
  std::vector<T> &Own() {
    if (!items_)
      items_ = std::make_shared<std::vector<T>>();
    else if (items_.use_count() > 1)
      items_ = std::make_shared<std::vector<T>>(*items_);
    return *items_;
  }
  std::shared_ptr<std::vector<T>> items_;
};

// A path being built (BEGINPATH ... ENDPATH) in device coordinates.
struct DcPath {
  enum Kind : unsigned char { Move, Line, Bezier, Close };
  struct Node {
    Kind kind;
    double x, y;
  };
  bool open = false;   // between BeginPath and EndPath
  bool closed = false; // ended and ready for fill/stroke/clip
  // Outlines from WidenPath: filled with the winding rule whatever the
  // fill mode, so overlaps at joins count once.
  bool widened = false;
  SharedVector<Node> nodes;
  void Clear() {
    open = closed = widened = false;
    nodes.clear();
  }
};

// Everything SaveDC saves.
struct DcState {
  // page mapping
  int mapMode = MM_TEXT;
  POINT windowOrg{0, 0};
  SIZE windowExt{1, 1};
  POINT viewportOrg{0, 0};
  SIZE viewportExt{1, 1};
  // world transform (logical -> page space)
  Affine world;
  int graphicsMode = GM_COMPATIBLE;
  DWORD layout = 0;
  DWORD mapperFlags = 0;
  // text and background
  UINT textAlign = TA_LEFT | TA_TOP | TA_NOUPDATECP;
  COLORREF textColor = 0x000000;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  int textCharExtra = 0;
  int breakExtra = 0;
  int breakCount = 0;
  // drawing modes
  int rop2 = R2_COPYPEN;
  int fillMode = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  POINT brushOrg{0, 0};
  POINT currentPos{0, 0}; // logical
  int arcDirection = AD_COUNTERCLOCKWISE;
  float miterLimit = 10.0f;
  COLORREF dcBrushColor = 0xFFFFFF;
  COLORREF dcPenColor = 0x000000;
  // selected objects (handles stay valid while selected: see GdiObject)
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  HGDIOBJ palette = nullptr;
  HGDIOBJ bitmap = nullptr;
  // regions in device pixels; has* false = no region
  bool hasClip = false;
  RectSet clip;
  bool hasMeta = false;
  RectSet meta;
  DcPath path;
};

// The metafile being played on a DC (EnumEnhMetaFile / PlayEnhMetaFile).
struct Playback {
  Affine base;                   // B: reference-device pixels -> play rectangle
  SIZE refPixels{0, 0};          // the metafile's reference device (szlDevice)
  SIZE refMillimeters{0, 0};     // and its size (szlMillimeters, or micrometres / 1000)
  double refUmX = 0, refUmY = 0; // micrometres per reference pixel, exact
  int depth = 0;                 // nested plays
  size_t saveFloor = 0;          // saved states of the DC the play may not restore
};

// Printer DCs record like metafile DCs but report a printer's capabilities.
enum class DcKind { Memory, Screen, Metafile, Info, Printer };

class DeviceContext {
public:
  DcKind kind = DcKind::Memory;
  DcState state;
  std::vector<DcState> saved; // SaveDC stack, oldest first

  // The device the page mapping's fixed units refer to: the surface's
  // screen at 96 dpi for memory DCs, the reference device for metafile
  // DCs, the metafile's reference device while playing.
  SIZE devicePixels{1280, 1024};
  SIZE deviceMillimeters{339, 271};

  Playback play; // valid while play.depth > 0
  bool playing() const { return play.depth > 0; }

  std::unique_ptr<EmfRecorder> recorder; // Metafile DCs only
  ~DeviceContext();

  // The bitmap drawn on: the selected bitmap when it is 24 or 32 bits
  // per pixel (a fresh memory DC holds a 1x1 monochrome one: nothing is
  // drawn), nullptr otherwise.
  GdiBitmap *Surface() const;

  // Logical -> device pixels (continuous; round with RoundPixel).
  const Affine &LogicalToDevice() const;
  // Logical -> page space (W, then V): what a recorder's reference device sees.
  Affine LogicalToPage() const;
  // The page mapping alone (V).
  Affine PageMapping() const;
  POINT ToDevice(double x, double y) const {
    double dx, dy;
    LogicalToDevice().Apply(x, y, dx, dy);
    return POINT{RoundPixel(dx), RoundPixel(dy)};
  }
  // Call after any change of mapping state or base.
  void MappingChanged() { mappingValid_ = false; }

  // The effective clip in device pixels: clip AND meta AND the surface.
  // nullptr = only the surface bounds apply (no region set).
  const std::vector<RECT> *ClipRects() const;
  bool HasClip() const { return state.hasClip || state.hasMeta; }
  // Whether device pixel (x, y) is on the surface and inside clip and meta.
  bool DevicePixelVisible(LONG x, LONG y) const;
  void ClipChanged() { clipValid_ = false; }

  // Object selection with reference counting on the objects.
  HGDIOBJ Select(HGDIOBJ &slot, HGDIOBJ object);
  // Replaces the state (RestoreDC, end of play) keeping selections counted.
  void ReplaceState(const DcState &next);
  void AcquireSelections(const DcState &s);
  void ReleaseSelections(const DcState &s);

  // Fixed map-mode extents and ISOTROPIC adjustment against devicePixels.
  void ApplyMapModeExtents();
  void FixIsotropic();

private:
  mutable Affine mapping_;
  mutable bool mappingValid_ = false;
  mutable std::vector<RECT> clipRects_;
  mutable bool clipValid_ = false;
};

// The DC behind a handle, or nullptr (last error ERROR_INVALID_HANDLE).
DeviceContext *DcOf(HDC dc);
HDC RegisterDc(std::unique_ptr<DeviceContext> dc);
// Destroys a DC (DeleteDC); false for a bad handle.
bool DestroyDc(HDC dc);
// A fresh memory DC with the default objects selected.
std::unique_ptr<DeviceContext> NewMemoryDc();

// The recorder of a metafile DC, or nullptr for drawing DCs.
EmfRecorder *RecorderOf(HDC dc);

// The brush/pen/font/palette currently selected (nullptr only for a bad DC).
GdiPen *SelectedPen(const DeviceContext &dc);
GdiBrush *SelectedBrush(const DeviceContext &dc);
GdiFont *SelectedFont(const DeviceContext &dc);
GdiPalette *SelectedPalette(const DeviceContext &dc);

// The stock index (WHITE_BRUSH ... DC_PEN) of a handle, or -1.
int StockIndexOf(HGDIOBJ object);
// Whether an object is the DC_BRUSH / DC_PEN stock object, which draw in
// the DC's own brush and pen colours.
bool IsDcBrush(const GdiObject *object);
bool IsDcPen(const GdiObject *object);
// The colour a solid brush or pen paints with on a DC.
COLORREF SolidBrushColor(const DeviceContext &dc, const GdiBrush &brush);
COLORREF PenColor(const DeviceContext &dc, const GdiPen &pen);
// On a metafile DC, records the DC's brush or pen colour as a solid
// brush or pen selected in its place (metafiles have no DC colours).
void RecordDcColorObject(DeviceContext &dc, bool pen);
// The 1x1 monochrome bitmap that a fresh memory DC selects.
HGDIOBJ StockBitmap();
// An information DC of a device of that size (pixels and millimetres),
// usable as the reference of a recording or to measure text on.
HDC CreateDeviceDc(SIZE pixels, SIZE millimeters);
// A pattern brush of a DIB whose header and bits were checked against
// their sizes; monochrome keeps a 1-bit pattern drawn in text and
// background colours.
HBRUSH BrushFromDib(const BYTE *info, size_t infoSize, const BYTE *bits, size_t bitsSize,
                    UINT usage, const GdiPalette *palette, bool monochrome);
// A brush object (unregistered) as CreateBrushIndirect makes it, and one
// of a checked DIB; null when the pattern cannot be had.
std::unique_ptr<GdiBrush> MakeBrush(const LOGBRUSH &brush);
std::unique_ptr<GdiBrush> MakeDibBrush(const BYTE *info, size_t infoSize, const BYTE *bits,
                                       size_t bitsSize, UINT usage, const GdiPalette *palette,
                                       bool monochrome);
// An extended pen; fill = the brush a geometric pen strokes with (null:
// the pen colour).
HPEN NewExtPen(DWORD style, DWORD width, const LOGBRUSH &brush, std::shared_ptr<GdiBrush> fill,
               std::vector<DWORD> userStyle);
// Every live DC (recorders learn of deleted objects through this).
std::vector<DeviceContext *> AllDcs();

} // namespace ql
