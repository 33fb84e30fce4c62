// Text metrics and measurement in the DC's logical units, from the font
// realized at the DC's device size.
#include "platform/base/WinError.h"
#include "platform/gdi/GdiText.h"
#include "platform/gdi/text/TextDevice.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ql::RealizedFont;

// One call's DC state, the realized font and the device-pixels-per-logical-unit scales.
struct Measuring {
  ql::TextDevice device;
  std::shared_ptr<RealizedFont> font;
  double sx = 1, sy = 1;
};

bool Prepare(HDC dc, Measuring &m) {
  if (!ql::ReadTextDevice(dc, m.device))
    return false;
  m.sx = m.device.transform.ScaleX();
  m.sy = m.device.transform.ScaleY();
  m.font = RealizedFont::Realize(m.device.font, m.sx, m.sy);
  // A failed realization reports a bad handle.
  if (!m.font) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The font was realized at |scale|, but a negative, zero or NaN scale converts back at 1.
  if (!(m.sx > 0))
    m.sx = 1;
  if (!(m.sy > 0))
    m.sy = 1;
  return true;
}

LONG Logical(double device, double scale) {
  // Rounds half away from zero: 13 device pixels at scale 2 gives 7.
  return LONG(std::lround(device / scale));
}

std::u32string Decode(const RealizedFont &font, LPCSTR text, int count) {
  std::u32string chars;
  chars.reserve(size_t(count));
  for (int i = 0; i < count; ++i)
    chars.push_back(font.CharOfByte(BYTE(text[i])));
  return chars;
}

std::u32string Decode(const RealizedFont &font, LPCWSTR text, int count) {
  std::u32string chars;
  chars.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    char32_t c = text[i];
    // Symbol fonts answer both the byte and the private-use form.
    if (font.symbol() && c < 0x100)
      c += 0xF000;
    chars.push_back(c);
  }
  return chars;
}

template <class TM> void FillMetrics(const Measuring &m, TM &tm) {
  const RealizedFont &f = *m.font;
  const LOGFONTW &lf = m.device.font;
  std::memset(&tm, 0, sizeof tm);
  tm.tmAscent = Logical(f.ascent(), m.sy);
  tm.tmDescent = Logical(f.descent(), m.sy);
  // Ascent and descent are rounded separately. For example, 13 and 3 device pixels at scale 2 give
  // 7 + 2 = 9, while 16/2 would give 8.
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = Logical(f.internalLeading(), m.sy);
  tm.tmExternalLeading = Logical(f.externalLeading(), m.sy);
  tm.tmAveCharWidth = Logical(f.avgCharWidth(), m.sx);
  tm.tmMaxCharWidth = Logical(f.maxCharWidth(), m.sx);
  // The weight asked for, not the face's own class.
  tm.tmWeight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x1E;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = lf.lfItalic ? 255 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 255 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 255 : 0;
  // TMPF_FIXED_PITCH set means variable pitch.
  tm.tmPitchAndFamily =
      BYTE(f.file().familyBits() | TMPF_VECTOR | (f.file().trueType() ? TMPF_TRUETYPE : 0) |
           (f.file().fixedPitch() ? 0 : TMPF_FIXED_PITCH));
  if (f.symbol())
    tm.tmCharSet = SYMBOL_CHARSET;
  else
    tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? BYTE(ANSI_CHARSET) : lf.lfCharSet;
}

BOOL Extent(const Measuring &m, const std::u32string &chars, SIZE *size) {
  long sum = 0;
  // DeviceAdvances applies the DC's spacing per character. The total is converted to logical units
  // once, so rounding happens only at the end.
  for (int a : ql::DeviceAdvances(*m.font, chars.data(), chars.size(), m.device.state, m.sx))
    sum += a;
  size->cx = Logical(double(sum), m.sx);
  size->cy = Logical(m.font->ascent(), m.sy) + Logical(m.font->descent(), m.sy);
  return TRUE;
}

// Partial extents and the fit count of device advances.
BOOL Fitted(const Measuring &m, const std::vector<int> &advances, int maxExtent, int *fit, int *dx,
            SIZE *size) {
  long sum = 0;
  int fitted = 0;
  bool stopped = false;
  // dx gets every cumulative extent, even past the fit; a negative maxExtent means no limit. For
  // example, advances 5, 5, 5 at scale 1 with maxExtent 12 give dx 5, 10, 15 and fit 2.
  for (size_t i = 0; i < advances.size(); ++i) {
    sum += advances[i];
    LONG logical = Logical(double(sum), m.sx);
    if (dx)
      dx[i] = logical;
    if (!stopped && (maxExtent < 0 || logical <= maxExtent))
      fitted = int(i) + 1;
    else
      stopped = true;
  }
  if (fit)
    *fit = fitted;
  size->cx = Logical(double(sum), m.sx);
  size->cy = Logical(m.font->ascent(), m.sy) + Logical(m.font->descent(), m.sy);
  return TRUE;
}

BOOL ExtentEx(const Measuring &m, const std::u32string &chars, int maxExtent, int *fit, int *dx,
              SIZE *size) {
  return Fitted(m, ql::DeviceAdvances(*m.font, chars.data(), chars.size(), m.device.state, m.sx),
                maxExtent, fit, dx, size);
}

template <class C> int CopyFace(const std::string &name, int count, C *out) {
  int length = int(name.size());
  // With no buffer, the needed size including the terminator is returned.
  if (!out)
    return length + 1; // the size a buffer needs
  if (count <= 0)
    return 0;
  // The name is truncated to count - 1 and always terminated; the count copied is returned.
  int n = std::min(length, count - 1);
  for (int i = 0; i < n; ++i)
    out[i] = C(static_cast<unsigned char>(name[size_t(i)]));
  out[n] = 0;
  return n;
}

} // namespace

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA *metrics) {
  Measuring m;
  if (!metrics || !Prepare(dc, m))
    return FALSE;
  FillMetrics(m, *metrics);
  return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW *metrics) {
  Measuring m;
  if (!metrics || !Prepare(dc, m))
    return FALSE;
  FillMetrics(m, *metrics);
  // The wide variant reports a wider last character.
  metrics->tmLastChar = 0xFFFC;
  return TRUE;
}

int GetTextFaceA(HDC dc, int count, LPSTR face) {
  ql::TextDevice device;
  if (!ql::ReadTextDevice(dc, device))
    return 0;
  return CopyFace(ql::ReportedFaceName(device.font), count, face);
}

int GetTextFaceW(HDC dc, int count, LPWSTR face) {
  ql::TextDevice device;
  if (!ql::ReadTextDevice(dc, device))
    return 0;
  // Reported names are 8-bit; 1252 maps onto the same UTF-16 units here
  // for every name the table holds.
  return CopyFace(ql::ReportedFaceName(device.font), count, face);
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE *size) {
  Measuring m;
  if (!size || count < 0 || (count > 0 && !text) || !Prepare(dc, m))
    return FALSE;
  return Extent(m, Decode(*m.font, text, count), size);
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE *size) {
  Measuring m;
  if (!size || count < 0 || (count > 0 && !text) || !Prepare(dc, m))
    return FALSE;
  return Extent(m, Decode(*m.font, text, count), size);
}

BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int count, SIZE *size) {
  return GetTextExtentPoint32A(dc, text, count, size);
}

BOOL GetTextExtentPointI(HDC dc, WORD *glyphs, int count, SIZE *size) {
  Measuring m;
  if (!size || count < 0 || (count > 0 && !glyphs) || !Prepare(dc, m))
    return FALSE;
  // Glyph indices go through OwnGlyph, and the character extra is rounded to device pixels once
  // and added per glyph.
  long extra = std::lround(m.device.state.charExtra * m.sx), sum = 0;
  for (int i = 0; i < count; ++i)
    sum += m.font->GlyphAdvance(m.font->OwnGlyph(glyphs[i])) + extra;
  size->cx = Logical(double(sum), m.sx);
  size->cy = Logical(m.font->ascent(), m.sy) + Logical(m.font->descent(), m.sy);
  return TRUE;
}

BOOL GetTextExtentExPointI(HDC dc, WORD *glyphs, int count, int maxExtent, int *fit, int *dx,
                           SIZE *size) {
  Measuring m;
  if (!size || count < 0 || (count > 0 && !glyphs) || !Prepare(dc, m))
    return FALSE;
  const long extra = std::lround(m.device.state.charExtra * m.sx);
  std::vector<int> advances(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    advances[size_t(i)] = int(m.font->GlyphAdvance(m.font->OwnGlyph(glyphs[i])) + extra);
  // Without fit, maxExtent is ignored.
  return Fitted(m, advances, fit ? maxExtent : -1, fit, dx, size);
}

BOOL GetTextExtentExPointA(HDC dc, LPCSTR text, int count, int maxExtent, int *fit, int *dx,
                           SIZE *size) {
  Measuring m;
  if (!size || count < 0 || (count > 0 && !text) || !Prepare(dc, m))
    return FALSE;
  return ExtentEx(m, Decode(*m.font, text, count), fit ? maxExtent : -1, fit, dx, size);
}

BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, int *fit, int *dx,
                           SIZE *size) {
  Measuring m;
  if (!size || count < 0 || (count > 0 && !text) || !Prepare(dc, m))
    return FALSE;
  return ExtentEx(m, Decode(*m.font, text, count), fit ? maxExtent : -1, fit, dx, size);
}

namespace {

BOOL CharWidths(HDC dc, UINT first, UINT last, int *widths, bool ansi) {
  Measuring m;
  // At most 0x10001 codes per call, and last must not precede first.
  if (!widths || last < first || last - first > 0x10000 || !Prepare(dc, m))
    return FALSE;
  for (UINT c = first; c <= last; ++c) {
    // ANSI codes below 0x100 go through the code page; wide low codes for symbol fonts move to
    // U+F000+code.
    char32_t ch = ansi && c < 0x100 ? m.font->CharOfByte(BYTE(c))
                                    : (m.font->symbol() && c < 0x100 ? 0xF000 + c : c);
    // Each width is converted separately, so rounding applies per character.
    widths[c - first] = Logical(m.font->CharAdvance(ch), m.sx);
  }
  return TRUE;
}

} // namespace

BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, int *widths) {
  return CharWidths(dc, first, last, widths, true);
}

BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, int *widths) {
  return CharWidths(dc, first, last, widths, false);
}

DWORD GetGlyphIndicesW(HDC dc, LPCWSTR text, int count, WORD *glyphs, DWORD flags) {
  Measuring m;
  if (count < 0 || (count > 0 && (!text || !glyphs)) || !Prepare(dc, m))
    return GDI_ERROR;
  std::u32string chars = Decode(*m.font, text, count);
  for (int i = 0; i < count; ++i) {
    unsigned g = m.font->GlyphOf(chars[size_t(i)]);
    // Missing glyphs read 0, or 0xFFFF with the flag set.
    if (g == 0 && (flags & GGI_MARK_NONEXISTING_GLYPHS))
      glyphs[i] = 0xFFFF;
    else
      glyphs[i] = WORD(g);
  }
  return DWORD(count);
}

int GetTextCharacterExtra(HDC dc) {
  ql::TextDevice device;
  if (!ql::ReadTextDevice(dc, device))
    return int(0x80000000u);
  return device.state.charExtra;
}

int SetTextCharacterExtra(HDC dc, int extra) {
  ql::TextDevice device;
  if (!ql::ReadTextDevice(dc, device))
    return int(0x80000000u);
  int previous = device.state.charExtra;
  // The other spacing values are written back unchanged.
  ql::WriteTextSpacing(dc, extra, device.state.breakExtra, device.state.breakCount);
  return previous;
}

BOOL SetTextJustification(HDC dc, int breakExtra, int breakCount) {
  ql::TextDevice device;
  if (!ql::ReadTextDevice(dc, device))
    return FALSE;
  return ql::WriteTextSpacing(dc, device.state.charExtra, breakExtra,
                              breakCount < 0 ? 0 : breakCount)
             ? TRUE
             : FALSE;
}

namespace ql {

char32_t TextCharOfGlyph(HDC dc, WORD glyph) {
  Measuring m;
  if (!Prepare(dc, m))
    return 0;
  // 0 when the DC cannot be prepared or the glyph has no character.
  return m.font->CharOfGlyph(glyph);
}

} // namespace ql
