// Metafile seeds recorded with the recording DC: an ordinary page, and pages
// whose geometry reaches far beyond any surface.
#include "fuzz/seeds/SeedWriter.h"

#include "platform/gdi/Gdi.h"

#include <functional>
#include <iterator>
#include <stdexcept>

namespace seeds {
namespace {

// Records a page whose frame is width x height pixels at 96 per inch.
Bytes Record(long width, long height, const std::function<void(HDC)> &draw) {
  // The frame is given in hundredths of a millimetre, as CreateEnhMetaFileA takes it: pixels times
  // 2540 over 96. An 800 x 600 page gives 21166 x 15875, since 800 * 2540 / 96 = 21166.67 and the
  // integer division drops the fraction.
  const RECT frame{0, 0, LONG(width * 2540 / 96), LONG(height * 2540 / 96)};
  // With no file name the metafile is recorded in memory.
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  if (!dc)
    throw std::runtime_error("cannot create a metafile DC");
  draw(dc);
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  // The first call, with no buffer, returns the size in bytes, and the second fills the buffer of
  // that size.
  Bytes bytes(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data());
  DeleteEnhMetaFile(emf);
  return bytes;
}

// A 2x2 24-bit DIB: red, blue above green, black.
struct SmallDib {
  BITMAPINFO info{};
  // Each row of two 3-byte pixels is 6 bytes, padded to the 4-byte boundary DIB rows need, so two
  // rows take 16 bytes. The positive height makes the first row in the array the bottom row.
  BYTE bits[16] = {0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0, 0,
                   0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0, 0};
  SmallDib() {
    // 40 is the size of BITMAPINFOHEADER. The zeroed fields leave the compression at BI_RGB and
    // the colour table empty.
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
  }
};

void Text(HDC dc, int x, int y, const std::string &s, const INT *dx = nullptr, UINT options = 0,
          const RECT *clip = nullptr) {
  // When dx is given, it must hold one advance for each character of s.
  ExtTextOutA(dc, x, y, options, clip, s.data(), UINT(s.size()), dx);
}

void OrdinaryPage(HDC dc) {
  HFONT font =
      CreateFontA(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, "Arial");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetTextColor(dc, RGB(20, 40, 160));
  Text(dc, 40, 40, "A heading");
  // There are seven advances, one for each letter of "clipped". At 9 units each the text runs from
  // x = 40 to 103, past the clip's right edge at 80.
  const INT dx[7] = {9, 9, 9, 9, 9, 9, 9};
  const RECT clip{40, 70, 80, 90};
  Text(dc, 40, 70, "clipped", dx, ETO_CLIPPED, &clip);
  const char16_t wide[] = u"wide \u2248 text";
  // The size minus one leaves out the terminating null.
  ExtTextOutW(dc, 40, 100, 0, nullptr, wide, UINT(std::size(wide) - 1), nullptr);
  SelectObject(dc, oldFont);
  DeleteObject(font);

  HPEN pen = CreatePen(PS_DASH, 1, RGB(200, 0, 0));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 120, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, hatch);
  Rectangle(dc, 200, 40, 320, 120);
  Ellipse(dc, 200, 140, 320, 220);
  const POINT curve[4] = {{40, 300}, {120, 200}, {200, 400}, {280, 300}};
  PolyBezier(dc, curve, 4);
  // SaveDC and RestoreDC(dc, -1) bracket the map mode, extents and clip, so none of them reach the
  // drawing that follows.
  SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  // A window of 100 mapped to a viewport of 200 x 150 scales x by 2 and y by 1.5.
  SetViewportExtEx(dc, 200, 150, nullptr);
  // The clip is given in logical units and is scaled by the mapping just set.
  IntersectClipRect(dc, 0, 150, 200, 300);
  BeginPath(dc);
  const POINT star[5] = {{50, 160}, {80, 260}, {0, 200}, {100, 200}, {20, 260}};
  Polygon(dc, star, 5);
  EndPath(dc);
  StrokeAndFillPath(dc);
  RestoreDC(dc, -1);
  // SetWorldTransform has no effect unless the DC is in GM_ADVANCED mode.
  SetGraphicsMode(dc, GM_ADVANCED);
  // The factors 0.8 and 0.6 have squares that sum to 1, so the matrix is a pure rotation with no
  // scaling, moved to (400, 300).
  const XFORM turn{0.8f, 0.6f, -0.6f, 0.8f, 400, 300};
  SetWorldTransform(dc, &turn);
  SmallDib dib;
  // The 2 x 2 source is stretched to 40 x 40 under the rotation.
  StretchDIBits(dc, 0, 0, 40, 40, 0, 0, 2, 2, dib.bits, &dib.info, DIB_RGB_COLORS, SRCCOPY);
  // The transform is reset before the pens and brushes are put back, so later drawing is not
  // rotated.
  ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(hatch);
}

void HugeGradients(HDC dc) {
  // The vertices lie two million units out, far beyond the 800 x 600 frame. Each colour channel is
  // a 16-bit value.
  TRIVERTEX v[3] = {{-2000000, -2000000, 0xFF00, 0, 0, 0},
                    {2000000, -2000000, 0, 0xFF00, 0, 0},
                    {0, 2000000, 0, 0, 0xFF00, 0}};
  GRADIENT_TRIANGLE t{0, 1, 2};
  // The triangle uses vertices 0, 1 and 2.
  GradientFill(dc, v, 3, &t, 1, GRADIENT_FILL_TRIANGLE);
  GRADIENT_RECT r{0, 2};
  // The rectangle takes vertices 0 and 2 as its opposite corners.
  GradientFill(dc, v, 3, &r, 1, GRADIENT_FILL_RECT_V);
}

void HugeStretch(HDC dc) {
  SmallDib dib;
  // Each stretch mode gives a separate StretchDIBits record.
  for (int mode : {COLORONCOLOR, HALFTONE}) {
    SetStretchBltMode(dc, mode);
    // 0x7FFFFFFF is the largest int, used as both the width and the height of the destination.
    StretchDIBits(dc, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 2, 2, dib.bits, &dib.info, DIB_RGB_COLORS,
                  SRCCOPY);
  }
}

// A polygon whose right edge zigzags every 8 units over 400,000 units.
void ZigzagClipPath(HDC dc) {
  std::vector<POINT> points{{-1000000, -200000}};
  // y runs from -200000 to 200000 in steps of 8, which gives 50001 points, plus the two far-left
  // corners. x switches between 24 and 40 with each step.
  for (LONG y = -200000; y <= 200000; y += 8)
    points.push_back(POINT{(y / 8) % 2 == 0 ? 24 : 40, y});
  points.push_back(POINT{-1000000, 200000});
  BeginPath(dc);
  Polygon(dc, points.data(), int(points.size()));
  EndPath(dc);
  // RGN_COPY replaces the clip with the path, so the PatBlt is drawn only through the zigzag.
  SelectClipPath(dc, RGN_COPY);
  PatBlt(dc, 0, 0, 800, 600, BLACKNESS);
}

// Lines of 60,000 characters running far past the page and their clip.
void LongTextLine(HDC dc) {
  HFONT font =
      CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, "Arial");
  HGDIOBJ old = SelectObject(dc, font);
  const std::string line(60000, 'a');
  const std::vector<INT> dx(line.size(), 9);
  const RECT clip{0, 0, 300, 600};
  // The first line is clipped to the rectangle, which is 300 units wide. The second line is not
  // clipped.
  Text(dc, 20, 20, line, dx.data(), ETO_CLIPPED, &clip);
  Text(dc, 20, 60, line, dx.data());
  SelectObject(dc, old);
  DeleteObject(font);
}

// The deepest save stack, each state with a clip of its own.
void DeepSaves(HDC dc) {
  // Every thousandth state narrows the clip once more, with its left edge at 0, 1, … 9.
  for (int i = 0; i < 10000; ++i) {
    SaveDC(dc);
    if (i % 1000 == 0)
      IntersectClipRect(dc, i / 1000, 0, 800, 600);
  }
  PatBlt(dc, 0, 0, 100, 100, BLACKNESS);
  // Restoring to state 1 pops all 10000 saved states at once.
  RestoreDC(dc, 1);
}

} // namespace

void WriteMetafileSeeds(const std::filesystem::path &root) {
  // Every page is recorded before any file is written, so a Record that throws leaves no seed
  // files from this function. The last entry is the ordinary page on a frame of 10200 x 13200
  // pixels, which at 96 per inch is 106.25 x 137.5 inches.
  const std::pair<const char *, Bytes> pages[] = {
      {"page.emf", Record(800, 600, OrdinaryPage)},
      {"gradient-huge.emf", Record(800, 600, HugeGradients)},
      {"stretch-huge.emf", Record(800, 600, HugeStretch)},
      {"clip-zigzag.emf", Record(800, 600, ZigzagClipPath)},
      {"text-long.emf", Record(800, 600, LongTextLine)},
      {"saves-deep.emf", Record(800, 600, DeepSaves)},
      {"frame-huge.emf", Record(10200, 13200, OrdinaryPage)},
  };
  // Each page goes unchanged into both the emf and the render seed folders.
  for (const auto &[name, bytes] : pages) {
    WriteSeed(root / "emf", name, bytes);
    WriteSeed(root / "render", name, bytes);
  }
}

} // namespace seeds
