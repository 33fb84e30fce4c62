// Text output: drawn on a drawing DC's bitmap, or recorded as an
// EMR_EXTTEXTOUTW record (with the advances of our own measurement, as
// Windows records them) on a metafile DC.
#include "platform/base/WinError.h"
#include "platform/gdi/GdiText.h"
#include "platform/gdi/text/TextDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// A coordinate rounded to the pixel and kept within +-2^30, as the DC keeps
// its coordinates, so that damaged records cannot overflow.
LONG Pixel(double v) {
  // kLimit is 2^30. A NaN fails both comparisons and ends at -2^30. Other values round half up, so
  // 2.5 becomes 3 and -2.5 becomes -2.
  constexpr double kLimit = 1073741824.0;
  if (!(v > -kLimit))
    return -LONG(kLimit);
  if (!(v < kLimit))
    return LONG(kLimit);
  return LONG(std::floor(v + 0.5));
}

using ql::RealizedFont;

// Text longer than this is refused; no page holds such a run.
constexpr UINT kMaxChars = 1u << 20;

// Writes the value's four bytes in host order at offset at; the caller must have sized b so that
// at + 4 fits.
void Put32(std::vector<BYTE> &b, size_t at, DWORD v) {
  std::memcpy(b.data() + at, &v, 4);
}
void PutFloat(std::vector<BYTE> &b, size_t at, float v) {
  std::memcpy(b.data() + at, &v, 4);
}

// Builds the record in one buffer: a 76-byte head, then the UTF-16 units padded to a multiple of
// 4, then the advances. For example, 3 units with ETO_PDY give 8 text bytes and 6 advances, so 76
// + 8 + 24 = 108 bytes.
std::vector<BYTE> ExtTextOutRecord(const ql::TextDevice &device, const RECT &bounds, POINT ref,
                                   UINT options, const RECT *rect, const std::u16string &units,
                                   const std::vector<INT> &dx) {
  const size_t n = units.size();
  const size_t head = 76;
  const size_t textBytes = (n * 2 + 3) / 4 * 4;
  const size_t dxCount = (options & ETO_PDY) ? 2 * n : n;
  std::vector<BYTE> r(head + textBytes + dxCount * 4, 0);
  Put32(r, 0, EMR_EXTTEXTOUTW);
  Put32(r, 4, DWORD(r.size()));
  Put32(r, 8, DWORD(bounds.left));
  Put32(r, 12, DWORD(bounds.top));
  Put32(r, 16, DWORD(bounds.right));
  Put32(r, 20, DWORD(bounds.bottom));
  Put32(r, 24, DWORD(device.transform.graphicsMode));
  // The scale pair is recorded only in compatible mode; in advanced mode both floats are zero.
  PutFloat(r, 28, device.transform.graphicsMode == GM_COMPATIBLE ? device.exScale : 0.f);
  PutFloat(r, 32, device.transform.graphicsMode == GM_COMPATIBLE ? device.eyScale : 0.f);
  Put32(r, 36, DWORD(ref.x));
  Put32(r, 40, DWORD(ref.y));
  Put32(r, 44, DWORD(n));
  Put32(r, 48, DWORD(head));
  Put32(r, 52, options);
  // Without a rectangle, the four rectangle fields stay zero from the buffer's initial fill.
  if (rect) {
    Put32(r, 56, DWORD(rect->left));
    Put32(r, 60, DWORD(rect->top));
    Put32(r, 64, DWORD(rect->right));
    Put32(r, 68, DWORD(rect->bottom));
  }
  Put32(r, 72, DWORD(head + textBytes));
  if (n)
    std::memcpy(r.data() + head, units.data(), n * 2);
  // If dx holds fewer values than the record has room for, the remaining advance slots stay zero.
  for (size_t i = 0; i < dxCount && i < dx.size(); ++i)
    Put32(r, head + textBytes + 4 * i, DWORD(dx[i]));
  return r;
}

// One text output with units as the caller gave them (UTF-16 units, or
// glyph indices with ETO_GLYPH_INDEX) and chars as the font reads them.
BOOL Output(HDC dc, int x, int y, UINT options, const RECT *rect, const std::u16string &units,
            const std::u32string &chars, const INT *dx) {
  ql::TextDevice device;
  if (!ql::ReadTextDevice(dc, device))
    return FALSE;
  auto font =
      RealizedFont::Realize(device.font, device.transform.ScaleX(), device.transform.ScaleY());
  if (!font) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // TextRender reads the escapement from the state, so the font's value must be copied in before
  // render is constructed.
  device.state.escapement = device.font.lfEscapement;
  if ((options & ETO_GLYPH_INDEX) && !font->match().original)
    ql::FontLog("glyph-index text in " + font->faceName() + " is drawn with " +
                font->file().family() +
                (font->match().translateGlyphs
                     ? ", read through the standard glyph order (its first 258 glyphs)"
                     : ", whose glyph numbers are its own") +
                "; for the original glyphs put the font into a font folder (QL_FONT_DIR or the "
                "machine's Windows\\Fonts)");
  // With TA_UPDATECP set, the text starts at the DC's current position and the x and y arguments
  // are ignored; the same flag decides below whether that position is moved afterwards.
  const bool updateCp = (device.state.align & TA_UPDATECP) != 0;
  POINT ref = updateCp ? device.currentPosition : POINT{x, y};
  ql::TextRender render(*font, device.transform, device.state, chars.data(), chars.size(), options,
                        dx);
  if (device.recording) {
    std::vector<INT> advances;
    // The caller's array must hold one advance per character, or two with ETO_PDY. Without it, the
    // record gets the renderer's advances converted to logical units and rounded on running sums,
    // so the total does not drift.
    if (dx)
      advances.assign(dx, dx + ((options & ETO_PDY) ? 2 * chars.size() : chars.size()));
    else
      advances = render.LogicalDx();
    RECT bounds = render.DeviceBounds(ref.x, ref.y);
    // The record's bounds are inclusive, hence the -1 on the right and bottom edges. Only
    // ETO_OPAQUE widens them to cover the rectangle.
    if (rect && (options & ETO_OPAQUE)) {
      // The opaque box is drawn too.
      double ax, ay, bx, by;
      device.transform.Apply(rect->left, rect->top, ax, ay);
      device.transform.Apply(rect->right, rect->bottom, bx, by);
      bounds.left = std::min<LONG>(bounds.left, Pixel(std::min(ax, bx)));
      bounds.top = std::min<LONG>(bounds.top, Pixel(std::min(ay, by)));
      bounds.right = std::max<LONG>(bounds.right, Pixel(std::max(ax, bx)) - 1);
      bounds.bottom = std::max<LONG>(bounds.bottom, Pixel(std::max(ay, by)) - 1);
    }
    std::vector<BYTE> record =
        ExtTextOutRecord(device, bounds, ref, options, rect, units, advances);
    if (!ql::RecordText(dc, record, bounds))
      return FALSE;
  } else {
    // A list of clip rectangles is preferred over the single clip rectangle; with neither, only
    // the bitmap edges limit drawing.
    const std::vector<RECT> *clip =
        device.clipRects ? device.clipRects : (device.hasClip ? &device.clip : nullptr);
    ql::TextSurface surface{device.surface, clip};
    render.Draw(surface, ref.x, ref.y, rect);
  }
  if (updateCp) {
    // Advances round half away from zero; the sums stay within range.
    const double w = std::round(std::clamp(render.advanceX(), -4e9, 4e9));
    POINT cp = device.currentPosition;
    switch (device.state.align & TA_CENTER) {
    case TA_RIGHT:
      cp.x = Pixel(double(cp.x) - w);
      break;
    case TA_CENTER:
      break;
    default:
      cp.x = Pixel(double(cp.x) + w);
      break;
    }
    cp.y = Pixel(double(cp.y) + std::round(std::clamp(render.advanceY(), -4e9, 4e9)));
    ql::WriteCurrentPosition(dc, cp);
  }
  return TRUE;
}

// Counts above 2^20, or a null text with a nonzero count, fail with ERROR_INVALID_PARAMETER. A
// null text with a count of zero passes.
bool BadArguments(UINT count, const void *text) {
  if (count > kMaxChars || (count > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
  }
  return false;
}

// Characters of 8-bit text for the DC's font (code page 1252 or symbol).
std::u32string CharsOfBytes(HDC dc, LPCSTR text, UINT count, UINT options) {
  // Glyph-index bytes are kept as plain numbers. Other bytes go through the font's byte mapping,
  // or are taken as their own code points when no font can be realized.
  std::u32string chars(count, 0);
  if (options & ETO_GLYPH_INDEX) {
    for (UINT i = 0; i < count; ++i)
      chars[i] = BYTE(text[i]);
    return chars;
  }
  ql::TextDevice device;
  std::shared_ptr<RealizedFont> font;
  if (ql::ReadTextDevice(dc, device))
    font = RealizedFont::Realize(device.font, device.transform.ScaleX(), device.transform.ScaleY());
  for (UINT i = 0; i < count; ++i)
    chars[i] = font ? font->CharOfByte(BYTE(text[i])) : char32_t(BYTE(text[i]));
  return chars;
}

} // namespace

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT *rect, LPCWSTR text, UINT count,
                 const INT *dx) {
  if (BadArguments(count, text))
    return FALSE;
  // Each UTF-16 unit becomes one character on its own, so surrogate pairs are not combined.
  std::u16string units(text ? text : u"", count);
  std::u32string chars(units.begin(), units.end());
  if (!(options & ETO_GLYPH_INDEX)) {
    ql::TextDevice device;
    if (ql::ReadTextDevice(dc, device)) {
      auto font =
          RealizedFont::Realize(device.font, device.transform.ScaleX(), device.transform.ScaleY());
      // For a symbol font, units below 0x100 move into the 0xF000 page, so 0x41 becomes 0xF041.
      // The units themselves, and so the record, keep 0x41.
      if (font && font->symbol())
        for (char32_t &c : chars)
          if (c < 0x100)
            c += 0xF000;
    }
  }
  return Output(dc, x, y, options, rect, units, chars, dx);
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT *rect, LPCSTR text, UINT count,
                 const INT *dx) {
  if (BadArguments(count, text))
    return FALSE;
  std::u32string chars = CharsOfBytes(dc, text, count, options);
  std::u16string units;
  units.reserve(count);
  for (UINT i = 0; i < count; ++i) {
    char32_t c = chars[i];
    // This reverses the symbol mapping for the record: a mapped 0xF041 is stored as unit 0x41.
    units.push_back((options & ETO_GLYPH_INDEX)
                        ? char16_t(c)
                        : char16_t(c >= 0xF000 && c <= 0xF0FF ? c - 0xF000 : c));
  }
  return Output(dc, x, y, options, rect, units, chars, dx);
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
  // A negative count returns FALSE without setting a last error.
  return count >= 0 && ExtTextOutA(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  return count >= 0 && ExtTextOutW(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

BOOL PolyTextOutA(HDC dc, const POLYTEXTA *texts, int count) {
  if (!texts || count < 0)
    return FALSE;
  for (int i = 0; i < count; ++i) {
    const POLYTEXTA &t = texts[i];
    // The rcl field is always passed, but it only counts where the entry's uiFlags ask for it. The
    // first failing entry stops the loop, and entries before it have already been drawn or
    // recorded.
    if (!ExtTextOutA(dc, t.x, t.y, t.uiFlags, &t.rcl, t.lpstr, t.n, t.pdx))
      return FALSE;
  }
  return TRUE;
}

BOOL PolyTextOutW(HDC dc, const POLYTEXTW *texts, int count) {
  if (!texts || count < 0)
    return FALSE;
  for (int i = 0; i < count; ++i) {
    const POLYTEXTW &t = texts[i];
    if (!ExtTextOutW(dc, t.x, t.y, t.uiFlags, &t.rcl, t.lpstr, t.n, t.pdx))
      return FALSE;
  }
  return TRUE;
}
