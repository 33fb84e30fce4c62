#pragma once
// Fonts and text of the GDI: font objects, text metrics and measurement,
// and text output (drawn on a drawing DC, recorded on a metafile DC).
#include "platform/gdi/dc/GdiObject.h"
#include "platform/gdi/emf/EmfFormat.h"
#include "platform/gdi/WinGdiTypes.h"

#ifndef GDI_ERROR
#define GDI_ERROR 0xFFFFFFFFu
#endif
#define GGI_MARK_NONEXISTING_GLYPHS 0x0001
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

struct POLYTEXTA {
  int x;
  int y;
  UINT n;
  LPCSTR lpstr;
  UINT uiFlags;
  RECT rcl;
  int *pdx;
};
struct POLYTEXTW {
  int x;
  int y;
  UINT n;
  LPCWSTR lpstr;
  UINT uiFlags;
  RECT rcl;
  int *pdx;
};

// ---- font objects ----------------------------------------------------------
HFONT CreateFontIndirectW(const LOGFONTW *font);
HFONT CreateFontIndirectA(const LOGFONTA *font);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face);

// ---- metrics and measurement (logical units of the DC) ---------------------
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA *metrics);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW *metrics);
int GetTextFaceA(HDC dc, int count, LPSTR face);
int GetTextFaceW(HDC dc, int count, LPWSTR face);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE *size);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE *size);
BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int count, SIZE *size);
// Extent of glyph indices of the DC's font.
BOOL GetTextExtentPointI(HDC dc, WORD *glyphs, int count, SIZE *size);
// Partial extents of glyph indices: dx[i] is the extent of the first i + 1.
BOOL GetTextExtentExPointI(HDC dc, WORD *glyphs, int count, int maxExtent, int *fit, int *dx,
                           SIZE *size);
BOOL GetTextExtentExPointA(HDC dc, LPCSTR text, int count, int maxExtent, int *fit, int *dx,
                           SIZE *size);
BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, int *fit, int *dx,
                           SIZE *size);
BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, int *widths);
BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, int *widths);
DWORD GetGlyphIndicesW(HDC dc, LPCWSTR text, int count, WORD *glyphs, DWORD flags);
int GetTextCharacterExtra(HDC dc);
int SetTextCharacterExtra(HDC dc, int extra);
BOOL SetTextJustification(HDC dc, int breakExtra, int breakCount);

// ---- output --------------------------------------------------------------------
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT *rect, LPCWSTR text, UINT count,
                 const INT *dx);
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT *rect, LPCSTR text, UINT count,
                 const INT *dx);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
BOOL PolyTextOutA(HDC dc, const POLYTEXTA *texts, int count);
BOOL PolyTextOutW(HDC dc, const POLYTEXTW *texts, int count);

namespace ql {

// The character that a glyph index of the DC's font stands for (through
// the realized font's character map), or 0 when none maps to it. Printed
// pages often carry glyph-index text; this recovers its characters.
char32_t TextCharOfGlyph(HDC dc, WORD glyph);

} // namespace ql
