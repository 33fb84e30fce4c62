/*
 * Holds the table of enhanced-metafile record types as an X-macro and expands it here twice: into
 * global EMR_* integer constants and into the switch of EmfRecordName. Both of these expansions
 * discard the size and handler columns. So handler names such as Skip, Poly or Words<...>, and
 * LOGFONTW in the font row, only need to be declared where another expansion uses those columns.
 * The types rise row by row but are not contiguous: 69, 107 and 117 have no row, and none exists
 * below 1 or above 122. Those numbers get no constant and name as "?".
 */
#pragma once
// Every enhanced-metafile record type, listed once. A row gives the name
// (EMR_ + name is the constant, the name alone is what qlemf dump prints),
// the type number, the fewest bytes a record of the type needs to be played
// (a shorter one is skipped) and the player's handler for it. The EMR_*
// constants, the player's dispatch and the record names all come from
// this list.
//
// Handlers: Skip leaves no mark; Words<F> calls the GDI function F with
// the record's 32-bit words from offset 8 as its arguments after the DC
// (a record of n words has the minimum 8 + 4n); the others are the
// player's own readers of that record's layout.
#include "platform/base/WinTypes.h"

// X(name, type, minimumSize, handler) for each type, in type order.
#define QL_EMF_RECORD_TYPES(X)                                                                     \
  X(HEADER, 1, 8, Skip)                                                                            \
  X(POLYBEZIER, 2, 28, Poly)                                                                       \
  X(POLYGON, 3, 28, Poly)                                                                          \
  X(POLYLINE, 4, 28, Poly)                                                                         \
  X(POLYBEZIERTO, 5, 28, Poly)                                                                     \
  X(POLYLINETO, 6, 28, Poly)                                                                       \
  X(POLYPOLYLINE, 7, 32, PolyPoly)                                                                 \
  X(POLYPOLYGON, 8, 32, PolyPoly)                                                                  \
  X(SETWINDOWEXTEX, 9, 16, Words<SetWindowExtEx>)                                                  \
  X(SETWINDOWORGEX, 10, 16, Words<SetWindowOrgEx>)                                                 \
  X(SETVIEWPORTEXTEX, 11, 16, Words<SetViewportExtEx>)                                             \
  X(SETVIEWPORTORGEX, 12, 16, Words<SetViewportOrgEx>)                                             \
  X(SETBRUSHORGEX, 13, 16, Words<SetBrushOrgEx>)                                                   \
  X(EOF, 14, 8, Skip)                                                                              \
  X(SETPIXELV, 15, 20, Words<SetPixelV>)                                                           \
  X(SETMAPPERFLAGS, 16, 12, Words<SetMapperFlags>)                                                 \
  X(SETMAPMODE, 17, 12, Words<SetMapMode>)                                                         \
  X(SETBKMODE, 18, 12, Words<SetBkMode>)                                                           \
  X(SETPOLYFILLMODE, 19, 12, Words<SetPolyFillMode>)                                               \
  X(SETROP2, 20, 12, Words<SetROP2>)                                                               \
  X(SETSTRETCHBLTMODE, 21, 12, Words<SetStretchBltMode>)                                           \
  X(SETTEXTALIGN, 22, 12, Words<SetTextAlign>)                                                     \
  X(SETCOLORADJUSTMENT, 23, 8, Skip)                                                               \
  X(SETTEXTCOLOR, 24, 12, Words<SetTextColor>)                                                     \
  X(SETBKCOLOR, 25, 12, Words<SetBkColor>)                                                         \
  X(OFFSETCLIPRGN, 26, 16, Words<OffsetClipRgn>)                                                   \
  X(MOVETOEX, 27, 16, Words<MoveToEx>)                                                             \
  X(SETMETARGN, 28, 8, Words<SetMetaRgn>)                                                          \
  X(EXCLUDECLIPRECT, 29, 24, Words<ExcludeClipRect>)                                               \
  X(INTERSECTCLIPRECT, 30, 24, Words<IntersectClipRect>)                                           \
  X(SCALEVIEWPORTEXTEX, 31, 24, Words<ScaleViewportExtEx>)                                         \
  X(SCALEWINDOWEXTEX, 32, 24, Words<ScaleWindowExtEx>)                                             \
  X(SAVEDC, 33, 8, Words<SaveDC>)                                                                  \
  X(RESTOREDC, 34, 12, Words<RestoreDC>)                                                           \
  X(SETWORLDTRANSFORM, 35, 32, WorldTransform)                                                     \
  X(MODIFYWORLDTRANSFORM, 36, 36, WorldTransform)                                                  \
  X(SELECTOBJECT, 37, 12, Select)                                                                  \
  X(CREATEPEN, 38, 28, Pen)                                                                        \
  X(CREATEBRUSHINDIRECT, 39, 24, Brush)                                                            \
  X(DELETEOBJECT, 40, 12, Delete)                                                                  \
  X(ANGLEARC, 41, 28, Words<AngleArc>)                                                             \
  X(ELLIPSE, 42, 24, Words<Ellipse>)                                                               \
  X(RECTANGLE, 43, 24, Words<Rectangle>)                                                           \
  X(ROUNDRECT, 44, 32, Words<RoundRect>)                                                           \
  X(ARC, 45, 40, Words<Arc>)                                                                       \
  X(CHORD, 46, 40, Words<Chord>)                                                                   \
  X(PIE, 47, 40, Words<Pie>)                                                                       \
  X(SELECTPALETTE, 48, 8, PaletteSelect)                                                           \
  X(CREATEPALETTE, 49, 16, PaletteCreate)                                                          \
  X(SETPALETTEENTRIES, 50, 20, PaletteEntries)                                                     \
  X(RESIZEPALETTE, 51, 16, PaletteResize)                                                          \
  X(REALIZEPALETTE, 52, 8, Words<RealizePalette>)                                                  \
  X(EXTFLOODFILL, 53, 24, Words<ExtFloodFill>)                                                     \
  X(LINETO, 54, 16, Words<LineTo>)                                                                 \
  X(ARCTO, 55, 40, Words<ArcTo>)                                                                   \
  X(POLYDRAW, 56, 28, PolyDrawRecord)                                                              \
  X(SETARCDIRECTION, 57, 12, Words<SetArcDirection>)                                               \
  X(SETMITERLIMIT, 58, 12, MiterLimit)                                                             \
  X(BEGINPATH, 59, 8, Words<BeginPath>)                                                            \
  X(ENDPATH, 60, 8, Words<EndPath>)                                                                \
  X(CLOSEFIGURE, 61, 8, Words<CloseFigure>)                                                        \
  X(FILLPATH, 62, 8, Words<FillPath>)                                                              \
  X(STROKEANDFILLPATH, 63, 8, Words<StrokeAndFillPath>)                                            \
  X(STROKEPATH, 64, 8, Words<StrokePath>)                                                          \
  X(FLATTENPATH, 65, 8, Words<FlattenPath>)                                                        \
  X(WIDENPATH, 66, 8, Words<WidenPath>)                                                            \
  X(SELECTCLIPPATH, 67, 12, Words<SelectClipPath>)                                                 \
  X(ABORTPATH, 68, 8, Words<AbortPath>)                                                            \
  X(GDICOMMENT, 70, 8, Skip)                                                                       \
  X(FILLRGN, 71, 8, RegionRecord)                                                                  \
  X(FRAMERGN, 72, 8, RegionRecord)                                                                 \
  X(INVERTRGN, 73, 8, RegionRecord)                                                                \
  X(PAINTRGN, 74, 8, RegionRecord)                                                                 \
  X(EXTSELECTCLIPRGN, 75, 16, ClipRegion)                                                          \
  X(BITBLT, 76, 8, Bitmap)                                                                         \
  X(STRETCHBLT, 77, 8, Bitmap)                                                                     \
  X(MASKBLT, 78, 8, Bitmap)                                                                        \
  X(PLGBLT, 79, 8, Bitmap)                                                                         \
  X(SETDIBITSTODEVICE, 80, 8, Bitmap)                                                              \
  X(STRETCHDIBITS, 81, 8, Bitmap)                                                                  \
  X(EXTCREATEFONTINDIRECTW, 82, 12 + sizeof(LOGFONTW), Font)                                       \
  X(EXTTEXTOUTA, 83, 76, TextOut)                                                                  \
  X(EXTTEXTOUTW, 84, 76, TextOut)                                                                  \
  X(POLYBEZIER16, 85, 28, Poly)                                                                    \
  X(POLYGON16, 86, 28, Poly)                                                                       \
  X(POLYLINE16, 87, 28, Poly)                                                                      \
  X(POLYBEZIERTO16, 88, 28, Poly)                                                                  \
  X(POLYLINETO16, 89, 28, Poly)                                                                    \
  X(POLYPOLYLINE16, 90, 32, PolyPoly)                                                              \
  X(POLYPOLYGON16, 91, 32, PolyPoly)                                                               \
  X(POLYDRAW16, 92, 28, PolyDrawRecord)                                                            \
  X(CREATEMONOBRUSH, 93, 32, PatternBrush)                                                         \
  X(CREATEDIBPATTERNBRUSHPT, 94, 32, PatternBrush)                                                 \
  X(EXTCREATEPEN, 95, 52, ExtPen)                                                                  \
  X(POLYTEXTOUTA, 96, 40, PolyText)                                                                \
  X(POLYTEXTOUTW, 97, 40, PolyText)                                                                \
  X(SETICMMODE, 98, 8, Skip)                                                                       \
  X(CREATECOLORSPACE, 99, 8, Skip)                                                                 \
  X(SETCOLORSPACE, 100, 8, Skip)                                                                   \
  X(DELETECOLORSPACE, 101, 8, Skip)                                                                \
  X(GLSRECORD, 102, 8, Skip)                                                                       \
  X(GLSBOUNDEDRECORD, 103, 8, Skip)                                                                \
  X(PIXELFORMAT, 104, 8, Skip)                                                                     \
  X(DRAWESCAPE, 105, 8, Skip)                                                                      \
  X(EXTESCAPE, 106, 8, Skip)                                                                       \
  X(SMALLTEXTOUT, 108, 36, SmallText)                                                              \
  X(FORCEUFIMAPPING, 109, 8, Skip)                                                                 \
  X(NAMEDESCAPE, 110, 8, Skip)                                                                     \
  X(COLORCORRECTPALETTE, 111, 8, Skip)                                                             \
  X(SETICMPROFILEA, 112, 8, Skip)                                                                  \
  X(SETICMPROFILEW, 113, 8, Skip)                                                                  \
  X(ALPHABLEND, 114, 8, Bitmap)                                                                    \
  X(SETLAYOUT, 115, 12, Words<SetLayout>)                                                          \
  X(TRANSPARENTBLT, 116, 8, Bitmap)                                                                \
  X(GRADIENTFILL, 118, 36, Gradient)                                                               \
  X(SETLINKEDUFIS, 119, 8, Skip)                                                                   \
  X(SETTEXTJUSTIFICATION, 120, 16, Words<SetTextJustification>)                                    \
  X(COLORMATCHTOTARGETW, 121, 8, Skip)                                                             \
  X(CREATECOLORSPACEW, 122, 8, Skip)

// The name is pasted with ## and never used bare, and an argument next to ## is not
// macro-expanded. So the EOF row yields EMR_EOF even where the standard library defines EOF as a
// macro. An expansion that used the name plainly would receive the library's EOF value instead.
#define QL_EMR_CONSTANT(name, type, minimumSize, handler) inline constexpr int EMR_##name = type;
// Expands to one definition per row, such as EMR_ARC = 45, at global scope rather than inside ql.
// The minimum sizes vanish here. ARC's 40 (the 8-byte prefix plus eight words for Words<Arc>)
// matters only to the player.
QL_EMF_RECORD_TYPES(QL_EMR_CONSTANT)
#undef QL_EMR_CONSTANT

namespace ql {

// The name of a record type without its EMR_ prefix, or "?".
constexpr const char *EmfRecordName(DWORD type) {
  // Being constexpr, the lookup can run at compile time, for example in a static_assert or a
  // constant initializer.
  switch (type) {
#define QL_EMR_NAME(name, type, minimumSize, handler)                                              \
  case type:                                                                                       \
    return #name;
    // Each row becomes a case on its type number that returns the stringized name, so type 3 gives
    // "POLYGON". Two rows with the same type number would fail to compile here as duplicate case
    // labels, which keeps the numbers in the table unique.
    QL_EMF_RECORD_TYPES(QL_EMR_NAME)
#undef QL_EMR_NAME
  default:
    // Reached for the unlisted numbers such as 0, 69, 107, 117 and anything above 122.
    return "?";
  }
}

} // namespace ql
