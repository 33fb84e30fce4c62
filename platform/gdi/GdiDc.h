/*
 * Declarations of a GDI-style drawing interface built around handles: callers get HDC, HPEN,
 * HBRUSH, HRGN and HENHMETAFILE values and pass them back into these calls. Objects made by the
 * Create calls are bound to a DC with SelectObject and released with DeleteObject, and shape and
 * line calls draw with whatever pen and brush the DC holds, through its mapping and clip. Path
 * calls collect figures between BeginPath and EndPath, and later calls such as FillPath,
 * StrokePath or PathToRegion use them. A DC from CreateEnhMetaFileA records until CloseEnhMetaFile
 * hands back a metafile, which the play calls replay onto another DC.
 */
#pragma once
// Device contexts, their state and mapping, GDI objects (pens, brushes,
// regions, stock objects), drawing of lines, curves, shapes, paths and
// regions, and enhanced metafiles (playing and recording).
#include "platform/gdi/emf/EmfFormat.h"
#include "platform/gdi/dc/GdiObject.h"
#include "platform/gdi/WinGdiTypes.h"

#ifndef CLR_INVALID
#define CLR_INVALID 0xFFFFFFFFu
#endif
#ifndef GDI_ERROR
// The guard lets this header and GdiText.h, which defines the same value under the same guard, be
// included together in either order.
#define GDI_ERROR 0xFFFFFFFFu
#endif
// Casting -1 through LONG_PTR sign-extends it, so the handle has all bits set at pointer width and
// never equals a null handle.
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)
// Bounds of the combine modes RGN_AND (1) to RGN_COPY (5) from WinGdiTypes.h, so a mode m is valid
// when RGN_MIN <= m <= RGN_MAX; 0 and 6 both fall outside.
#define RGN_MIN RGN_AND
#define RGN_MAX RGN_COPY
// Values taken and returned by SetArcDirection and GetArcDirection.
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2
// ExtFloodFill types: BORDER fills outward until it meets the given colour, and SURFACE fills
// while pixels match it.
#define FLOODFILLBORDER 0
#define FLOODFILLSURFACE 1
// PT_MOVETO (0x06) uses both the line and Bézier bits, so a PolyDraw type is read by clearing
// PT_CLOSEFIGURE and comparing the rest whole: 0x05 is a Bézier point that closes the figure, and
// 0x03 is a closing line point.
#define PT_CLOSEFIGURE 0x01
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
#define PT_MOVETO 0x06
// GradientFill modes: the two RECT modes read the mesh as GRADIENT_RECT entries (shaded left to
// right or top to bottom), and TRIANGLE reads it as GRADIENT_TRIANGLE entries.
#define GRADIENT_FILL_RECT_H 0
#define GRADIENT_FILL_RECT_V 1
#define GRADIENT_FILL_TRIANGLE 2
#define DCX_WINDOW 0x01
// Extra GetDeviceCaps indices and result values, beside those in WinGdiTypes.h; RC_PALETTE is a
// bit within the RASTERCAPS result.
#define TECHNOLOGY 2
#define DT_RASDISPLAY 1
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define RASTERCAPS 38
#define RC_PALETTE 0x0100
#define DC_NULL 0

// Channels are 16-bit, with the 8-bit colour in the high byte, so full red 255 is Red = 0xFF00.
struct TRIVERTEX {
  LONG x;
  LONG y;
  USHORT Red;
  USHORT Green;
  USHORT Blue;
  USHORT Alpha;
};
// Indices into the TRIVERTEX array, giving two opposite corners of one rectangle.
struct GRADIENT_RECT {
  ULONG UpperLeft;
  ULONG LowerRight;
};
// Three indices into the TRIVERTEX array, one for each corner of a triangle.
struct GRADIENT_TRIANGLE {
  ULONG Vertex1;
  ULONG Vertex2;
  ULONG Vertex3;
};
// Variable length: elpNumEntries DWORDs start at elpStyleEntry, so a pen with n entries needs
// offsetof(EXTLOGPEN, elpStyleEntry) + n * sizeof(DWORD) bytes.
struct EXTLOGPEN {
  DWORD elpPenStyle;
  DWORD elpWidth;
  UINT elpBrushStyle;
  COLORREF elpColor;
  ULONG_PTR elpHatch;
  DWORD elpNumEntries;
  DWORD elpStyleEntry[1];
};
// dwSize is this header's size, iType is RDH_RECTANGLES, nCount is the number of rectangles in the
// buffer, nRgnSize is their byte size, and rcBound encloses them all.
struct RGNDATAHEADER {
  DWORD dwSize;
  DWORD iType;
  DWORD nCount;
  DWORD nRgnSize;
  RECT rcBound;
};
// Buffer holds nCount RECTs one after another, so the whole block is sizeof(RGNDATAHEADER) +
// nCount * sizeof(RECT) bytes.
struct RGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[1];
};
#define RDH_RECTANGLES 1

// ---- device contexts ------------------------------------------------------------
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int GetDeviceCaps(HDC dc, int index);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);
DWORD GetObjectType(HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// ---- mapping ----------------------------------------------------------------
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE *previous);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT *previous);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE *previous);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT *previous);
BOOL GetWindowExtEx(HDC dc, SIZE *size);
BOOL GetWindowOrgEx(HDC dc, POINT *point);
BOOL GetViewportExtEx(HDC dc, SIZE *size);
BOOL GetViewportOrgEx(HDC dc, POINT *point);
BOOL OffsetWindowOrgEx(HDC dc, int x, int y, POINT *previous);
BOOL OffsetViewportOrgEx(HDC dc, int x, int y, POINT *previous);
BOOL ScaleWindowExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, SIZE *previous);
BOOL ScaleViewportExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, SIZE *previous);
int SetGraphicsMode(HDC dc, int mode);
int GetGraphicsMode(HDC dc);
BOOL SetWorldTransform(HDC dc, const XFORM *xform);
BOOL ModifyWorldTransform(HDC dc, const XFORM *xform, DWORD mode);
// While a metafile plays: W x P x B with P the page scale of the fixed
// map modes, so extents transformed by it are device extents.
BOOL GetWorldTransform(HDC dc, XFORM *xform);
BOOL LPtoDP(HDC dc, POINT *points, int count);
BOOL DPtoLP(HDC dc, POINT *points, int count);
DWORD SetLayout(HDC dc, DWORD layout);
DWORD GetLayout(HDC dc);
DWORD SetMapperFlags(HDC dc, DWORD flags);

// ---- attributes ----------------------------------------------------------------
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int rop2);
int GetROP2(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT *previous);
BOOL GetBrushOrgEx(HDC dc, POINT *point);
int SetArcDirection(HDC dc, int direction);
int GetArcDirection(HDC dc);
BOOL SetMiterLimit(HDC dc, FLOAT limit, FLOAT *previous);
BOOL GetMiterLimit(HDC dc, FLOAT *limit);
BOOL MoveToEx(HDC dc, int x, int y, POINT *previous);
BOOL GetCurrentPositionEx(HDC dc, POINT *point);
// The colours the DC_BRUSH and DC_PEN stock objects draw with on this DC
// (white and black at first; saved with the DC).
COLORREF SetDCBrushColor(HDC dc, COLORREF color);
COLORREF SetDCPenColor(HDC dc, COLORREF color);
COLORREF GetDCBrushColor(HDC dc);
COLORREF GetDCPenColor(HDC dc);

// ---- objects ---------------------------------------------------------------------
HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
int GetObjectA(HGDIOBJ object, int size, void *buffer);
int GetObjectW(HGDIOBJ object, int size, void *buffer);
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN *pen);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD styleCount,
                  const DWORD *styles);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH *brush);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateDIBPatternBrushPt(const void *packedDib, UINT usage);

// ---- regions and clipping (region coordinates are device pixels) -------------
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT *rect);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreatePolygonRgn(const POINT *points, int count, int fillMode);
HRGN CreatePolyPolygonRgn(const POINT *points, const INT *counts, int polygons, int fillMode);
HRGN ExtCreateRegion(const XFORM *xform, DWORD size, const RGNDATA *data);
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN region, int x, int y);
int GetRgnBox(HRGN region, RECT *box);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
DWORD GetRegionData(HRGN region, DWORD size, RGNDATA *data);
int SelectClipRgn(HDC dc, HRGN region);
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC dc, int x, int y);
int GetClipBox(HDC dc, RECT *rect);
int GetClipRgn(HDC dc, HRGN region);
int GetMetaRgn(HDC dc, HRGN region);
int SetMetaRgn(HDC dc);
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT *rect);
BOOL SelectClipPath(HDC dc, int mode);

// ---- drawing ----------------------------------------------------------------
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT *points, int count);
BOOL PolylineTo(HDC dc, const POINT *points, DWORD count);
// counts has polylines entries, and each gives how many consecutive points of the shared points
// array make one polyline.
BOOL PolyPolyline(HDC dc, const POINT *points, const DWORD *counts, DWORD polylines);
// The count is 1 + 3n: a start point, then two control points and an end point for each curve.
BOOL PolyBezier(HDC dc, const POINT *points, DWORD count);
// The count is 3n, because the first curve starts at the current position.
BOOL PolyBezierTo(HDC dc, const POINT *points, DWORD count);
// types holds one PT_ code for each of the count points.
BOOL PolyDraw(HDC dc, const POINT *points, const BYTE *types, int count);
BOOL Polygon(HDC dc, const POINT *points, int count);
// counts has polygons entries, each the number of consecutive points in one closed polygon.
BOOL PolyPolygon(HDC dc, const POINT *points, const INT *counts, int polygons);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd);
BOOL ArcTo(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
           int yEnd);
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
           int yEnd);
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd);
BOOL AngleArc(HDC dc, int x, int y, DWORD radius, FLOAT startAngle, FLOAT sweepAngle);
int FillRect(HDC dc, const RECT *rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT *rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT *rect);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
BOOL InvertRgn(HDC dc, HRGN region);
BOOL PaintRgn(HDC dc, HRGN region);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);
BOOL ExtFloodFill(HDC dc, int x, int y, COLORREF color, UINT type);
// mesh points to meshCount GRADIENT_RECT or GRADIENT_TRIANGLE entries, chosen by mode, whose
// indices must lie below vertexCount.
BOOL GradientFill(HDC dc, TRIVERTEX *vertices, ULONG vertexCount, void *mesh, ULONG meshCount,
                  ULONG mode);

// ---- paths ----------------------------------------------------------------------
BOOL BeginPath(HDC dc);
BOOL EndPath(HDC dc);
BOOL AbortPath(HDC dc);
BOOL CloseFigure(HDC dc);
BOOL FillPath(HDC dc);
BOOL StrokePath(HDC dc);
BOOL StrokeAndFillPath(HDC dc);
BOOL FlattenPath(HDC dc);
BOOL WidenPath(HDC dc);
HRGN PathToRegion(HDC dc);

// ---- enhanced metafiles -------------------------------------------------------
BOOL EnumEnhMetaFile(HDC dc, HENHMETAFILE emf, ENHMFENUMPROC proc, void *data, const RECT *rect);
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE emf, const RECT *rect);
// handleCount is the number of slots in table that the record's object indices refer to.
BOOL PlayEnhMetaFileRecord(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record,
                           UINT handleCount);
HENHMETAFILE GetEnhMetaFileA(LPCSTR fileName);
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE *bits);
// A Windows metafile (16-bit format, no placeable header) as an enhanced
// metafile whose frame is the picture's size: picture's extents with
// MM_ANISOTROPIC or MM_ISOTROPIC, else the metafile's window at 96 units per
// inch. Null (ERROR_INVALID_DATA) for bits that are not such a metafile.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE *bits, HDC reference,
                                const METAFILEPICT *picture);
UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, BYTE *buffer);
UINT GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER *header);
BOOL DeleteEnhMetaFile(HENHMETAFILE emf);
HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE emf, LPCSTR fileName);
// Recording: every GDI call on the returned DC appends records.
HDC CreateEnhMetaFileA(HDC reference, LPCSTR fileName, const RECT *frame, LPCSTR description);
HENHMETAFILE CloseEnhMetaFile(HDC dc);
BOOL GdiComment(HDC dc, UINT size, const BYTE *data);
