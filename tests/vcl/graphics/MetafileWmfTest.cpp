// TMetafile loads Windows metafiles, placeable and plain, as enhanced
// metafiles of the picture's size, and refuses damaged ones.
#include "platform/vcl/graphics/Graphics.h"
#include "tests/support/WmfWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An empty vector skips the write and gives an empty stream; the position is reset so loading
// starts at the first byte.
TMemoryStream StreamOf(const std::vector<uint8_t> &bytes) {
  TMemoryStream s;
  if (!bytes.empty())
    s.WriteBuffer(bytes.data(), int(bytes.size()));
  s.SetPosition(0);
  return s;
}

// A red rectangle over the window's left half.
std::vector<uint8_t> HalfRed(int cx, int cy) {
  wmf::Writer w;
  // The window spans (0,0) to (cx,cy), with a solid red brush and a null pen, so the rectangle is
  // filled without an outline.
  w.Window(0, 0, cx, cy).Brush(BS_SOLID, RGB(255, 0, 0)).Select(0).Pen(PS_NULL, 0, 0).Select(1);
  w.Rect(0, 0, cx / 2, cy);
  return w.Bytes(2);
}

TEST(MetafileWmf, PlaceableTakesItsBoundingBoxAtItsUnitsPerInch) {
  // 1440 by 720 units at 1440 per inch is one inch by half an inch. That should load as 96 by 48
  // pixels, with a frame 2540 hundredths of a millimetre wide.
  TMemoryStream s = StreamOf(wmf::Placeable(HalfRed(1440, 720), 0, 0, 1440, 720, 1440));
  TMetafile mf;
  mf.LoadFromStream(s);
  ASSERT_FALSE(mf.Empty());
  EXPECT_EQ(mf.Width(), 96);
  EXPECT_EQ(mf.Height(), 48);
  EXPECT_EQ(mf.Header().rclFrame.right - mf.Header().rclFrame.left, 2540);
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(96, 48);
  b.Canvas()->StretchDraw(TRect{0, 0, 96, 48}, &mf);
  // Pixel 20 lies in the red left half; pixel 70 lies in the right half, which the metafile does
  // not paint.
  EXPECT_EQ(b.Canvas()->Pixel(20, 24), COLORREF(RGB(255, 0, 0)));
  EXPECT_EQ(b.Canvas()->Pixel(70, 24), COLORREF(RGB(255, 255, 255)));
}

TEST(MetafileWmf, PlainTakesItsWindowAtNinetySixUnitsPerInch) {
  TMemoryStream s = StreamOf(HalfRed(192, 96));
  TMetafile mf;
  mf.LoadFromStream(s);
  // The window of 192 by 96 units at 96 per inch should give 192 by 96 pixels.
  EXPECT_EQ(mf.Width(), 192);
  EXPECT_EQ(mf.Height(), 96);
  // Saved, it is an enhanced metafile that loads again.
  TMemoryStream saved;
  mf.SaveToStream(saved);
  saved.SetPosition(0);
  TMetafile again;
  again.LoadFromStream(saved);
  EXPECT_EQ(again.Width(), 192);
}

TEST(MetafileWmf, DamagedMetafilesAreInvalid) {
  const auto plain = HalfRed(100, 100);
  const auto placeable = wmf::Placeable(plain, 0, 0, 100, 100, 96);
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"wrong checksum", wmf::Placeable(plain, 0, 0, 100, 100, 96, false)},
      {"no units per inch", wmf::Placeable(plain, 0, 0, 100, 100, 0)},
      {"empty bounding box", wmf::Placeable(plain, 10, 0, 10, 100, 96)},
      {"placeable header only", std::vector<uint8_t>(placeable.begin(), placeable.begin() + 22)},
      {"plain cut inside its header", std::vector<uint8_t>(plain.begin(), plain.begin() + 12)},
      {"plain without a window", wmf::Writer().Rect(0, 0, 5, 5).Bytes(0)},
      {"no metafile at all", std::vector<uint8_t>(300, 0x41)},
  };
  // Each case must throw EInvalidGraphic with exactly this message and leave the metafile empty. A
  // load that succeeds is reported as a failure, and any other exception type escapes and fails
  // the test.
  for (const Case &c : cases) {
    TMemoryStream s = StreamOf(c.bytes);
    TMetafile mf;
    try {
      mf.LoadFromStream(s);
      ADD_FAILURE() << c.what << " loaded";
    } catch (const EInvalidGraphic &e) {
      EXPECT_STREQ(e.what(), "Invalid metafile") << c.what;
    }
    EXPECT_TRUE(mf.Empty()) << c.what;
  }
}

} // namespace
