// The DC_BRUSH and DC_PEN stock objects draw in the DC's own colours,
// which SetDCBrushColor / SetDCPenColor change and SaveDC keeps; on a
// metafile DC each colour is recorded as a solid object in their place.
#include "tests/gdi/drawing/RoundTrip.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kGreen = RGB(0, 150, 0), kBlue = RGB(0, 0, 220), kRed = RGB(200, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

TEST(DcColorObjects, StockDcBrushAndPenDrawInTheDcColours) {
  TestBitmap bmp(64, 32);
  EXPECT_EQ(GetDCBrushColor(bmp.dc), kWhite);
  EXPECT_EQ(GetDCPenColor(bmp.dc), RGB(0, 0, 0));
  SelectObject(bmp.dc, GetStockObject(DC_BRUSH));
  SelectObject(bmp.dc, GetStockObject(DC_PEN));
  EXPECT_EQ(SetDCBrushColor(bmp.dc, kGreen), kWhite);
  EXPECT_EQ(SetDCPenColor(bmp.dc, kBlue), RGB(0, 0, 0));
  Rectangle(bmp.dc, 0, 0, 10, 10);
  EXPECT_EQ(bmp.At(0, 0), kBlue);
  EXPECT_EQ(bmp.At(5, 5), kGreen);

  // SaveDC keeps the colours; other brushes are not affected.
  SaveDC(bmp.dc);
  SetDCBrushColor(bmp.dc, kRed);
  PatBlt(bmp.dc, 20, 0, 4, 4, PATCOPY);
  RECT r{30, 0, 34, 4};
  FillRect(bmp.dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  FillRect(bmp.dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  RestoreDC(bmp.dc, -1);
  EXPECT_EQ(GetDCBrushColor(bmp.dc), kGreen);
  EXPECT_EQ(bmp.At(21, 1), kRed);
  EXPECT_EQ(bmp.At(31, 1), RGB(128, 128, 128));
  PatBlt(bmp.dc, 40, 0, 4, 4, PATCOPY);
  EXPECT_EQ(bmp.At(41, 1), kGreen);
  EXPECT_EQ(SetDCBrushColor(nullptr, kRed), CLR_INVALID);
}

TEST(DcColorObjects, RecordedDcColoursPlayBackAsDrawn) {
  auto draw = [](HDC dc) {
    SelectObject(dc, GetStockObject(DC_BRUSH));
    SelectObject(dc, GetStockObject(DC_PEN));
    SetDCBrushColor(dc, kGreen);
    SetDCPenColor(dc, kBlue);
    Rectangle(dc, 0, 0, 10, 10);
    SetDCBrushColor(dc, kRed);
    Rectangle(dc, 20, 0, 30, 10);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SetDCBrushColor(dc, kBlue); // not selected: nothing changes
    Rectangle(dc, 40, 0, 50, 10);
    SelectObject(dc, GetStockObject(BLACK_PEN));
  };
  TestBitmap direct(64, 16);
  draw(direct.dc);
  EXPECT_EQ(direct.At(5, 5), kGreen);
  EXPECT_EQ(direct.At(25, 5), kRed);
  EXPECT_EQ(direct.At(20, 0), kBlue);
  EXPECT_EQ(direct.At(45, 5), kWhite);
  auto played = PlayedRecording(64, 16, draw);
  ASSERT_TRUE(played);
  EXPECT_EQ(DifferingPixels(direct, *played), 0u);
}

} // namespace
