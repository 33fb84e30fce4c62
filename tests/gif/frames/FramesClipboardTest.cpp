// GIF images on this process's clipboard: the GIF stream as CF_GIF next to
// the bitmap's CF_BITMAP data, loading either back, and form streaming.
#include "engine/gif/GIFException.h"
#include "engine/gif/GIFImage.h"
#include "platform/base/WinMemory.h"
#include "platform/gdi/Gdi.h"
#include "platform/shell/WinClipboard.h"
#include "tests/gif/GifBitmaps.h"
#include "tests/gif/frames/FrameFixture.h"

#include <gtest/gtest.h>

namespace {

// COLORREF keeps red in the low byte (0x00BBGGRR), so Red is 0x0000FF and Blue is 0xFF0000.
const COLORREF White = 0xFFFFFF, Red = 0x0000FF, Blue = 0xFF0000;

// Two frames on a global map, the second transparent with a delay.
std::unique_ptr<TGIFImage> SmallAnimation() {
  // The first frame is a checkerboard of White (0) and Red (1) over the whole 6 by 4 screen.
  FrameSpec a = Frame(0, 0, 6, 4, [](int x, int y) { return BYTE((x + y) % 2); });
  // The second frame is 3 by 2 at (2, 1). Only its middle column uses index 2 (Blue); the rest is
  // index 0, which becomes transparent below. It therefore changes the canvas, and Play gives two
  // pictures.
  FrameSpec b = Frame(2, 1, 3, 2, [](int x, int) { return BYTE(x == 1 ? 2 : 0); });
  b.transparent = 0;
  b.delay = 25;
  return MakeImage(6, 4, {White, Red, Blue}, {a, b});
}

// The clipboard open and empty for one test, closed and emptied after it.
class ClipboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
  }
  void TearDown() override {
    // The clipboard is reopened here because some tests close it. Emptying it keeps the data of
    // one test from reaching the next.
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
  }
};

TEST_F(ClipboardTest, ImageGoesOnAndComesBackWhole) {
  // CF_GIF must be a registered format, and it must carry the name "GIF Image".
  ASSERT_NE(CF_GIF, 0u);
  char name[32] = {};
  ASSERT_GT(GetClipboardFormatNameA(CF_GIF, name, sizeof name), 0);
  EXPECT_STREQ(name, "GIF Image");
  auto image = SmallAnimation();
  WORD format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  // The save puts the GIF stream on the clipboard as CF_GIF. It hands back the bitmap's data for
  // the caller to place.
  image->SaveToClipboardFormat(format, data, palette);
  // The bitmap's own data, for the caller to place.
  EXPECT_EQ(format, CF_BITMAP);
  ASSERT_NE(data, nullptr);
  BITMAP info{};
  ASSERT_EQ(GetObjectA(static_cast<HGDIOBJ>(data), sizeof info, &info), int(sizeof info));
  // The bitmap has the image's screen size, 6 by 4.
  EXPECT_EQ(info.bmWidth, 6);
  EXPECT_EQ(info.bmHeight, 4);
  ASSERT_TRUE(SetClipboardData(format, data));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_GIF));
  // The GIF data is the whole stream.
  HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(CF_GIF));
  ASSERT_NE(block, nullptr);
  const auto expected = SaveBytes(*image);
  // A global block may be larger than what was asked for, so only its first expected.size() bytes
  // are compared.
  ASSERT_GE(GlobalSize(block), expected.size());
  {
    const auto *p = static_cast<const std::uint8_t *>(GlobalLock(block));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(p, p + expected.size()), expected);
    GlobalUnlock(block);
  }
  // The clipboard is closed and opened again, so the data is read back through a fresh opening.
  CloseClipboard();

  ASSERT_TRUE(OpenClipboard(nullptr));
  TGIFImage back;
  // With a null handle, CF_GIF is read from the clipboard itself.
  back.LoadFromClipboardFormat(WORD(CF_GIF), nullptr, nullptr);
  EXPECT_EQ(SaveBytes(back), expected);
  const auto shown = Play(back);
  const auto original = Play(*image);
  ASSERT_EQ(shown.size(), original.size());
  // Picture 1 is the one after the transparent frame. It shows the checkerboard through the frame,
  // together with the frame's delay of 25.
  EXPECT_EQ(shown[1].picture, original[1].picture);
  EXPECT_EQ(shown[1].delay, 25);
  DeleteObject(static_cast<HGDIOBJ>(data));
  if (palette)
    DeleteObject(palette);
}

TEST_F(ClipboardTest, BitmapDataBecomesAFrame) {
  // Channels step by 51 and 102, so pixel (1, 2) is red 51 and blue 204. Both are web levels,
  // which the 216-colour reduction keeps exact.
  auto bitmap = MakeBitmap24(5, 3, [](int x, int y) {
    return Rgb{std::uint8_t(x * 51), 0, std::uint8_t(y * 102)};
  });
  WORD format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  bitmap->SaveToClipboardFormat(format, data, palette);
  ASSERT_EQ(format, CF_BITMAP);
  TGIFImage image;
  image.ReductionMethod = WebPalette216;
  image.LoadFromClipboardFormat(format, data, palette);
  ASSERT_EQ(image.Images().Count(), 1);
  TGIFSubImage &frame = *image.Images()[0];
  EXPECT_EQ(frame.Width(), 5);
  EXPECT_EQ(frame.Height(), 3);
  // Web colours come through exactly.
  const TGIFColor c = (*frame.ActiveColorMap())[frame.Pixel(1, 2)];
  EXPECT_EQ(c.Red, 51);
  EXPECT_EQ(c.Blue, 204);
  // The handle stays the caller's.
  BITMAP info{};
  // GetObjectA still succeeding shows that loading left the bitmap handle valid.
  EXPECT_EQ(GetObjectA(static_cast<HGDIOBJ>(data), sizeof info, &info), int(sizeof info));
  DeleteObject(static_cast<HGDIOBJ>(data));
  if (palette)
    DeleteObject(palette);
}

TEST_F(ClipboardTest, OtherFormatsAndMissingDataAreRefused) {
  TGIFImage image;
  // SetUp emptied the clipboard, so there is no CF_GIF data to read.
  EXPECT_EQ(ErrorOf([&] { image.LoadFromClipboardFormat(WORD(CF_GIF), nullptr, nullptr); }),
            "Unsupported clipboard format");
  // A text block is placed only so that another format is present. CF_TEXT is refused as a format
  // to load.
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_TRUE(SetClipboardData(CF_TEXT, text));
  EXPECT_EQ(ErrorOf([&] { image.LoadFromClipboardFormat(WORD(CF_TEXT), nullptr, nullptr); }),
            "Unsupported clipboard format");
  // GIF data that is no GIF stream raises the loader's error.
  HGLOBAL junk = GlobalAlloc(GMEM_MOVEABLE, 16);
  // Data that is not a GIF stream gets past the format check and fails in the loader.
  ASSERT_TRUE(SetClipboardData(CF_GIF, junk));
  EXPECT_EQ(ErrorOf([&] { image.LoadFromClipboardFormat(WORD(CF_GIF), nullptr, nullptr); }),
            "Invalid GIF signature");
  // Handles that are no global block or no bitmap are refused too.
  EXPECT_EQ(ErrorOf([&] {
              // A handle value that is no global block is refused under CF_GIF.
              image.LoadFromClipboardFormat(WORD(CF_GIF), reinterpret_cast<HANDLE>(0x4321),
                                            nullptr);
            }),
            "Unsupported clipboard format");
  EXPECT_EQ(ErrorOf([&] {
              // A global block passed as CF_BITMAP is refused, because it is no bitmap.
              image.LoadFromClipboardFormat(WORD(CF_BITMAP), static_cast<HANDLE>(junk), nullptr);
            }),
            "Unsupported clipboard format");
  // None of the refused loads leaves anything in the image.
  EXPECT_TRUE(image.GetEmpty());
}

TEST_F(ClipboardTest, EmptyImageLeavesClipboardAndArgumentsAlone) {
  TGIFImage image;
  // These values are placeholders. They show that saving an empty image writes nothing back to the
  // outputs.
  WORD format = 77;
  HANDLE data = reinterpret_cast<HANDLE>(0x1234);
  HPALETTE palette = nullptr;
  image.SaveToClipboardFormat(format, data, palette);
  EXPECT_EQ(format, 77);
  EXPECT_EQ(data, reinterpret_cast<HANDLE>(0x1234));
  // SetUp emptied the clipboard, so a count of 0 means the save stored nothing.
  EXPECT_EQ(CountClipboardFormats(), 0);
}

TEST_F(ClipboardTest, RefusedDataRaisesAndLeavesNothingBehind) {
  // With the clipboard closed, storing inside the save fails. The save must raise its error and
  // leave all three outputs untouched.
  CloseClipboard(); // SetClipboardData needs the clipboard open
  auto image = SmallAnimation();
  WORD format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  EXPECT_EQ(ErrorOf([&] { image->SaveToClipboardFormat(format, data, palette); }),
            "Failed to store GIF on clipboard");
  EXPECT_EQ(format, 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(palette, nullptr);
  // Reopening lets the count confirm that the failed save left no data behind.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(CountClipboardFormats(), 0);
}

TEST(ImageWriteData, WritesTheGifStream) {
  auto image = SmallAnimation();
  TMemoryStream stream;
  // WriteData must produce exactly the bytes that SaveToStream produces.
  image->WriteData(stream);
  const auto *p = static_cast<const std::uint8_t *>(stream.Memory());
  EXPECT_EQ(std::vector<std::uint8_t>(p, p + stream.Size()), SaveBytes(*image));
}

} // namespace
