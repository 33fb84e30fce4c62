// Drawing one frame: scaled to its place on the screen, through its mask
// (one masked blit or the two-pass method), and tiled.
#include "tests/gif/painter/PainterFixture.h"
#include "tests/support/TempMachine.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

// The frame colours here are distinct from the white and blue fills that the destinations start
// with. This way a mismatch shows whether a pixel kept the destination or took the frame.
const COLORREF Red = RGB(255, 0, 0), Green = RGB(0, 255, 0), Blue = RGB(0, 0, 255),
               White = RGB(255, 255, 255);

// The frame is 2x2 at x 2 on a 4x2 screen. It is drawn into the 8x4 rectangle {1,1,9,5}, so each
// screen pixel becomes 2x2. The frame's screen columns 2..3 land on destination x 1+2*2=5 up to
// 1+4*2=9, and its rows 0..1 on y 1..5.
TEST(FrameDraw, FrameIsScaledToItsPlaceOnTheScreen) {
  TempMachine machine;
  FrameSpec spec;
  spec.left = 2;
  spec.width = 2;
  spec.height = 2;
  spec.colours = {Blue, Red};
  // With no pixel function and fill 0, every frame pixel has index 0, which is Blue.
  auto image = MakeAnimation(4, 2, {spec});
  auto dest = MakeDestination(10, 6, White);
  image->Images()[0]->DrawFrame(*dest->Canvas(), TRect{1, 1, 9, 5}, false, false);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      // Outside the frame's place, even inside the drawn rectangle, the white destination must
      // stay untouched.
      const bool inside = x >= 5 && x < 9 && y >= 1 && y < 5;
      EXPECT_EQ(dest->Canvas()->Pixel(x, y), inside ? Blue : White) << x << "," << y;
    }
}

struct MaskCase {
  const char *name;
  const char *version; // machine's Windows version, empty for the default (NT)
  int scale;           // destination pixels per frame pixel
};

// Google Test calls this when it prints a parameter in a failure message, so the case's name is
// shown rather than its raw bytes.
void PrintTo(const MaskCase &c, std::ostream *os) {
  *os << c.name;
}

class MaskedDraw : public ::testing::TestWithParam<MaskCase> {};

// A 2x2 frame, red but for its transparent top left pixel, over blue.
TEST_P(MaskedDraw, TransparentPixelsKeepTheDestination) {
  TempMachine machine;
  if (*GetParam().version)
    std::ofstream(machine.file("version")) << GetParam().version << "\n";
  FrameSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.colours = {Red, Green};
  // Only pixel (0,0) has index 1 (Green), which is the transparent index. When drawn without
  // transparency it must show Green; when drawn with it, the destination's Blue must stay.
  spec.pixel = [](int x, int y) { return x == 0 && y == 0 ? 1 : 0; };
  // A disposal of 0 or more is what makes the fixture add the graphic control extension that
  // carries the transparent index.
  spec.disposal = 1;
  spec.transparentIndex = 1;
  auto image = MakeAnimation(2, 2, {spec});
  TGIFSubImage *frame = image->Images()[0];
  // Each frame pixel covers s by s destination pixels. For example, with s 3 the destination is
  // 6x6 and the corner is x and y 0..2.
  const int s = GetParam().scale;
  for (bool transparent : {true, false}) {
    // Each pass gets a fresh destination, so the opaque pass cannot see what the transparent pass
    // left.
    auto dest = MakeDestination(2 * s, 2 * s, Blue);
    frame->DrawFrame(*dest->Canvas(), TRect{0, 0, 2 * s, 2 * s}, transparent, false);
    for (int y = 0; y < 2 * s; ++y)
      for (int x = 0; x < 2 * s; ++x) {
        const bool corner = x < s && y < s;
        const COLORREF expected = corner ? (transparent ? Blue : Green) : Red;
        EXPECT_EQ(dest->Canvas()->Pixel(x, y), expected)
            << GetParam().name << " transparent " << transparent << " at " << x << "," << y;
      }
  }
}

// The cases vary only the scale and the machine's version; their names say which drawing path each
// is meant to take. The lambda turns the name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Paths, MaskedDraw,
                         ::testing::Values(MaskCase{"OneMaskedBlit", "", 1},
                                           MaskCase{"StretchedInTwoPasses", "", 3},
                                           MaskCase{"Windows98InTwoPasses", "1 4 10", 1}),
                         [](const auto &param) { return std::string(param.param.name); });

// The last argument asks for tiling. The frame's pixels repeat every 2 destination pixels, which
// is the screen size unscaled, at the frame's own offset, and everything else stays White.
TEST(FrameDraw, TilingRepeatsTheFrameAtScreenStepsUnscaled) {
  TempMachine machine;
  FrameSpec spec;
  spec.left = 1;
  spec.top = 1;
  spec.width = 1;
  spec.height = 1;
  spec.colours = {Red, Green};
  for (bool transparent : {false, true}) {
    // Each pass starts from a copy of the plain 1x1 frame at (1,1).
    FrameSpec s = spec;
    if (transparent) {
      // A 2x1 frame whose right pixel is transparent.
      s.width = 2;
      s.left = 0;
      s.pixel = [](int x, int) { return x == 1 ? 1 : 0; };
      s.disposal = 1;
      s.transparentIndex = 1;
    }
    auto image = MakeAnimation(2, 2, {s});
    auto dest = MakeDestination(5, 5, White);
    image->Images()[0]->DrawFrame(*dest->Canvas(), TRect{0, 0, 5, 5}, transparent, true);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        // In the opaque pass the single pixel at screen (1,1) lands on (1,1), (1,3), (3,1), (3,3)
        // and so on. In the transparent pass the 2x1 frame at row 1 puts Red only at even x of odd
        // rows, and its transparent right pixel leaves White.
        const bool red = transparent ? (y % 2 == 1 && x % 2 == 0) : (x % 2 == 1 && y % 2 == 1);
        EXPECT_EQ(dest->Canvas()->Pixel(x, y), red ? Red : White)
            << "transparent " << transparent << " at " << x << "," << y;
      }
  }
}

} // namespace
