/*
 * Tests helpers that carry lengths and rectangles from logical units to device pixels through a
 * DC's map mode and world transform. Each test sets the mapping on a 24-bit page DC, calls the
 * helper and compares the device values it gives with worked numbers. TransformExtent and
 * LogicalToDevice change or return single sizes, DeviceRectOf returns the box of a mapped
 * rectangle, and IsIdentityTransform tests an XFORM.
 */
#include "engine/conversion/PageRendererDevice.h"

#include <gtest/gtest.h>

#include "tests/conversion/render/page/PageFixture.h"

namespace {

// Each test gets a new 50 by 50 page, so a map mode or transform set in one test does not reach
// the next.
struct DeviceHelpers : ::testing::Test {
  std::unique_ptr<TBitmap> page = WhitePage(50, 50);
  HDC dc = page->Canvas()->Handle();
};

TEST_F(DeviceHelpers, ExtentThroughTheWorldTransform) {
  int32_t x = 100, y = 20;
  // Under the default identity transform the extent comes back unchanged.
  TransformExtent(dc, x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 20);

  struct Case {
    XFORM xform;
    int32_t x, y;
  } cases[] = {
      {{0, 1, -1, 0, 0, 0}, 20, 100},     // a quarter turn swaps the sides
      {{2, 0, 0, -0.5f, 7, 9}, 200, 10},  // scaled and mirrored, moves ignored
      {{0.5f, 0.5f, 0, 1, 0, 0}, 50, 70}, // sheared: both inputs feed the height
  };
  // SetWorldTransform fails unless the DC is in advanced graphics mode, which the ASSERT below
  // would catch.
  SetGraphicsMode(dc, GM_ADVANCED);
  for (const auto &k : cases) {
    ASSERT_TRUE(SetWorldTransform(dc, &k.xform));
    // TransformExtent writes its result into x and y, so they are reset for each case.
    x = 100, y = 20;
    TransformExtent(dc, x, y);
    EXPECT_EQ(x, k.x) << k.xform.eM11 << " " << k.xform.eM12;
    EXPECT_EQ(y, k.y) << k.xform.eM11 << " " << k.xform.eM12;
  }
}

TEST_F(DeviceHelpers, LengthsInDevicePixels) {
  // MM_TEXT and the fixed modes only round, keeping the sign.
  EXPECT_EQ(LogicalToDevice(true, dc, -12.5f), -12);
  // The expected values, -12.5 to -12, 13.5 to 14 and, below, 12.5 to 12, all round halves to the
  // even neighbour.
  EXPECT_EQ(LogicalToDevice(false, dc, 13.5f), 14);
  SetMapMode(dc, MM_LOMETRIC);
  EXPECT_EQ(LogicalToDevice(true, dc, -40.0f), -40);

  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 2000, 2000, nullptr);
  SetViewportExtEx(dc, 500, 500, nullptr);
  // 100 units times 500 over 2000 gives 25.
  EXPECT_EQ(LogicalToDevice(true, dc, 100.0f), 25);
  EXPECT_EQ(LogicalToDevice(false, dc, 100.0f), 25);
  // A flipped axis still gives a length.
  SetViewportExtEx(dc, 500, -250, nullptr);
  EXPECT_EQ(LogicalToDevice(false, dc, 100.0f), 12);
  EXPECT_EQ(LogicalToDevice(true, dc, -100.0f), 25);
}

TEST_F(DeviceHelpers, RectanglesOnTheDevice) {
  struct Case {
    int mode;
    SIZE window, viewport;
    XFORM world;
    RECT logical, device;
  } cases[] = {
      {MM_TEXT, {1, 1}, {1, 1}, {1, 0, 0, 1, 0, 0}, {10, 20, 70, 50}, {10, 20, 70, 50}},
      // a quarter of the size, the y axis pointing up
      {MM_ANISOTROPIC, {2000, 2000}, {500, -500}, {1, 0, 0, 1, 0, 0}, {400, 400, 880, 720},
       {100, -180, 220, -100}},
      // turned a quarter: the box of the turned corners
      {MM_TEXT, {1, 1}, {1, 1}, {0, 1, -1, 0, 100, 0}, {10, 20, 70, 50}, {50, 10, 80, 70}},
  };
  // Needed here as well, since each test has its own DC.
  SetGraphicsMode(dc, GM_ADVANCED);
  for (const auto &k : cases) {
    SetMapMode(dc, k.mode);
    SetWindowExtEx(dc, k.window.cx, k.window.cy, nullptr);
    SetViewportExtEx(dc, k.viewport.cx, k.viewport.cy, nullptr);
    ASSERT_TRUE(SetWorldTransform(dc, &k.world));
    const std::optional<RECT> r =
        DeviceRectOf(dc, k.logical.left, k.logical.top, k.logical.right, k.logical.bottom);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->left, k.device.left);
    EXPECT_EQ(r->top, k.device.top);
    EXPECT_EQ(r->right, k.device.right);
    EXPECT_EQ(r->bottom, k.device.bottom);
  }
  // A coordinate past the 32-bit range gives no rectangle.
  EXPECT_FALSE(DeviceRectOf(dc, 0, 0, int64_t(INT32_MAX) + 1, 10).has_value());
}

TEST(IsIdentityTransform, OnlyTheExactIdentity) {
  EXPECT_TRUE(IsIdentityTransform(XFORM{1, 0, 0, 1, 0, 0}));
  EXPECT_FALSE(IsIdentityTransform(XFORM{1, 0, 0, 1, 0.5f, 0}));
  EXPECT_FALSE(IsIdentityTransform(XFORM{1, 0, 0, 1, 0, -1}));
  EXPECT_FALSE(IsIdentityTransform(XFORM{1, 0, 0, -1, 0, 0}));
}

} // namespace
