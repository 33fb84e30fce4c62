// Pens, brushes, selection and deletion of GDI objects, and reading
// objects back (GetObject, GetObjectType, GetCurrentObject).
#include "platform/base/WinError.h"
#include "platform/base/WinMemory.h"
#include "platform/base/WinNls.h"
#include "platform/gdi/emf/DcRecording.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/GdiDc.h"

#include <algorithm>
#include <cstring>

using ql::DcOf;
using ql::DeviceContext;

namespace {

// Builds a pen of the given object type, OBJ_PEN or OBJ_EXTPEN, and registers it. fill is the
// brush a geometric ext pen strokes with; plain pens leave it null.
HGDIOBJ NewPen(DWORD type, DWORD style, DWORD width, COLORREF color, LOGBRUSH32 brush,
               std::vector<DWORD> userStyle, std::shared_ptr<GdiBrush> fill = nullptr) {
  auto p = std::make_unique<GdiPen>(type);
  p->style = style;
  p->width = width;
  p->color = color;
  p->brush = brush;
  p->userStyle = std::move(userStyle);
  p->fill = std::move(fill);
  return GdiRegister(std::move(p));
}

void Record(DeviceContext &d, DWORD type, HGDIOBJ object) {
  // Does nothing without a recorder. An index of 0 means the recorder has no slot for the object,
  // so nothing is written.
  if (!d.recorder)
    return;
  DWORD index = d.recorder->ObjectIndex(object);
  if (index)
    ql::RecordWords(d, type, {index});
}

// A copy of a bitmap as a brush pattern: 1-bit stays 1-bit (drawn in text
// and background colours), anything else becomes 24-bit.
std::shared_ptr<GdiBitmap> PatternCopy(const GdiBitmap &bmp) {
  // Copies the pixels first, so the source bitmap is left untouched. A 1-bit or 24-bit copy is
  // returned as it is. A failed conversion returns null, which makes MakeBrush fail.
  auto copy = std::make_shared<GdiBitmap>();
  copy->CopyPixelsFrom(bmp);
  if (copy->bitsPerPixel == 1 || copy->bitsPerPixel == 24)
    return copy;
  auto converted = std::make_shared<GdiBitmap>();
  if (!ql::ConvertBitmap(*copy, 24, {}, *converted))
    return nullptr;
  return converted;
}

// The extent of a caller's packed DIB follows from its header.
bool PackedDibExtent(const void *packedDib, UINT usage, size_t &infoSize, size_t &bitsSize) {
  const auto *h = static_cast<const BITMAPINFOHEADER *>(packedDib);
  // Reads the header directly, so the pointer must cover at least biSize and the fields used here.
  // Header sizes outside 12..124 are refused.
  if (h->biSize < 12 || h->biSize > 124)
    return false;
  // An explicit biClrUsed wins. Otherwise a depth of 8 bits or less implies 2^bits entries, so
  // 4-bit with biClrUsed 0 gives 16. More than 256 entries is refused.
  size_t table = h->biBitCount <= 8 ? (h->biClrUsed ? h->biClrUsed : 1u << h->biBitCount) : 0;
  if (table > 256)
    return false;
  // The first estimate is the header, plus 12 bytes, as much as three colour masks take, plus 2
  // bytes per entry for palette indices or 4 for RGB. For example, 40 + 12 + 256*4 = 1076.
  // ParseDibInfo then supplies the exact size.
  infoSize = h->biSize + 12 + table * (usage == DIB_PAL_COLORS ? 2 : 4);
  ql::DibInfo info;
  if (!ql::ParseDibInfo(static_cast<const BYTE *>(packedDib), infoSize, usage, nullptr, info))
    return false;
  infoSize = info.infoBytes;
  bitsSize = info.imageBytes();
  return true;
}

std::unique_ptr<GdiBrush> PackedDibBrush(const void *packedDib, UINT usage) {
  size_t infoSize = 0, bitsSize = 0;
  if (!packedDib || !PackedDibExtent(packedDib, usage, infoSize, bitsSize))
    return nullptr;
  const BYTE *p = static_cast<const BYTE *>(packedDib);
  // The bits start right after the info block. No palette is used, and monochrome is false, so
  // 1-bit patterns are widened to 24-bit.
  return ql::MakeDibBrush(p, infoSize, p + infoSize, bitsSize, usage, nullptr, false);
}

} // namespace

namespace ql {

// A brush object from a LOGBRUSH, as CreateBrushIndirect makes it: the
// pattern styles read the bitmap handle (BS_PATTERN), the packed DIB
// pointer (BS_DIBPATTERNPT) or the global block holding one (BS_DIBPATTERN)
// from lbHatch, with lbColor as the DIB's colour usage.
std::unique_ptr<GdiBrush> MakeBrush(const LOGBRUSH &brush) {
  switch (brush.lbStyle) {
  case BS_PATTERN:
  case BS_PATTERN8X8: {
    auto *bmp = GdiLookupAs<GdiBitmap>(reinterpret_cast<HGDIOBJ>(brush.lbHatch), OBJ_BITMAP);
    // The handle must name a bitmap with a positive size. The brush keeps its own copy, so later
    // changes to the bitmap do not reach it.
    if (!bmp || bmp->width <= 0 || bmp->height <= 0)
      return nullptr;
    std::shared_ptr<GdiBitmap> pattern = PatternCopy(*bmp);
    if (!pattern)
      return nullptr;
    auto b = std::make_unique<GdiBrush>();
    b->style = BS_PATTERN;
    // A mono pattern is drawn with the DC's text and background colours.
    b->monoPattern = pattern->bitsPerPixel == 1;
    b->pattern = std::move(pattern);
    return b;
  }
  case BS_DIBPATTERNPT:
    // Only the low bit of lbColor is used as the usage: DIB_RGB_COLORS or DIB_PAL_COLORS.
    return PackedDibBrush(reinterpret_cast<const void *>(brush.lbHatch), UINT(brush.lbColor & 1));
  case BS_DIBPATTERN:
  case BS_DIBPATTERN8X8: {
    HGLOBAL block = reinterpret_cast<HGLOBAL>(brush.lbHatch);
    // Blocks smaller than a 40-byte info header are refused. The header's extent is checked
    // against the block size before the brush is built, and the block is unlocked on every path
    // after locking.
    if (!ql::IsGlobalBlock(block) || GlobalSize(block) < 40)
      return nullptr;
    const void *dib = GlobalLock(block);
    std::unique_ptr<GdiBrush> b;
    size_t infoSize = 0, bitsSize = 0;
    const UINT usage = UINT(brush.lbColor & 1);
    if (dib && PackedDibExtent(dib, usage, infoSize, bitsSize) &&
        infoSize + bitsSize <= GlobalSize(block))
      b = PackedDibBrush(dib, usage);
    GlobalUnlock(block);
    if (b)
      b->style = BS_DIBPATTERN;
    return b;
  }
  default:
    break;
  }
  auto b = std::make_unique<GdiBrush>();
  b->style = brush.lbStyle;
  b->color = brush.lbColor;
  b->hatch = ULONG(brush.lbHatch);
  // An out-of-range hatch index falls back to HS_HORIZONTAL, and any style other than solid, null
  // or hatched becomes solid.
  if (b->style == BS_HATCHED && b->hatch > HS_DIAGCROSS)
    b->hatch = HS_HORIZONTAL;
  if (b->style != BS_SOLID && b->style != BS_NULL && b->style != BS_HATCHED)
    b->style = BS_SOLID;
  return b;
}

HPEN NewExtPen(DWORD style, DWORD width, const LOGBRUSH &brush, std::shared_ptr<GdiBrush> fill,
               std::vector<DWORD> userStyle) {
  // Cosmetic pens are forced to width 1 whatever the caller asked for.
  if ((style & PS_TYPE_MASK) == PS_COSMETIC)
    width = 1;
  LOGBRUSH32 lb{brush.lbStyle, brush.lbColor, ULONG(brush.lbHatch)};
  if (fill && fill->pattern)
    lb.lbHatch = 0; // a pointer or handle of the caller's means nothing later
  return NewPen(OBJ_EXTPEN, style, width, brush.lbColor, lb, std::move(userStyle), std::move(fill));
}

void RecordDcColorObject(DeviceContext &d, bool pen) {
  if (!d.recorder)
    return;
  // A stand-in object of the colour, selected and at once deleted: the
  // player keeps it while selected, and the next stand-in frees it.
  HGDIOBJ standIn = pen ? HGDIOBJ(CreatePen(PS_SOLID, 0, d.state.dcPenColor))
                        : HGDIOBJ(CreateSolidBrush(d.state.dcBrushColor));
  if (!standIn)
    return;
  Record(d, EMR_SELECTOBJECT, standIn);
  DeleteObject(standIn);
}

} // namespace ql

HPEN CreatePen(int style, int width, COLORREF color) {
  // Out-of-range styles become PS_SOLID, and a negative width is clamped to 0.
  if (style < PS_SOLID || style > PS_INSIDEFRAME)
    style = PS_SOLID;
  DWORD w = DWORD(std::max(0, width));
  if (style != PS_SOLID && style != PS_NULL && style != PS_INSIDEFRAME && w > 1)
    style = PS_SOLID; // styled pens wider than a pixel draw solid
  return NewPen(OBJ_PEN, DWORD(style), w, color, LOGBRUSH32{BS_SOLID, color, 0}, {});
}

HPEN CreatePenIndirect(const LOGPEN *pen) {
  // Only lopnWidth.x is used as the width.
  return pen ? CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD styleCount,
                  const DWORD *styles) {
  // More than 16 style entries, or entries without an array, fail with ERROR_INVALID_PARAMETER.
  if (!brush || styleCount > 16 || (styleCount && !styles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<DWORD> user;
  // Style entries are kept only for PS_USERSTYLE; otherwise they are ignored.
  if ((style & PS_STYLE_MASK) == PS_USERSTYLE)
    user.assign(styles, styles + styleCount);
  // Geometric pens stroke with their brush: hatches and patterns included.
  std::shared_ptr<GdiBrush> fill;
  // Only a geometric pen with a non-solid, non-null brush gets a fill brush. If that brush cannot
  // be built, the pen fails too.
  if ((style & PS_TYPE_MASK) == PS_GEOMETRIC && brush->lbStyle != BS_SOLID &&
      brush->lbStyle != BS_NULL) {
    fill = ql::MakeBrush(*brush);
    if (!fill) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  return ql::NewExtPen(style, width, *brush, std::move(fill), std::move(user));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH *brush) {
  if (!brush)
    return nullptr;
  std::unique_ptr<GdiBrush> b = ql::MakeBrush(*brush);
  // When MakeBrush fails, the result is a null handle and nothing is registered.
  return b ? GdiRegister(std::move(b)) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  LOGBRUSH lb{BS_SOLID, color, 0};
  return CreateBrushIndirect(&lb);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  // Out-of-range hatches return null here, whereas MakeBrush substitutes HS_HORIZONTAL.
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
    return nullptr;
  LOGBRUSH lb{BS_HATCHED, color, ULONG_PTR(hatch)};
  return CreateBrushIndirect(&lb);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  LOGBRUSH lb{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(bitmap)};
  return CreateBrushIndirect(&lb);
}

namespace ql {

// The pixel and colour-table vectors are moved out of from; the scalars are copied.
void MoveBitmap(GdiBitmap &from, GdiBitmap &to) {
  to.width = from.width;
  to.height = from.height;
  to.bitsPerPixel = from.bitsPerPixel;
  to.stride = from.stride;
  to.bits = std::move(from.bits);
  to.colors = std::move(from.colors);
  to.redMask = from.redMask, to.greenMask = from.greenMask, to.blueMask = from.blueMask;
}

std::unique_ptr<GdiBrush> MakeDibBrush(const BYTE *info, size_t infoSize, const BYTE *bits,
                                       size_t bitsSize, UINT usage, const GdiPalette *palette,
                                       bool monochrome) {
  ql::DibInfo dib;
  if (!info || !bits || !ql::ParseDibInfo(info, infoSize, usage, palette, dib))
    return nullptr;
  // Images of more than 2^24 pixels are refused. The product is taken in long long, so 4096x4096
  // passes and 4097x4096 does not.
  if ((long long)dib.width * dib.height > 1 << 24)
    return nullptr;
  GdiBitmap native;
  if (!ql::DecodeDibNative(dib, bits, bitsSize, native))
    return nullptr;
  auto b = std::make_unique<GdiBrush>();
  b->style = BS_DIBPATTERNPT;
  // The brush's colour field holds the usage, as GetObject later reports it.
  b->color = usage;
  auto pattern = std::make_shared<GdiBitmap>();
  // A 1-bit image is moved without copying; any other depth is converted to 24-bit.
  if (native.bitsPerPixel == 1) {
    MoveBitmap(native, *pattern);
    // Colour-table mono patterns keep their colours; only a monochrome
    // brush (no table) takes text and background colours.
  } else if (!ql::ConvertBitmap(native, 24, {}, *pattern)) {
    return nullptr;
  }
  // A 1-bit pattern stays mono only when monochrome is requested. Otherwise it is widened to
  // 24-bit through its colour table.
  if (pattern->bitsPerPixel == 1 && monochrome) {
    b->monoPattern = true;
  } else if (pattern->bitsPerPixel == 1) {
    auto converted = std::make_shared<GdiBitmap>();
    if (!ql::ConvertBitmap(*pattern, 24, {}, *converted))
      return nullptr;
    pattern = converted;
  }
  b->pattern = pattern;
  return b;
}

HBRUSH BrushFromDib(const BYTE *info, size_t infoSize, const BYTE *bits, size_t bitsSize,
                    UINT usage, const GdiPalette *palette, bool monochrome) {
  std::unique_ptr<GdiBrush> b =
      MakeDibBrush(info, infoSize, bits, bitsSize, usage, palette, monochrome);
  return b ? GdiRegister(std::move(b)) : nullptr;
}

} // namespace ql

HBRUSH CreateDIBPatternBrushPt(const void *packedDib, UINT usage) {
  std::unique_ptr<GdiBrush> b = PackedDibBrush(packedDib, usage);
  return b ? GdiRegister(std::move(b)) : nullptr;
}

// ---- selection ----------------------------------------------------------------

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DeviceContext *d = DcOf(dc);
  // Both handles must resolve; otherwise ERROR_INVALID_HANDLE is set and null returned.
  GdiObject *o = GdiLookup(object);
  if (!d || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ql::DcState &s = d->state;
  switch (o->type()) {
  case OBJ_PEN:
  case OBJ_EXTPEN:
    if (d->recorder && ql::IsDcPen(o))
      ql::RecordDcColorObject(*d, true);
    else
      Record(*d, EMR_SELECTOBJECT, object);
    return d->Select(s.pen, object);
  case OBJ_BRUSH:
    if (d->recorder && ql::IsDcBrush(o))
      ql::RecordDcColorObject(*d, false);
    else
      Record(*d, EMR_SELECTOBJECT, object);
    return d->Select(s.brush, object);
  case OBJ_FONT:
    Record(*d, EMR_SELECTOBJECT, object);
    return d->Select(s.font, object);
  case OBJ_BITMAP: {
    // Bitmaps go only into memory DCs. Because the drawing surface changes, the clip is
    // recalculated after the swap.
    if (d->kind != ql::DcKind::Memory)
      return nullptr;
    if (o->selectedCount > 0 && object != ql::StockBitmap() && object != s.bitmap)
      return nullptr; // a bitmap is selected into one DC at a time
    HGDIOBJ previous = d->Select(s.bitmap, object);
    d->ClipChanged();
    return previous;
  }
  case OBJ_REGION: {
    // Regions are handed to SelectClipRgn, and its region-type result is returned cast to a
    // handle.
    int type = SelectClipRgn(dc, object);
    return reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(type));
  }
  default:
    return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return nullptr;
  switch (type) {
  // OBJ_PEN and OBJ_EXTPEN both return the current pen, whatever its actual type.
  case OBJ_PEN:
  case OBJ_EXTPEN:
    return d->state.pen;
  case OBJ_BRUSH:
    return d->state.brush;
  case OBJ_FONT:
    return d->state.font;
  case OBJ_PAL:
    return d->state.palette;
  case OBJ_BITMAP:
    return d->state.bitmap;
  default:
    return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ object) {
  GdiObject *o = GdiLookup(object);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Stock objects report success without being deleted. Every recording DC is told first, so it
  // can drop its index for the handle.
  if (o->stock)
    return TRUE;
  for (DeviceContext *d : ql::AllDcs())
    if (d->recorder)
      d->recorder->ObjectDeleted(object);
  return GdiDelete(object);
}

DWORD GetObjectType(HGDIOBJ object) {
  if (GdiObject *o = GdiLookup(object))
    return o->type();
  // A handle that is not a GDI object is tried as a DC: memory, metafile, or otherwise OBJ_DC.
  if (DeviceContext *d = ql::DcOf(static_cast<HDC>(object))) {
    switch (d->kind) {
    case ql::DcKind::Memory:
      return OBJ_MEMDC;
    case ql::DcKind::Metafile:
      return OBJ_ENHMETADC;
    default:
      return OBJ_DC;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

// ---- reading objects back ----------------------------------------------------------

namespace {

int CopyOut(const void *data, int needed, int size, void *buffer) {
  // A null buffer returns the size needed, and a non-positive size returns 0. A short buffer gets
  // a truncated prefix: a size of 10 for a 16-byte LOGPEN copies and returns 10.
  if (!buffer)
    return needed;
  if (size <= 0)
    return 0;
  int n = std::min(needed, size);
  std::memcpy(buffer, data, size_t(n));
  return n;
}

LOGFONTA ToLogFontA(const LOGFONTW &w) {
  LOGFONTA a{};
  // Every field before the face name is copied byte for byte, since the two structures share their
  // layout up to that field.
  std::memcpy(&a, &w, offsetof(LOGFONTW, lfFaceName));
  size_t n = 0;
  // The face length is capped at LF_FACESIZE-1, so a name without a terminator stops there.
  while (n < LF_FACESIZE - 1 && w.lfFaceName[n])
    ++n;
  std::u16string face(reinterpret_cast<const char16_t *>(w.lfFaceName), n);
  std::string ansi = ql::WideToAnsi(face);
  // a starts zeroed, so a truncated ANSI name stays terminated.
  std::memcpy(a.lfFaceName, ansi.data(), std::min<size_t>(ansi.size(), LF_FACESIZE - 1));
  return a;
}

int GetObjectOf(HGDIOBJ object, int size, void *buffer, bool wide) {
  GdiObject *o = GdiLookup(object);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (o->type()) {
  case OBJ_PEN: {
    auto *p = static_cast<GdiPen *>(o);
    LOGPEN lp{p->style, POINT{LONG(p->width), 0}, p->color};
    return CopyOut(&lp, sizeof lp, size, buffer);
  }
  case OBJ_EXTPEN: {
    auto *p = static_cast<GdiPen *>(o);
    // Size is the fixed head up to elpStyleEntry plus 4 bytes per style entry; three entries add
    // 12 bytes.
    std::vector<BYTE> bytes(offsetof(EXTLOGPEN, elpStyleEntry) + 4 * p->userStyle.size());
    EXTLOGPEN head{p->style,
                   p->width,
                   p->brush.lbStyle,
                   p->brush.lbColor,
                   p->brush.lbHatch,
                   DWORD(p->userStyle.size()),
                   {0}};
    // Only the head up to the style array is taken from head; the entries are then written from
    // userStyle.
    std::memcpy(bytes.data(), &head, offsetof(EXTLOGPEN, elpStyleEntry));
    if (!p->userStyle.empty())
      std::memcpy(bytes.data() + offsetof(EXTLOGPEN, elpStyleEntry), p->userStyle.data(),
                  4 * p->userStyle.size());
    return CopyOut(bytes.data(), int(bytes.size()), size, buffer);
  }
  case OBJ_BRUSH: {
    auto *b = static_cast<GdiBrush *>(o);
    LOGBRUSH lb{b->style, b->color, b->hatch};
    return CopyOut(&lb, sizeof lb, size, buffer);
  }
  case OBJ_FONT: {
    auto *f = static_cast<GdiFont *>(o);
    if (wide)
      return CopyOut(&f->logFont, sizeof(LOGFONTW), size, buffer);
    LOGFONTA a = ToLogFontA(f->logFont);
    return CopyOut(&a, sizeof a, size, buffer);
  }
  case OBJ_PAL: {
    auto *p = static_cast<GdiPalette *>(o);
    // A palette reports only its entry count, as a 2-byte value capped at 0xFFFF.
    WORD count = WORD(std::min<size_t>(p->entries.size(), 0xFFFF));
    return CopyOut(&count, 2, size, buffer);
  }
  case OBJ_BITMAP: {
    auto *b = static_cast<GdiBitmap *>(o);
    BITMAP bm{0,
              b->width,
              b->height,
              LONG((b->width * b->bitsPerPixel + 15) / 16 * 2),
              1,
              WORD(b->bitsPerPixel),
              b->bits.empty() ? nullptr : b->bits.data()};
    return CopyOut(&bm, sizeof bm, size, buffer);
  }
  default:
    return 0;
  }
}

} // namespace

int GetObjectA(HGDIOBJ object, int size, void *buffer) {
  // Differs from the wide form only for fonts, whose face name is converted to ANSI.
  return GetObjectOf(object, size, buffer, false);
}

int GetObjectW(HGDIOBJ object, int size, void *buffer) {
  return GetObjectOf(object, size, buffer, true);
}
