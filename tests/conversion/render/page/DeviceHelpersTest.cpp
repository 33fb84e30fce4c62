#include "engine/conversion/PageRendererDevice.h"

#include <gtest/gtest.h>

#include "tests/conversion/render/page/PageFixture.h"

namespace {

struct DeviceHelpers : ::testing::Test {
  std::unique_ptr<TBitmap> page = WhitePage(50, 50);
  HDC dc = page->Canvas()->Handle();
};

TEST_F(DeviceHelpers, ExtentThroughTheWorldTransform) {
  int32_t x = 100, y = 20;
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
  SetGraphicsMode(dc, GM_ADVANCED);
  for (const auto &k : cases) {
    ASSERT_TRUE(SetWorldTransform(dc, &k.xform));
    x = 100, y = 20;
    TransformExtent(dc, x, y);
    EXPECT_EQ(x, k.x) << k.xform.eM11 << " " << k.xform.eM12;
    EXPECT_EQ(y, k.y) << k.xform.eM11 << " " << k.xform.eM12;
  }
}

TEST_F(DeviceHelpers, LengthsInDevicePixels) {
  // MM_TEXT and the fixed modes only round, keeping the sign.
  EXPECT_EQ(LogicalToDevice(true, dc, -12.5f), -12);
  EXPECT_EQ(LogicalToDevice(false, dc, 13.5f), 14);
  SetMapMode(dc, MM_LOMETRIC);
  EXPECT_EQ(LogicalToDevice(true, dc, -40.0f), -40);

  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 2000, 2000, nullptr);
  SetViewportExtEx(dc, 500, 500, nullptr);
  EXPECT_EQ(LogicalToDevice(true, dc, 100.0f), 25);
  EXPECT_EQ(LogicalToDevice(false, dc, 100.0f), 25);
  // A flipped axis still gives a length.
  SetViewportExtEx(dc, 500, -250, nullptr);
  EXPECT_EQ(LogicalToDevice(false, dc, 100.0f), 12);
  EXPECT_EQ(LogicalToDevice(true, dc, -100.0f), 25);
}

TEST(IsIdentityTransform, OnlyTheExactIdentity) {
  EXPECT_TRUE(IsIdentityTransform(XFORM{1, 0, 0, 1, 0, 0}));
  EXPECT_FALSE(IsIdentityTransform(XFORM{1, 0, 0, 1, 0.5f, 0}));
  EXPECT_FALSE(IsIdentityTransform(XFORM{1, 0, 0, 1, 0, -1}));
  EXPECT_FALSE(IsIdentityTransform(XFORM{1, 0, 0, -1, 0, 0}));
}

} // namespace
