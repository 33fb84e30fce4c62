#include "engine/conversion/TextCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "common/TextHelpers.h"
#include "engine/conversion/PageRendererContext.h"
#include "engine/conversion/PageRendererDevice.h"
#include "engine/conversion/PageRendererGdi.h"
#include "common/Rounding.h"
#include "engine/conversion/TextCaptureRecords.h"
#include "engine/conversion/TextPrefixSizes.h"
#include "platform/base/WinNls.h"
#include "platform/vcl/graphics/Bitmap.h"
#include "platform/vcl/graphics/Canvas.h"

namespace {

// First characters that let a 16-bit run in a symbol font through: they are
// written as character references, so no symbol glyph is misread.
bool IsEscapedLead(unsigned char c) {
  switch (c) {
  case 9:
  case 34:
  case 38:
  case 60:
  case 62:
  case 64:
  case 127:
    return true;
  default:
    return c >= 131;
  }
}

LOGFONTA CurrentLogFont(HDC dc) {
  LOGFONTA lf{};
  HGDIOBJ font = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  if (font != nullptr) {
    GetObjectA(font, sizeof lf, &lf);
    SelectObject(dc, font);
  }
  return lf;
}

std::string ColourText(COLORREF c) {
  if (c == CLR_INVALID)
    return "000000";
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

int32_t DeviceHeightOf(HDC dc, int32_t logical) {
  int32_t w = 1;
  int32_t h = logical;
  TransformExtent(dc, w, h);
  return LogicalToDevice(false, dc, static_cast<float>(h));
}

// A logical size in device pixels, each side along its own axis.
SIZE DeviceSizeOf(HDC dc, SIZE logical) {
  int32_t cx = logical.cx;
  int32_t cy = logical.cy;
  TransformExtent(dc, cx, cy);
  return SIZE{LogicalToDevice(true, dc, static_cast<float>(cx)),
              LogicalToDevice(false, dc, static_cast<float>(cy))};
}

// Whether the device pixel lies inside the DC's clipping region.
bool DeviceVisible(HDC dc, int32_t x, int32_t y) {
  POINT p{x, y};
  if (!DPtoLP(dc, &p, 1))
    return PtVisible(dc, x, y) != 0;
  return PtVisible(dc, p.x, p.y) != 0;
}

// True when a line of text of the given length (device pixels) written at
// angle (tenths of a degree) stays the right way up and drifts off the
// horizontal by less than a pixel over its whole length.
bool DriftsLessThanAPixel(int32_t angle, int32_t length) {
  if (angle == 0)
    return true;
  const int32_t a = ((angle % 3600) + 3600) % 3600;
  if (a > 900 && a < 2700)
    return false;
  const double radians = a * 3.14159265358979323846 / 1800.0;
  return std::fabs(std::sin(radians)) * std::max(length, 1) < 1.0;
}

// True when neither the line (escapement) nor its characters (orientation)
// turn far enough for it to show on the page.
bool NearlyUpright(HDC dc, const LOGFONTA &lf, const std::string &text,
                   const std::vector<int32_t> &dx) {
  if (lf.lfEscapement == 0 && lf.lfOrientation == 0)
    return true;
  SIZE size{};
  if (!text.empty())
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
  if (!dx.empty()) {
    int64_t sum = 0;
    for (size_t i = 0; i < text.size() && i < dx.size(); ++i)
      sum += dx[i];
    size.cx = static_cast<LONG>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
  }
  const int32_t length = DeviceSizeOf(dc, size).cx;
  return DriftsLessThanAPixel(lf.lfEscapement, length) &&
         DriftsLessThanAPixel(lf.lfOrientation, length);
}

void PlayRecord(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record, int handleCount) {
  PlayEnhMetaFileRecord(dc, table, record, static_cast<UINT>(handleCount));
}

// Glyph-index text back to characters through the DC's realized font; false
// when a glyph has no character (such a run is drawn, not captured).
bool GlyphsToText(HDC dc, TTextRecord &r) {
  r.Text.clear();
  r.Chars.clear();
  bool complete = true;
  for (uint16_t g : r.Units) {
    const char32_t c = ql::TextCharOfGlyph(dc, g);
    if (c == 0) {
      complete = false;
      continue;
    }
    const int ansi = ql::UnicodeToCp1252(c);
    r.Text += ansi < 0 ? '?' : static_cast<char>(ansi);
    r.Chars += c;
  }
  return complete;
}

// True when a '?' of the text stands for a character the code page lacks.
bool HoldsOtherChars(const std::string &text, const std::u32string &chars) {
  for (size_t i = 0; i < text.size() && i < chars.size(); ++i)
    if (text[i] == '?' && chars[i] != U'?')
      return true;
  return false;
}

// True when logical y grows downwards on the device.
bool YPointsDown(HDC dc) {
  POINT p[2] = {{0, 0}, {0, 1000}};
  return !LPtoDP(dc, p, 2) || p[1].y >= p[0].y;
}

// A record whose characters step up or down (ETO_PDY) is taken as one run
// for each stretch of characters on one line, each at its own place; a
// vertical step goes towards the top of the glyphs. All or nothing: when one
// stretch cannot be taken, or the text is not aligned on its left, the
// record is drawn.
bool AddSteppedRuns(HDC dc, const TTextRecord &r, TEnumData &c) {
  if ((GetTextAlign(dc) & (TA_CENTER | TA_RIGHT)) != 0)
    return false;
  const size_t n = std::min({r.Text.size(), r.Dx.size(), r.Dy.size()});
  const std::u32string chars = c.Pass.CurChars;
  const std::vector<uint16_t> glyphs = c.Pass.CurGlyphs;
  const size_t runs = c.Out.Runs.size();
  const int64_t up = YPointsDown(dc) ? -1 : 1;
  int64_t x = r.Reference.x, y = r.Reference.y;
  for (size_t start = 0; start < n;) {
    size_t end = start + 1;
    while (end < n && r.Dy[end - 1] == 0)
      ++end;
    c.Pass.CurChars = chars.size() >= end ? chars.substr(start, end - start) : std::u32string();
    c.Pass.CurGlyphs = glyphs.size() >= end ? std::vector<uint16_t>(glyphs.begin() + start,
                                                                    glyphs.begin() + end)
                                            : std::vector<uint16_t>();
    const std::vector<int32_t> dx(r.Dx.begin() + start, r.Dx.begin() + end);
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX ||
        !AddTextRun(dc, static_cast<int32_t>(x), static_cast<int32_t>(y),
                    r.Text.substr(start, end - start), r.Clip, dx, r.Wide, c)) {
      c.Out.Runs.resize(runs);
      return false;
    }
    for (size_t i = start; i < end; ++i) {
      x += r.Dx[i];
      y += up * r.Dy[i];
    }
    start = end;
  }
  return true;
}

void HandleTextRecord(const ENHMETARECORD *record, HDC dc, HANDLETABLE *table, int handleCount,
                      TEnumData &c, bool decoded, TTextRecord &r) {
  if (c.DriverText)
    return;
  if (c.Options.TurnTextToImages || !decoded) {
    PlayRecord(dc, table, record, handleCount);
    return;
  }
  bool capturable = true;
  if (r.GlyphIndices()) {
    capturable = GlyphsToText(dc, r);
    c.Pass.CurGlyphs = r.Units;
  }
  c.Pass.CurChars = r.Chars;
  const bool taken = capturable && (r.Dy.empty() ? AddTextRun(dc, r.Reference.x, r.Reference.y,
                                                              r.Text, r.Clip, r.Dx, r.Wide, c)
                                                 : AddSteppedRuns(dc, r, c));
  c.Pass.CurGlyphs.clear();
  c.Pass.CurChars.clear();
  if (taken)
    return;
  PlayRecord(dc, table, record, handleCount);
  c.Out.AltText += r.Text;
  if (r.Chars.size() == r.Text.size())
    c.Out.AltChars += r.Chars;
  else
    for (char ch : r.Text)
      c.Out.AltChars += static_cast<char32_t>(static_cast<unsigned char>(ch));
}

} // namespace

void HandleExtTextOutA(const ENHMETARECORD *record, HDC dc, HANDLETABLE *table, int handleCount,
                       TEnumData &c) {
  TTextRecord r;
  const bool ok =
      DecodeExtTextOut(reinterpret_cast<const uint8_t *>(record), record->nSize, false, r);
  HandleTextRecord(record, dc, table, handleCount, c, ok, r);
}

void HandleExtTextOutW(const ENHMETARECORD *record, HDC dc, HANDLETABLE *table, int handleCount,
                       TEnumData &c) {
  TTextRecord r;
  const bool ok =
      DecodeExtTextOut(reinterpret_cast<const uint8_t *>(record), record->nSize, true, r);
  HandleTextRecord(record, dc, table, handleCount, c, ok, r);
}

void HandleSmallTextOut(const ENHMETARECORD *record, HDC dc, HANDLETABLE *table, int handleCount,
                        TEnumData &c) {
  TTextRecord r;
  const bool ok = DecodeSmallTextOut(reinterpret_cast<const uint8_t *>(record), record->nSize, r);
  HandleTextRecord(record, dc, table, handleCount, c, ok, r);
}

bool AddTextRun(HDC dc, int32_t x, int32_t y, std::string text, RECT clip,
                const std::vector<int32_t> &dx, bool isWide, TEnumData &c) {
  const LOGFONTA lf = CurrentLogFont(dc);
  if (isWide && !text.empty() && !IsEscapedLead(static_cast<unsigned char>(text[0]))) {
    const std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    if (AsciiLowerText(face) == "symbol" || lf.lfCharSet == SYMBOL_CHARSET)
      return false;
  }
  TEXTMETRICA tm{};
  const bool haveMetrics = GetTextMetricsA(dc, &tm) != 0;
  c.Pass.CurHeight = static_cast<float>(std::abs(static_cast<double>(lf.lfHeight)));
  if (c.Pass.CurHeight == 0 && haveMetrics)
    c.Pass.CurHeight = static_cast<float>(std::abs(static_cast<double>(tm.tmAscent)));
  // A positive height is the character cell; the size a browser takes is
  // the character height, the cell without its internal leading (about a
  // tenth smaller), so such text would otherwise come out too large.
  if (lf.lfHeight > 0 && haveMetrics && tm.tmInternalLeading > 0 &&
      tm.tmInternalLeading < lf.lfHeight)
    c.Pass.CurHeight = static_cast<float>(lf.lfHeight - tm.tmInternalLeading);
  c.Pass.CurHeight = static_cast<float>(DeviceHeightOf(dc, RoundHalfEven(c.Pass.CurHeight)));
  if (!NearlyUpright(dc, lf, text, dx))
    return false;
  if (!c.Pass.FirstPass)
    return true;
  SetMeasureFont(dc, c);
  SIZE size{};
  if (!MeasureText(dc, text, size, c, dx))
    return false;
  ApplyTextAlign(dc, size, x);
  // The cell's top-left corner on the device: the reference point after
  // the whole transform, moved up to the top of the cell there, so that a
  // mapping whose y axis points up places the text where it is drawn.
  POINT cell{x, y};
  if (!LPtoDP(dc, &cell, 1))
    return false;
  cell.y -= CellTopOffset(dc, DeviceSizeOf(dc, size).cy);
  if (!ClipText(dc, text, size, c, dx, clip, cell))
    return false;
  const SIZE device = DeviceSizeOf(dc, size);
  const POINT p{cell.x + c.OffsetX, cell.y + c.OffsetY};

  TTextOut run;
  run.Left = p.x;
  run.Top = p.y;
  run.Right = p.x + device.cx;
  // The right edge as the device point of the text's end when that lies
  // within a pixel of the rounded start plus the rounded width: the sum
  // alone would leave one-pixel gaps between runs that continue each other
  // (text printed at a printer's resolution and scaled down), and such runs
  // would not join into one line.
  POINT end{x + size.cx, y};
  if (LPtoDP(dc, &end, 1) && end.x + c.OffsetX >= p.x &&
      std::abs(end.x + c.OffsetX - run.Right) <= 1)
    run.Right = end.x + c.OffsetX;
  run.Bottom = p.y + device.cy;
  TEXTMETRICA now{};
  if (GetTextMetricsA(dc, &now))
    run.Baseline = DeviceHeightOf(dc, now.tmAscent) + p.y;
  run.Height = std::fabs(c.Pass.CurHeight);
  run.Style = c.Pass.CurStyle;
  run.Face = c.Pass.CurFace;
  run.Colour = ColourText(GetTextColor(dc));
  run.Text = text;
  // Clipping keeps a prefix, so the characters of the kept bytes come first.
  if (c.Pass.CurChars.size() >= text.size() && HoldsOtherChars(text, c.Pass.CurChars))
    run.Chars = c.Pass.CurChars.substr(0, text.size());
  run.PitchAndFamily = lf.lfPitchAndFamily;
  // A font asked for by its name alone (family "don't care", as many
  // programs write it) has the family of the face that the name gives, as
  // its text metrics tell: a sans-serif face stays sans-serif on the web page.
  if ((lf.lfPitchAndFamily & 0xF0) == FF_DONTCARE && haveMetrics)
    run.PitchAndFamily = static_cast<BYTE>((tm.tmPitchAndFamily & 0xF0) |
                                           (lf.lfPitchAndFamily & 0x0F));
  run.CharSet = lf.lfCharSet;
  run.RecordIndex = c.Pass.RecordIndex;
  c.Out.Runs.push_back(std::move(run));
  return true;
}

void SetMeasureFont(HDC dc, TEnumData &c) {
  char face[256] = {};
  const int n = GetTextFaceA(dc, 255, face);
  if (n > 0)
    c.Pass.CurFace.assign(face, strnlen(face, static_cast<size_t>(n < 255 ? n : 255)));
  c.Pass.CurStyle = 0;
  TEXTMETRICA tm{};
  if (GetTextMetricsA(dc, &tm)) {
    if (tm.tmItalic != 0)
      c.Pass.CurStyle |= RunStyleItalic;
    if (tm.tmWeight == FW_BOLD)
      c.Pass.CurStyle |= RunStyleBold;
    if (tm.tmUnderlined != 0)
      c.Pass.CurStyle |= RunStyleUnderline;
  }
  if (c.MeasureBitmap == nullptr)
    return;
  int height = RoundHalfEven(c.Pass.CurHeight);
  if (c.Pass.CurHeight > 0)
    height = -height;
  TFont &font = c.MeasureBitmap->Canvas()->Font;
  font.Name = c.Pass.CurFace;
  font.Height = height;
  font.Style = 0;
  if (c.Pass.CurStyle & RunStyleBold)
    font.Style |= fsBold;
  if (c.Pass.CurStyle & RunStyleItalic)
    font.Style |= fsItalic;
  if (c.Pass.CurStyle & RunStyleUnderline)
    font.Style |= fsUnderline;
}

bool MeasureText(HDC dc, const std::string &text, SIZE &size, TEnumData &c,
                 const std::vector<int32_t> &dx) {
  if (text.empty())
    return false;
  size = SIZE{};
  // Glyph-index text is measured by the glyphs the record draws: a
  // character the 8-bit text cannot hold would otherwise measure as '?'.
  if (!c.Pass.CurGlyphs.empty() && text.size() <= c.Pass.CurGlyphs.size())
    GetTextExtentPointI(dc, c.Pass.CurGlyphs.data(), static_cast<int>(text.size()), &size);
  else
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
  if (dx.empty())
    return true;
  int64_t sum = 0;
  for (size_t i = 0; i < text.size() && i < dx.size(); ++i)
    sum += dx[i];
  if (text != " ")
    size.cx = static_cast<LONG>(sum);
  if (c.Options.JoinText || !c.Options.TurnTextToImages2)
    return true;
  if (c.MeasureBitmap == nullptr || sum <= 0)
    return true;
  TCanvas *canvas = c.MeasureBitmap->Canvas();
  const SIZE extent = canvas->TextExtent(text);
  const int64_t w = extent.cx - canvas->TextWidth(text.substr(text.size() - 1));
  return SpacingFits(dc, sum, w, c.Options.KernPercentage);
}

bool SpacingFits(HDC dc, int64_t advances, int64_t width, int32_t kernPercentage) {
  // The advances are in the record's logical units, the browser's width is
  // in device pixels: a page recorded at a printer's resolution would
  // otherwise deviate by the ratio of the two resolutions.
  int32_t x = static_cast<int32_t>(std::clamp<int64_t>(advances, 0, INT32_MAX));
  int32_t y = 0;
  TransformExtent(dc, x, y);
  const int64_t sum = LogicalToDevice(true, dc, static_cast<float>(x));
  if (sum <= 0)
    return true;
  // Whole percent, rounded down, in integers: a quotient in floating point
  // can fall just short of a whole number (29 of 100 would give 28).
  const int64_t deviation = (sum > width ? sum - width : width - sum) * 100 / sum;
  return deviation <= kernPercentage;
}

void ApplyTextAlign(HDC dc, SIZE size, int32_t &x) {
  const UINT a = GetTextAlign(dc);
  if (a == GDI_ERROR)
    return;
  if ((a & 6) == TA_CENTER)
    x -= size.cx / 2;
  else if ((a & 6) == TA_RIGHT)
    x -= size.cx;
}

int32_t CellTopOffset(HDC dc, int32_t deviceHeight) {
  const UINT a = GetTextAlign(dc);
  TEXTMETRICA tm{};
  if (a == GDI_ERROR || !GetTextMetricsA(dc, &tm))
    return 0;
  if ((a & 24) == TA_BASELINE)
    return DeviceHeightOf(dc, tm.tmAscent);
  if ((a & 24) == TA_BOTTOM)
    return deviceHeight;
  return 0;
}

bool ClipText(HDC dc, std::string &text, SIZE &size, TEnumData &c, const std::vector<int32_t> &dx,
              RECT clip, POINT cell) {
  const int32_t x = cell.x;
  const int32_t mid = cell.y + DeviceSizeOf(dc, size).cy / 2;
  if (!DeviceVisible(dc, x, mid))
    return false;
  const bool hasClip = clip.left != -1 && clip.top != -1 && clip.right != -1 && clip.bottom != -1;
  // Every prefix is measured at once, the first time a cut is looked for.
  std::optional<TTextPrefixSizes> prefixes;
  auto measurePrefix = [&](size_t n) {
    if (!prefixes)
      prefixes.emplace(dc, text, c, dx);
    return prefixes->Measure(n, size);
  };
  auto lastColumn = [&] { return x + DeviceSizeOf(dc, size).cx - 1; };
  const std::optional<RECT> box =
      hasClip ? DeviceRectOf(dc, clip.left, clip.top, clip.right, clip.bottom) : std::nullopt;
  if (box) {
    for (size_t n = text.size(); n >= 1; --n) {
      if (!measurePrefix(n))
        return false;
      if (lastColumn() <= box->right && mid < box->bottom) {
        text.resize(n);
        break;
      }
    }
  }
  if (text.empty())
    return true;
  if (DeviceVisible(dc, lastColumn(), mid))
    return true;
  for (size_t n = text.size(); n >= 1; --n) {
    if (!measurePrefix(n))
      return false;
    if (DeviceVisible(dc, lastColumn(), mid)) {
      text.resize(n);
      return true;
    }
  }
  return false;
}
