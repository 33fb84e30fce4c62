// The recording DC writes valid metafiles: drawing recorded and played
// back 1:1 gives the same pixels as drawing directly, with no colour that
// the calls did not use.
#include "tests/gdi/core/GdiFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Screen-like reference (the memory DC default): 1280 x 1024 px on
// 339 x 271 mm; this frame is exactly that many reference pixels.
const RECT kScreenFrame{0, 0, 33900, 27100};
// Played onto a kW x kH rectangle, kScreenFrame covers exactly these reference pixels, so one
// logical unit of the recording lands on one pixel and the direct and replayed images can be
// compared pixel for pixel.
constexpr int kW = 1280, kH = 1024;

// Used for both the bitmap DC and the recording DC, so the scene must give the same pixels either
// way. The stock pen and brush are selected back before the created objects are deleted, so none
// of them is deleted while selected.
void DrawScene(HDC dc) {
  HPEN thin = CreatePen(PS_SOLID, 0, RGB(200, 0, 0));
  HPEN wide = CreatePen(PS_SOLID, 5, RGB(0, 0, 200));
  HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 120, 0));
  HBRUSH yellow = CreateSolidBrush(RGB(250, 220, 0));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(90, 0, 90));
  SelectObject(dc, thin);
  SelectObject(dc, yellow);
  Rectangle(dc, 10, 10, 200, 120);
  Ellipse(dc, 220, 10, 400, 150);
  MoveToEx(dc, 10, 300, nullptr);
  LineTo(dc, 600, 340);
  SelectObject(dc, wide);
  POINT poly[] = {{450, 200}, {700, 260}, {520, 420}};
  Polygon(dc, poly, 3);
  SelectObject(dc, dash);
  POINT line[] = {{20, 500}, {300, 520}, {500, 700}};
  Polyline(dc, line, 3);
  SelectObject(dc, hatch);
  // In the default opaque mode the gaps of the hatched round rectangle take this background
  // colour; the pie drawn after TRANSPARENT leaves its gaps showing what lies beneath.
  SetBkColor(dc, RGB(230, 230, 255));
  RoundRect(dc, 600, 500, 900, 700, 40, 40);
  SetBkMode(dc, TRANSPARENT);
  Pie(dc, 900, 50, 1100, 250, 1100, 150, 1000, 50);
  // The clip is saved and restored around the black rectangle, so it shows only where it meets x
  // 0..400, y 800..900, that is 100..400 by 800..900, and the path below is not clipped.
  SaveDC(dc);
  IntersectClipRect(dc, 0, 800, 400, 900);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, 100, 750, 500, 950);
  RestoreDC(dc, -1);
  BeginPath(dc);
  MoveToEx(dc, 700, 800, nullptr);
  LineTo(dc, 900, 820);
  LineTo(dc, 800, 1000);
  CloseFigure(dc);
  EndPath(dc);
  SelectObject(dc, yellow);
  // The path is stroked with the dashed pen, still selected, and filled with the yellow brush
  // chosen after EndPath.
  StrokeAndFillPath(dc);
  // No other call uses this colour, so the colour check below catches it being altered in
  // recording or playback.
  SetPixelV(dc, 1200, 1000, RGB(1, 2, 3));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(thin);
  DeleteObject(wide);
  DeleteObject(dash);
  DeleteObject(yellow);
  DeleteObject(hatch);
}

TEST(Recorder, RoundTripGivesTheSamePixels) {
  TestBitmap direct(kW, kH);
  DrawScene(direct.dc);

  // The literal adds its own terminating NUL, so the description ends in two NULs.
  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &kScreenFrame, "test\0scene\0");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(GetObjectType(rec), DWORD(OBJ_ENHMETADC));
  DrawScene(rec);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  ASSERT_NE(emf, nullptr);

  TestBitmap played(kW, kH);
  RECT rect{0, 0, kW, kH};
  ASSERT_TRUE(PlayEnhMetaFile(played.dc, emf, &rect));
  size_t differing = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      differing += direct.At(x, y) != played.At(x, y);
  EXPECT_EQ(differing, 0u);

  // Only the colours the calls used.
  std::set<COLORREF> allowed = {RGB(255, 255, 255), RGB(200, 0, 0),   RGB(0, 0, 200),
                                RGB(0, 120, 0),     RGB(250, 220, 0), RGB(90, 0, 90),
                                RGB(230, 230, 255), RGB(0, 0, 0),     RGB(1, 2, 3)};
  // Any colour outside the set would come from blending or smoothing that the calls did not ask
  // for.
  for (COLORREF c : played.Colors())
    EXPECT_TRUE(allowed.count(c)) << std::hex << c;
  // The hatch colour must appear, so a hatched brush that was dropped in recording still fails.
  EXPECT_TRUE(played.Colors().count(RGB(90, 0, 90)));
  DeleteEnhMetaFile(emf);
}

TEST(Recorder, HeaderDescribesTheMetafile) {
  // No frame is given, so the header's frame is derived from the drawing bounds in the reference
  // device's units, checked at the end.
  HDC rec = CreateEnhMetaFileA(PrinterReference(), nullptr, nullptr, "app\0doc\0");
  HBRUSH b = CreateSolidBrush(RGB(1, 1, 1));
  SelectObject(rec, b);
  Rectangle(rec, 100, 200, 600, 900);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  DeleteObject(b);
  ENHMETAHEADER h{};
  ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), sizeof h);
  EXPECT_EQ(h.nSize, 108u + 20u); // header and the description "app\0doc\0\0"
  EXPECT_EQ(h.dSignature, ENHMETA_SIGNATURE);
  EXPECT_EQ(h.szlDevice.cx, 4960);
  EXPECT_EQ(h.szlMillimeters.cy, 297);
  // Bounds are inclusive while Rectangle leaves out its right and bottom edges, so 600 and 900
  // become 599 and 899.
  EXPECT_EQ(h.rclBounds.left, 100);
  EXPECT_EQ(h.rclBounds.right, 599);
  EXPECT_EQ(h.rclBounds.bottom, 899);
  // "app" and "doc", each with its NUL, plus the closing NUL make 9 characters: 18 bytes, padded
  // to the 20 added to the 108-byte header.
  EXPECT_EQ(h.nDescription, 9u);
  // Handle slot 0 is reserved for the metafile itself, so one brush makes at least 2.
  EXPECT_GE(h.nHandles, 2);
  UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
  EXPECT_EQ(size, h.nBytes);
  std::vector<BYTE> bytes(size);
  GetEnhMetaFileBits(emf, size, bytes.data());
  // Records: header, create brush, select, rectangle, EOF.
  size_t count = 0, at = 0;
  DWORD last = 0;
  // Each record begins with its type and then its size in bytes; a size below 8 would stall or
  // misread the walk, hence the assertion. After the loop, last holds the type of the final
  // record.
  while (at < bytes.size()) {
    DWORD n;
    std::memcpy(&last, &bytes[at], 4);
    std::memcpy(&n, &bytes[at + 4], 4);
    ASSERT_GE(n, 8u);
    at += n;
    ++count;
  }
  EXPECT_EQ(count, h.nRecords);
  EXPECT_EQ(last, DWORD(EMR_EOF));
  // The frame follows the bounds in .01 mm of the reference device.
  EXPECT_NEAR(h.rclFrame.right, 599 * 21000.0 / 4960, 1.0);
  DeleteEnhMetaFile(emf);
}

TEST(Recorder, RopTwoAppliesPerPixelAndDoublesOnReplay) {
  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &kScreenFrame, nullptr);
  // White XOR red gives cyan, RGB(0, 255, 255); playing the same records a second time XORs it
  // back to white.
  SetROP2(rec, R2_XORPEN);
  HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(rec, b);
  SelectObject(rec, GetStockObject(NULL_PEN));
  // With the null pen the fill covers 0..9 on each axis.
  Rectangle(rec, 0, 0, 11, 11);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  DeleteObject(b);
  TestBitmap bmp(kW, kH);
  RECT rect{0, 0, kW, kH};
  PlayEnhMetaFile(bmp.dc, emf, &rect);
  EXPECT_EQ(bmp.At(0, 0), RGB(0, 255, 255));
  EXPECT_EQ(bmp.At(9, 9), RGB(0, 255, 255));
  EXPECT_EQ(bmp.At(10, 10), RGB(255, 255, 255)); // null pen: one pixel smaller
  PlayEnhMetaFile(bmp.dc, emf, &rect);
  EXPECT_EQ(bmp.At(0, 0), RGB(255, 255, 255)); // a second pass undoes XOR, as on the reference
  DeleteEnhMetaFile(emf);
}

TEST(Drawing, HairlinesExcludeTheEndPointAndRectanglesTheRightEdge) {
  TestBitmap bmp(50, 50);
  // A hairline from x 5 to 15 colours 5..14 and leaves out its end point.
  MoveToEx(bmp.dc, 5, 5, nullptr);
  LineTo(bmp.dc, 15, 5);
  EXPECT_EQ(bmp.At(5, 5), RGB(0, 0, 0));
  EXPECT_EQ(bmp.At(14, 5), RGB(0, 0, 0));
  EXPECT_EQ(bmp.At(15, 5), RGB(255, 255, 255));
  // A pen narrower than a device pixel still draws one pixel.
  SetMapMode(bmp.dc, MM_ANISOTROPIC);
  // Ten logical units per device pixel: the 5-unit pen is half a pixel wide, and the line at y 200
  // falls on pixel row 20.
  SetWindowExtEx(bmp.dc, 10, 10, nullptr);
  SetViewportExtEx(bmp.dc, 1, 1, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 5, RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(bmp.dc, pen);
  MoveToEx(bmp.dc, 0, 200, nullptr);
  LineTo(bmp.dc, 300, 200);
  EXPECT_EQ(bmp.At(10, 20), RGB(0, 0, 255));
  // Rows 19 and 21 stay white, so the thin pen gives exactly one row.
  EXPECT_EQ(bmp.At(10, 21), RGB(255, 255, 255));
  EXPECT_EQ(bmp.At(10, 19), RGB(255, 255, 255));
  SelectObject(bmp.dc, old);
  DeleteObject(pen);
  SetMapMode(bmp.dc, MM_TEXT);
  // The default black pen and the white stock brush: the outline covers 30..39, so pixel 40 stays
  // white.
  Rectangle(bmp.dc, 30, 30, 40, 40);
  EXPECT_EQ(bmp.At(39, 39), RGB(0, 0, 0));
  EXPECT_EQ(bmp.At(40, 39), RGB(255, 255, 255));
  EXPECT_EQ(bmp.At(35, 35), RGB(255, 255, 255)); // white stock brush inside
}

} // namespace
