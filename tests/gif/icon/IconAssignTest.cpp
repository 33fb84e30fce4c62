// An icon assigned to a GIF image or frame: the image colours where the
// icon's mask is 0, the transparent index where it is 1, kept through a
// save and a reload; an opaque icon stays opaque.
#include "engine/gif/GIFImage.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/graphics/Icon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr COLORREF Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000, Yellow = 0x00FFFF;

GdiBitmap &Pixels(HBITMAP b) {
  return *GdiLookupAs<GdiBitmap>(b, OBJ_BITMAP);
}

// A 24-bit icon: colour(x, y) as a COLORREF (black under the mask, as
// icons keep it) and masked(x, y) for its transparent pixels.
std::unique_ptr<TIcon> MakeIcon(int w, int h, const std::function<COLORREF(int, int)> &color,
                                const std::function<bool(int, int)> &masked, int bits = 24) {
  HBITMAP c = CreateBitmap(w, h, 1, UINT(bits), nullptr);
  HBITMAP m = CreateBitmap(w, h, 1, 1, nullptr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool transparent = masked(x, y);
      const std::uint32_t pixel = transparent ? 0 : ql::ColorToPixel(color(x, y));
      if (bits == 32) {
        // Straight alpha: opaque where shown, clear under the mask.
        const std::uint32_t argb = pixel | (transparent ? 0u : 0xFF000000u);
        std::memcpy(Pixels(c).row(y) + 4 * x, &argb, 4);
      } else {
        ql::WritePixel(Pixels(c), x, y, pixel);
      }
      if (transparent)
        Pixels(m).row(y)[x / 8] |= BYTE(0x80 >> (x & 7));
    }
  ICONINFO info{TRUE, 0, 0, m, c};
  auto icon = std::make_unique<TIcon>();
  icon->SetHandle(CreateIconIndirect(&info));
  DeleteObject(c);
  DeleteObject(m);
  return icon;
}

// Red, green, blue and yellow quarters of a 6 x 4 icon.
COLORREF Quarters(int x, int y) {
  return x < 3 ? (y < 2 ? Red : Green) : (y < 2 ? Blue : Yellow);
}

// A ring of transparent pixels round the icon and one inside.
bool Ring(int x, int y) {
  return x == 0 || y == 0 || x == 5 || y == 3 || (x == 2 && y == 2);
}

// What a viewer shows at (x, y): the colour, or nothing when transparent.
std::optional<COLORREF> Shown(TGIFSubImage &frame, int x, int y) {
  const BYTE index = frame.Pixel(x, y);
  if (frame.Transparent() && frame.GraphicControl() &&
      index == frame.GraphicControl()->TransparentColorIndex)
    return std::nullopt;
  return GIFColorToRGB((*frame.ActiveColorMap())[index]);
}

void ExpectIconPicture(TGIFSubImage &frame, const std::function<bool(int, int)> &masked,
                       const char *label) {
  ASSERT_EQ(frame.Width(), 6) << label;
  ASSERT_EQ(frame.Height(), 4) << label;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const std::optional<COLORREF> shown = Shown(frame, x, y);
      if (masked(x, y)) {
        EXPECT_FALSE(shown.has_value()) << label << " " << x << "," << y;
      } else {
        ASSERT_TRUE(shown.has_value()) << label << " " << x << "," << y;
        EXPECT_EQ(*shown, Quarters(x, y)) << label << " " << x << "," << y;
      }
    }
}

std::unique_ptr<TGIFImage> SavedAndLoaded(TGIFImage &image) {
  TMemoryStream stream;
  image.SaveToStream(stream);
  stream.SetPosition(0);
  auto back = std::make_unique<TGIFImage>();
  back->LoadFromStream(stream);
  return back;
}

TEST(GifFromIcon, MaskedPixelsBecomeTransparentAndSurviveASave) {
  std::unique_ptr<TIcon> icon = MakeIcon(6, 4, Quarters, Ring);
  TGIFImage image;
  image.Assign(icon.get());
  ASSERT_EQ(image.Images().Count(), 1);
  TGIFSubImage &frame = *image.Images()[0];
  ASSERT_TRUE(frame.Transparent());
  ExpectIconPicture(frame, Ring, "assigned");
  // No opaque pixel took the transparent index.
  const BYTE t = frame.GraphicControl()->TransparentColorIndex;
  EXPECT_NE(frame.Pixel(1, 1), t);

  std::unique_ptr<TGIFImage> back = SavedAndLoaded(image);
  ASSERT_EQ(back->Images().Count(), 1);
  ASSERT_TRUE(back->Images()[0]->Transparent());
  ExpectIconPicture(*back->Images()[0], Ring, "reloaded");
}

TEST(GifFromIcon, IconAddedAsAFrameOfAnImage) {
  std::unique_ptr<TIcon> icon = MakeIcon(6, 4, Quarters, Ring);
  TGIFImage image;
  image.Add(icon.get());
  ASSERT_EQ(image.Images().Count(), 1);
  ExpectIconPicture(*image.Images()[0], Ring, "added");
  // A frame assigned directly does the same.
  TGIFSubImage frame(&image);
  frame.Assign(icon.get());
  ExpectIconPicture(frame, Ring, "frame");
}

TEST(GifFromIcon, AlphaIconGivesItsColoursAndItsMask) {
  std::unique_ptr<TIcon> icon = MakeIcon(6, 4, Quarters, Ring, 32);
  TGIFImage image;
  image.Assign(icon.get());
  ASSERT_TRUE(image.Images()[0]->Transparent());
  ExpectIconPicture(*image.Images()[0], Ring, "alpha");
}

TEST(GifFromIcon, OpaqueIconGetsNoTransparency) {
  auto none = [](int, int) { return false; };
  std::unique_ptr<TIcon> icon = MakeIcon(6, 4, Quarters, none);
  TGIFImage image;
  image.Assign(icon.get());
  TGIFSubImage &frame = *image.Images()[0];
  EXPECT_FALSE(frame.Transparent());
  EXPECT_EQ(frame.GraphicControl(), nullptr);
  ExpectIconPicture(frame, none, "opaque");
  // Only the four colours: no entry was left for a transparent colour.
  EXPECT_EQ(frame.ActiveColorMap()->Count(), 4);
}

TEST(GifFromIcon, IconLoadedFromItsFileAndEmptyIcon) {
  std::unique_ptr<TIcon> made = MakeIcon(6, 4, Quarters, Ring);
  TMemoryStream file;
  made->SaveToStream(file);
  file.SetPosition(0);
  TIcon loaded;
  loaded.LoadFromStream(file);
  TGIFImage image;
  image.Assign(&loaded);
  ExpectIconPicture(*image.Images()[0], Ring, "from file");

  TIcon empty;
  TGIFSubImage frame(&image);
  frame.Assign(&empty);
  EXPECT_TRUE(frame.IsEmpty());
  frame.TransparencyFromIcon(empty); // nothing to take
  EXPECT_FALSE(frame.Transparent());
}

TEST(GifFromIcon, GifClipboardAndFormDataReachedThroughTheGraphicBase) {
  std::unique_ptr<TIcon> icon = MakeIcon(6, 4, Quarters, Ring);
  TGIFImage image;
  image.Assign(icon.get());
  TGraphic &graphic = image;
  TMemoryStream viaData, viaStream;
  graphic.WriteData(viaData);
  image.SaveToStream(viaStream);
  ASSERT_EQ(viaData.Size(), viaStream.Size());
  EXPECT_EQ(std::memcmp(viaData.Memory(), viaStream.Memory(), size_t(viaData.Size())), 0);
  // A bitmap handle given through the base class becomes the image.
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(3, 2);
  WORD format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  bitmap.SaveToClipboardFormat(format, data, palette);
  TGIFImage loaded;
  static_cast<TGraphic &>(loaded).LoadFromClipboardFormat(format, data, palette);
  EXPECT_EQ(loaded.Width(), 3);
  EXPECT_EQ(loaded.Height(), 2);
  DeleteObject(static_cast<HGDIOBJ>(data));
  if (palette)
    DeleteObject(palette);
}

} // namespace
