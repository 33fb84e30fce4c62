// The coordinate chain during playback: the pixel LPtoDP reports for a
// rectangle corner is the pixel the rasterizer fills, in every mapping.
#include "tests/gdi/core/GdiFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

struct MappingCase {
  const char *name;
  std::function<void(HDC)> setup; // mapping calls on the recording DC
  RECT box;                       // logical rectangle filled by the record
};

// Handed to CheckCorner through the LPARAM. checked keeps the probe to the first rectangle record,
// corner is the device pixel of the box's top-left after that record has played, and xform is the
// world transform at that moment.
struct Probe {
  const RECT *box = nullptr;
  TestBitmap *target = nullptr;
  bool checked = false;
  POINT corner{};
  XFORM xform{};
};

// Each record is played before the probe, so the DC carries the mapping set by earlier records and
// the rectangle is already filled when its corner is read. Returning 1 keeps the enumeration
// going.
int CheckCorner(HDC dc, HANDLETABLE *table, const ENHMETARECORD *rec, int n, LPARAM data) {
  auto *probe = reinterpret_cast<Probe *>(data);
  PlayEnhMetaFileRecord(dc, table, rec, UINT(n));
  if (rec->iType == EMR_RECTANGLE && !probe->checked) {
    probe->checked = true;
    POINT pts[2] = {{probe->box->left, probe->box->top}, {probe->box->right, probe->box->bottom}};
    LPtoDP(dc, pts, 2);
    // The minimum of both points is taken because a mapping can reverse an axis: in
    // world_90_degrees x' = 400 - y, so the box's y 60..140 becomes x 340..260 and the left edge
    // comes from the second point.
    probe->corner = POINT{std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y)};
    GetWorldTransform(dc, &probe->xform);
  }
  return 1;
}

HENHMETAFILE RecordCase(const MappingCase &c) {
  // 2625 hundredths of a millimetre times 4960 reference pixels per 21000 gives 620, and 7425 ×
  // 7016 / 29700 gives 1754.
  RECT frame{0, 0, 2625, 7425}; // 620 x 1754 reference pixels, exactly
  HDC rec = CreateEnhMetaFileA(PrinterReference(), nullptr, &frame, nullptr);
  c.setup(rec);
  // With the null pen only the fill decides the pixels, so the corner and its white neighbours
  // test the fill alone.
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(rec, brush);
  SelectObject(rec, GetStockObject(NULL_PEN));
  Rectangle(rec, c.box.left, c.box.top, c.box.right, c.box.bottom);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  DeleteObject(brush);
  return emf;
}

const MappingCase kCases[] = {
    {"text", [](HDC) {}, {100, 200, 180, 260}},
    {"anisotropic_origins",
     [](HDC dc) {
       SetMapMode(dc, MM_ANISOTROPIC);
       // Worked at scale 1: logical x 1400 maps to (1400 − 1000) × 620 / 3000 + 37 ≈ 119.7, and y
       // −700 and −900 map to 143 and 233, so the logical y axis points up here.
       SetWindowOrgEx(dc, 1000, -500, nullptr);
       SetWindowExtEx(dc, 3000, 2000, nullptr);
       SetViewportOrgEx(dc, 37, 53, nullptr);
       SetViewportExtEx(dc, 620, -900, nullptr);
     },
     {1400, -700, 1700, -900}},
    {"isotropic",
     [](HDC dc) {
       SetMapMode(dc, MM_ISOTROPIC);
       // Isotropic keeps the 1000-unit window square: both axes take 0.62 pixel per unit, so the
       // box spans about 155..248 by 186..310.
       SetWindowExtEx(dc, 1000, 1000, nullptr);
       SetViewportExtEx(dc, 620, 1754, nullptr);
     },
     {250, 300, 400, 500}},
    {"world_90_degrees",
     [](HDC dc) {
       SetGraphicsMode(dc, GM_ADVANCED);
       XFORM x{0, 1, -1, 0, 400, 100};
       SetWorldTransform(dc, &x);
     },
     {50, 60, 120, 140}},
    {"lometric",
     [](HDC dc) {
       SetMapMode(dc, MM_LOMETRIC);
       // Units of 0.1 mm with y pointing up from pixel row 1700: at scale 1, y 300 lands near 1700
       // − 300 × 7016 / 2970 ≈ 991.
       SetViewportOrgEx(dc, 0, 1700, nullptr);
     },
     {100, 300, 400, 100}},
};

class TransformContract : public testing::TestWithParam<MappingCase> {};

TEST_P(TransformContract, CornerPixelIsTheFilledPixel) {
  const MappingCase &c = GetParam();
  HENHMETAFILE emf = RecordCase(c);
  ASSERT_NE(emf, nullptr);
  // At a third, 620 / 3 and 1754 / 3 truncate to 206 and 584, so the scale is not exactly one
  // third, and LPtoDP and the rasterizer must still round alike.
  for (int scaleDown : {1, 3}) {
    TestBitmap bmp(620 / scaleDown, 1754 / scaleDown);
    Probe probe{&c.box, &bmp};
    RECT rect{0, 0, 620 / scaleDown, 1754 / scaleDown};
    ASSERT_TRUE(EnumEnhMetaFile(bmp.dc, emf, CheckCorner, &probe, &rect));
    ASSERT_TRUE(probe.checked);
    POINT p = probe.corner;
    // The corner must lie strictly inside the bitmap so that the left and upper neighbours read
    // below exist.
    ASSERT_GT(p.x, 0);
    ASSERT_GT(p.y, 0);
    ASSERT_LT(p.x, bmp.pixels->width);
    ASSERT_LT(p.y, bmp.pixels->height);
    EXPECT_EQ(bmp.At(p.x, p.y), RGB(255, 0, 0)) << c.name << " scale 1/" << scaleDown;
    // White to the left and above proves the corner is the first filled pixel, not merely a
    // covered one.
    EXPECT_EQ(bmp.At(p.x - 1, p.y), RGB(255, 255, 255)) << c.name;
    EXPECT_EQ(bmp.At(p.x, p.y - 1), RGB(255, 255, 255)) << c.name;
  }
  DeleteEnhMetaFile(emf);
}

// Each case name becomes the test's suffix, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Mappings, TransformContract, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MappingCase> &p) {
                           return std::string(p.param.name);
                         });

// The world transform a Part reads while playing carries the page scale
// of fixed map modes and the playback base, so extents come out in
// play-rectangle pixels; when the play rectangle is the frame, B is 1.
TEST(TransformContract, WorldTransformReportsPageScaleAndBase) {
  // Worked for MM_LOMETRIC: 4960 reference pixels over 2100 tenths of a millimetre gives about
  // 2.362 pixels per unit.
  struct Case {
    int mode;
    double sx, sy; // page scale
  } cases[] = {{MM_TEXT, 1.0, 1.0},
               {MM_LOMETRIC, 4960.0 / 2100.0, 7016.0 / 2970.0},
               {MM_HIMETRIC, 4960.0 / 21000.0, 7016.0 / 29700.0}};
  for (const Case &c : cases) {
    MappingCase mc{"m", [&](HDC dc) { SetMapMode(dc, c.mode); }, {10, 10, 20, 20}};
    HENHMETAFILE emf = RecordCase(mc);
    for (int scaleDown : {1, 4}) {
      TestBitmap bmp(620 / scaleDown, 1754 / scaleDown);
      Probe probe{&mc.box, &bmp};
      RECT rect{0, 0, 620 / scaleDown, 1754 / scaleDown};
      ASSERT_TRUE(EnumEnhMetaFile(bmp.dc, emf, CheckCorner, &probe, &rect));
      // B is the truncated play size over the frame size: at a quarter, 155 / 620 is 0.25 and 438
      // / 1754 about 0.2497.
      const double bx = double(620 / scaleDown) / 620, by = double(1754 / scaleDown) / 1754;
      EXPECT_FLOAT_EQ(probe.xform.eM11, float(c.sx * bx)) << c.mode;
      EXPECT_FLOAT_EQ(std::fabs(probe.xform.eM22), float(c.sy * by)) << c.mode;
      // Only the fixed modes point y up, so only they give a negative eM22.
      EXPECT_EQ(probe.xform.eM22 < 0, c.mode != MM_TEXT) << c.mode;
      if (c.mode == MM_TEXT && scaleDown == 1) {
        EXPECT_EQ(probe.xform.eM11, 1.0f);
        EXPECT_EQ(probe.xform.eM22, 1.0f);
      }
    }
    DeleteEnhMetaFile(emf);
  }
}

TEST(TransformContract, IsotropicShrinksOneAxisKeepingSigns) {
  TestBitmap bmp(10, 10);
  SetMapMode(bmp.dc, MM_ISOTROPIC);
  SetWindowExtEx(bmp.dc, 100, 100, nullptr);
  // Window 100 x 100 on viewport 300 x −100: the smaller magnitude, 100, holds on both axes, so x
  // shrinks from 300 to 100 and y keeps its minus sign.
  SetViewportExtEx(bmp.dc, 300, -100, nullptr);
  SIZE vp;
  GetViewportExtEx(bmp.dc, &vp);
  EXPECT_EQ(vp.cy, -100);
  EXPECT_EQ(vp.cx, 100); // square pixels: one unit is 1 px on both axes
  // Extents are ignored outside the scalable modes.
  SetMapMode(bmp.dc, MM_LOMETRIC);
  // The call succeeds, but the extent stays as the fixed mode sets it and the mode itself is
  // untouched.
  EXPECT_TRUE(SetWindowExtEx(bmp.dc, 5, 5, nullptr));
  SIZE we;
  GetWindowExtEx(bmp.dc, &we);
  EXPECT_NE(we.cx, 5);
  EXPECT_EQ(GetMapMode(bmp.dc), MM_LOMETRIC);
}

} // namespace
