// WidenPath turns the path into the outline of the current pen's stroke:
// width, end caps, joins and the miter limit shape it, overlaps count
// once under either fill mode, and fills, clips and recordings follow.
#include "tests/gdi/drawing/RoundTrip.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kInk = RGB(0, 0, 200), kWhite = RGB(255, 255, 255);

HPEN GeometricPen(DWORD width, DWORD capAndJoin) {
  LOGBRUSH lb{BS_SOLID, RGB(200, 0, 0), 0};
  return ExtCreatePen(PS_GEOMETRIC | PS_SOLID | capAndJoin, width, &lb, 0, nullptr);
}

// Builds an open polyline path.
void PolylinePath(HDC dc, std::initializer_list<POINT> points) {
  BeginPath(dc);
  const POINT *p = points.begin();
  MoveToEx(dc, p->x, p->y, nullptr);
  for (++p; p != points.end(); ++p)
    LineTo(dc, p->x, p->y);
  EndPath(dc);
}

// Widens the path with pen and fills it with kInk (no outline drawn).
bool WidenAndFill(HDC dc, HPEN pen) {
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HBRUSH brush = CreateSolidBrush(kInk);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  bool widened = WidenPath(dc) != FALSE;
  FillPath(dc);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  return widened;
}

TEST(WidenPath, FlatCappedLineBecomesItsBand) {
  TestBitmap bmp(64, 64);
  HPEN pen = GeometricPen(10, PS_ENDCAP_FLAT);
  PolylinePath(bmp.dc, {{10, 32}, {54, 32}});
  ASSERT_TRUE(WidenAndFill(bmp.dc, pen));
  DeleteObject(pen);
  // Half the width either side of the centre line; the caps end flat.
  for (int y = 20; y < 44; ++y)
    EXPECT_EQ(bmp.At(30, y), y >= 27 && y <= 36 ? kInk : kWhite) << y;
  EXPECT_EQ(bmp.At(9, 32), kWhite);
  EXPECT_EQ(bmp.At(10, 32), kInk);
  EXPECT_EQ(bmp.At(53, 32), kInk);
  EXPECT_EQ(bmp.At(54, 32), kWhite);

  // Geometric dashes: three widths on, one off, each dash flat-capped.
  TestBitmap dashed(64, 64);
  LOGBRUSH lb{BS_SOLID, 0, 0};
  HPEN dash = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 4, &lb, 0, nullptr);
  PolylinePath(dashed.dc, {{0, 32}, {64, 32}});
  ASSERT_TRUE(WidenAndFill(dashed.dc, dash));
  DeleteObject(dash);
  for (int x = 0; x < 64; ++x)
    EXPECT_EQ(dashed.At(x, 32), x % 16 < 12 ? kInk : kWhite) << x;
}

TEST(WidenPath, CapsJoinsAndMiterLimitShapeTheOutline) {
  // An L: across to (40, 10), then down; the outer corner is at (45, 5).
  struct Case {
    const char *name;
    DWORD style;
    float miterLimit;
    bool outerCorner; // pixel (44, 6)
    bool nearCorner;  // pixel (43, 7): inside a round join too
    bool beforeStart; // pixel (7, 10): square or round caps reach out
  } cases[] = {
      {"miter", PS_JOIN_MITER | PS_ENDCAP_FLAT, 10, true, true, false},
      {"miter over limit", PS_JOIN_MITER | PS_ENDCAP_FLAT, 1, false, false, false},
      {"bevel", PS_JOIN_BEVEL | PS_ENDCAP_SQUARE, 10, false, false, true},
      {"round", PS_JOIN_ROUND | PS_ENDCAP_ROUND, 10, false, true, true},
  };
  for (const Case &c : cases) {
    TestBitmap bmp(64, 64);
    SetMiterLimit(bmp.dc, c.miterLimit, nullptr);
    HPEN pen = GeometricPen(10, c.style);
    PolylinePath(bmp.dc, {{10, 10}, {40, 10}, {40, 50}});
    ASSERT_TRUE(WidenAndFill(bmp.dc, pen)) << c.name;
    DeleteObject(pen);
    EXPECT_EQ(bmp.At(44, 6) == kInk, c.outerCorner) << c.name;
    EXPECT_EQ(bmp.At(43, 7) == kInk, c.nearCorner) << c.name;
    EXPECT_EQ(bmp.At(7, 10) == kInk, c.beforeStart) << c.name;
    EXPECT_EQ(bmp.At(25, 10), kInk) << c.name;
    EXPECT_EQ(bmp.At(40, 30), kInk) << c.name;
    EXPECT_EQ(bmp.At(25, 30), kWhite) << c.name;
  }
}

TEST(WidenPath, CrossingsAndClosedFiguresFillSolidUnderAlternate) {
  TestBitmap bmp(64, 64);
  SetPolyFillMode(bmp.dc, ALTERNATE);
  HPEN pen = GeometricPen(8, PS_ENDCAP_FLAT | PS_JOIN_MITER);
  // A bow tie crossing itself at (30, 30), plus a closed square ring.
  BeginPath(bmp.dc);
  MoveToEx(bmp.dc, 10, 10, nullptr);
  LineTo(bmp.dc, 50, 50);
  LineTo(bmp.dc, 50, 10);
  LineTo(bmp.dc, 10, 50);
  EndPath(bmp.dc);
  ASSERT_TRUE(WidenAndFill(bmp.dc, pen));
  EXPECT_EQ(bmp.At(30, 30), kInk);
  EXPECT_EQ(bmp.At(50, 30), kInk);
  EXPECT_EQ(bmp.At(30, 15), kWhite);

  TestBitmap ring(64, 64);
  BeginPath(ring.dc);
  Rectangle(ring.dc, 10, 10, 50, 50);
  EndPath(ring.dc);
  ASSERT_TRUE(WidenAndFill(ring.dc, pen));
  DeleteObject(pen);
  EXPECT_EQ(ring.At(10, 30), kInk);   // on the edge
  EXPECT_EQ(ring.At(7, 7), kInk);     // mitered corner
  EXPECT_EQ(ring.At(30, 30), kWhite); // the hole stays open
  EXPECT_EQ(ring.At(2, 30), kWhite);
}

TEST(WidenPath, ClipPathAndThinPens) {
  TestBitmap bmp(64, 64);
  HPEN pen = CreatePen(PS_SOLID, 6, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(bmp.dc, pen);
  PolylinePath(bmp.dc, {{0, 20}, {64, 20}});
  ASSERT_TRUE(WidenPath(bmp.dc));
  ASSERT_TRUE(SelectClipPath(bmp.dc, RGN_COPY));
  HBRUSH brush = CreateSolidBrush(kInk);
  RECT all{0, 0, 64, 64};
  FillRect(bmp.dc, &all, brush);
  SelectObject(bmp.dc, old);
  DeleteObject(pen);
  for (int y = 10; y < 30; ++y)
    EXPECT_EQ(bmp.At(32, y), y >= 17 && y <= 22 ? kInk : kWhite) << y;

  // A one-pixel pen cannot widen: the path stays as it was.
  TestBitmap thin(64, 64);
  BeginPath(thin.dc);
  Rectangle(thin.dc, 10, 10, 30, 30);
  EndPath(thin.dc);
  SelectObject(thin.dc, GetStockObject(BLACK_PEN));
  EXPECT_FALSE(WidenPath(thin.dc));
  SelectObject(thin.dc, brush);
  EXPECT_TRUE(FillPath(thin.dc));
  EXPECT_EQ(thin.At(20, 20), kInk);
  DeleteObject(brush);
}

TEST(WidenPath, DegenerateFiguresWidenToLittleOrNothing) {
  TestBitmap bmp(32, 32);
  HPEN pen = GeometricPen(6, PS_ENDCAP_FLAT | PS_JOIN_MITER);
  SelectObject(bmp.dc, pen);
  // A closed there-and-back line, and a figure that never moves.
  BeginPath(bmp.dc);
  MoveToEx(bmp.dc, 4, 16, nullptr);
  LineTo(bmp.dc, 28, 16);
  LineTo(bmp.dc, 4, 16);
  CloseFigure(bmp.dc);
  MoveToEx(bmp.dc, 10, 4, nullptr);
  LineTo(bmp.dc, 10, 4);
  EndPath(bmp.dc);
  EXPECT_TRUE(WidenPath(bmp.dc));
  HBRUSH brush = CreateSolidBrush(kInk);
  SelectObject(bmp.dc, brush);
  EXPECT_TRUE(FillPath(bmp.dc));
  SelectObject(bmp.dc, GetStockObject(BLACK_PEN));
  SelectObject(bmp.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(brush);
  EXPECT_EQ(bmp.At(16, 16), kInk);
  EXPECT_EQ(bmp.At(10, 4), kWhite);
}

TEST(WidenPath, RecordedWidenPlaysBackTheSame) {
  auto draw = [](HDC dc) {
    HPEN pen = GeometricPen(12, PS_ENDCAP_ROUND | PS_JOIN_ROUND);
    HBRUSH brush = CreateSolidBrush(kInk);
    SelectObject(dc, pen);
    SelectObject(dc, brush);
    BeginPath(dc);
    MoveToEx(dc, 20, 20, nullptr);
    LineTo(dc, 100, 60);
    LineTo(dc, 30, 100);
    EndPath(dc);
    WidenPath(dc);
    // The outline is stroked with the pen selected now.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    StrokeAndFillPath(dc);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
  };
  TestBitmap direct(128, 128);
  draw(direct.dc);
  EXPECT_EQ(direct.At(60, 40), kInk);
  EXPECT_EQ(direct.At(100, 100), kWhite);
  EXPECT_TRUE(direct.Colors().count(RGB(0, 0, 0)));
  auto played = PlayedRecording(128, 128, draw);
  ASSERT_TRUE(played);
  EXPECT_EQ(DifferingPixels(direct, *played), 0u);
}

} // namespace
