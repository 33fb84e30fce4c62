// Icons: the GDI icon calls (copies, info, drawing through the mask,
// monochrome and alpha icons) and TIcon with the icon file format.
#include "platform/vcl/graphics/Icon.h"
#include "platform/base/WinError.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/graphics/Graphics.h"
#include "platform/vcl/graphics/Metafile.h"
#include "platform/vcl/graphics/Picture.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kGrey = 0x808080;

// Reaches the GdiBitmap behind a handle and dereferences it unchecked, so the handle must name a
// live bitmap.
GdiBitmap &Pixels(HBITMAP b) {
  return *GdiLookupAs<GdiBitmap>(b, OBJ_BITMAP);
}

void SetBit(GdiBitmap &mono, int x, int y) {
  // Monochrome rows keep the leftmost pixel in the high bit: x = 10 sets mask 0x20 in byte 1 of
  // the row.
  mono.row(y)[x / 8] |= BYTE(0x80 >> (x & 7));
}

bool Bit(const GdiBitmap &mono, int x, int y) {
  return (mono.row(y)[x / 8] >> (7 - (x & 7))) & 1;
}

// A w x h colour icon: colour(x, y) as 0xRRGGBB and the AND mask bit.
HICON MakeColorIcon(int w, int h, const std::function<std::uint32_t(int, int)> &color,
                    const std::function<bool(int, int)> &masked, int bits = 24) {
  // The mask is made at the same size as the colour image, so each colour pixel has one AND bit.
  HBITMAP c = CreateBitmap(w, h, 1, UINT(bits), nullptr);
  HBITMAP m = CreateBitmap(w, h, 1, 1, nullptr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (bits == 32) {
        std::uint32_t p = color(x, y);
        // 32-bit values are copied as raw bytes, so the top byte of the 0xAARRGGBB value goes into
        // the image too, where the alpha tests need it.
        std::memcpy(Pixels(c).row(y) + x * 4, &p, 4);
      } else {
        ql::WritePixel(Pixels(c), x, y, color(x, y));
      }
      if (masked(x, y))
        SetBit(Pixels(m), x, y);
    }
  // CreateIconIndirect copies both bitmaps, so the helper can delete its own right away and the
  // caller owns only the icon.
  ICONINFO info{TRUE, 0, 0, m, c};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(c);
  DeleteObject(m);
  return icon;
}

// The usual icon: red, green, blue, white opaque pixels on the left half,
// transparent (mask 1, colour black) on the right, one inverting pixel.
HICON SampleIcon(int bits = 24) {
  return MakeColorIcon(
      4, 2,
      [](int x, int y) -> std::uint32_t {
        // Rows hold red, green, then two masked black pixels; the second row ends with a masked
        // white pixel, which inverts the destination when drawn.
        static const std::uint32_t colors[2][4] = {{0xFF0000, 0x00FF00, 0, 0},
                                                   {0x0000FF, 0xFFFFFF, 0, 0xFFFFFF}};
        return colors[y][x];
      },
      [](int x, int) { return x >= 2; }, bits);
}

// A 24-bit bitmap filled with one colour, by default the grey that masked icon pixels must leave
// alone.
struct Target {
  TBitmap bmp;
  explicit Target(int w, int h, COLORREF fill = kGrey) {
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(w, h);
    bmp.Canvas()->Brush.Color = TColor(fill);
    bmp.Canvas()->FillRect(Rect(0, 0, w, h));
  }
  HDC dc() { return bmp.Canvas()->Handle(); }
  COLORREF at(int x, int y) { return bmp.Canvas()->Pixel(x, y); }
};

TEST(IconCalls, CreateCopiesGetInfoGivesNewBitmapsAndDestroyEnds) {
  HBITMAP c = CreateBitmap(3, 2, 1, 24, nullptr);
  HBITMAP m = CreateBitmap(3, 2, 1, 1, nullptr);
  SetBit(Pixels(m), 1, 1);
  ql::WritePixel(Pixels(c), 0, 0, 0x123456);
  ICONINFO in{TRUE, 0, 0, m, c};
  HICON icon = CreateIconIndirect(&in);
  ASSERT_NE(icon, nullptr);
  // Later changes to the caller's bitmaps do not reach the icon.
  SetBit(Pixels(m), 0, 0);
  ql::WritePixel(Pixels(c), 0, 0, 0xFFFFFF);
  ICONINFO out{};
  ASSERT_TRUE(GetIconInfo(icon, &out));
  EXPECT_TRUE(out.fIcon);
  // The icon's hotspot is its centre rounded down: 3 / 2 = 1 and 2 / 2 = 1.
  EXPECT_EQ(out.xHotspot, 1u);
  EXPECT_EQ(out.yHotspot, 1u);
  // GetIconInfo hands out new bitmaps, so they differ from the inputs and must be deleted by the
  // caller.
  EXPECT_NE(out.hbmMask, m);
  EXPECT_NE(out.hbmColor, c);
  // (0, 0) was set in the mask only after creation and must not show; (1, 1) was set before and
  // must.
  EXPECT_FALSE(Bit(Pixels(out.hbmMask), 0, 0));
  EXPECT_TRUE(Bit(Pixels(out.hbmMask), 1, 1));
  EXPECT_EQ(ql::ReadPixel(Pixels(out.hbmColor), 0, 0) & 0xFFFFFF, 0x123456u);
  EXPECT_TRUE(DeleteObject(out.hbmMask));
  EXPECT_TRUE(DeleteObject(out.hbmColor));

  HICON copy = CopyIcon(icon);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, icon);
  EXPECT_TRUE(DestroyIcon(icon));
  SetLastError(0);
  // A second destroy fails with the cursor-handle error, and the dead handle is refused by
  // GetIconInfo and DrawIconEx too.
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_CURSOR_HANDLE));
  EXPECT_FALSE(GetIconInfo(icon, &out));
  EXPECT_FALSE(DrawIconEx(Target(2, 2).dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  // The copy lives on by itself.
  ASSERT_TRUE(GetIconInfo(copy, &out));
  EXPECT_TRUE(Bit(Pixels(out.hbmMask), 1, 1));
  DeleteObject(out.hbmMask);
  DeleteObject(out.hbmColor);
  DestroyIcon(copy);
  DeleteObject(c);
  DeleteObject(m);
}

TEST(IconCalls, RefusesMissingOrForeignBitmaps) {
  HBITMAP c = CreateBitmap(2, 2, 1, 24, nullptr);
  HBITMAP oneRow = CreateBitmap(2, 1, 1, 1, nullptr);
  struct Case {
    const char *name;
    ICONINFO info;
  } cases[] = {
      {"no mask", {TRUE, 0, 0, nullptr, c}},
      {"stale colour", {TRUE, 0, 0, oneRow, reinterpret_cast<HBITMAP>(0x7FFF0000)}},
      {"monochrome of one row", {TRUE, 0, 0, oneRow, nullptr}},
  };
  for (const Case &k : cases) {
    SetLastError(0);
    EXPECT_EQ(CreateIconIndirect(&k.info), nullptr) << k.name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << k.name;
  }
  EXPECT_EQ(CreateIconIndirect(nullptr), nullptr);
  DeleteObject(c);
  DeleteObject(oneRow);
}

TEST(IconCalls, DrawAndsTheMaskThenXorsTheImage) {
  HICON icon = SampleIcon();
  struct Case {
    UINT flags;
    COLORREF expect[2][4]; // COLORREF (0x00BBGGRR)
  } cases[] = {
      // Opaque pixels show the image, masked ones the destination; a masked
      // white pixel inverts it.
      {DI_NORMAL, {{0x0000FF, 0x00FF00, kGrey, kGrey}, {0xFF0000, 0xFFFFFF, kGrey, 0x7F7F7F}}},
      {DI_MASK, {{0, 0, kGrey, kGrey}, {0, 0, kGrey, kGrey}}},
      {DI_IMAGE, {{0x0000FF, 0x00FF00, 0, 0}, {0xFF0000, 0xFFFFFF, 0, 0xFFFFFF}}},
  };
  for (const Case &k : cases) {
    Target t(6, 4);
    ASSERT_TRUE(DrawIconEx(t.dc(), 1, 1, icon, 0, 0, 0, nullptr, k.flags));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(t.at(x + 1, y + 1), k.expect[y][x])
            << "flags " << k.flags << " at " << x << "," << y;
    // The icon is drawn at (1, 1) in its own 4 x 2 size, so pixels outside that box stay grey.
    EXPECT_EQ(t.at(0, 0), kGrey);
    EXPECT_EQ(t.at(5, 3), kGrey);
  }
  SetLastError(0);
  // With neither DI_MASK nor DI_IMAGE set there is nothing to draw, and the call fails with
  // ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(DrawIconEx(Target(2, 2).dc(), 0, 0, icon, 0, 0, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  DestroyIcon(icon);
}

TEST(IconCalls, DrawStretchesAndTheDefaultSizeIsTheSystemsIconSize) {
  HICON icon = SampleIcon();
  Target t(40, 40);
  // 8 x 4 doubles the 4 x 2 icon, so target (1, 3) maps to icon (0, 1) and (5, 0) to the masked
  // icon (2, 0); x = 8 lies outside.
  ASSERT_TRUE(DrawIconEx(t.dc(), 0, 0, icon, 8, 4, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(t.at(1, 1), 0x0000FFu);
  EXPECT_EQ(t.at(1, 3), 0xFF0000u);
  EXPECT_EQ(t.at(3, 3), 0xFFFFFFu);
  EXPECT_EQ(t.at(5, 0), kGrey);
  EXPECT_EQ(t.at(8, 0), kGrey);
  Target big(40, 40);
  // Without a size DrawIcon uses 32 x 32, a scale of 8 across and 16 down: (31, 31) maps to the
  // inverting icon pixel (3, 1) and (32, 32) falls outside.
  ASSERT_TRUE(DrawIcon(big.dc(), 0, 0, icon));
  EXPECT_EQ(big.at(7, 7), 0x0000FFu);
  EXPECT_EQ(big.at(31, 31), 0x7F7F7Fu);
  EXPECT_EQ(big.at(32, 32), kGrey);
  DestroyIcon(icon);
}

TEST(IconCalls, DrawnIntoAMetafilePlaysBackTheSame) {
  HICON icon = SampleIcon();
  HDC recorder = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(recorder, nullptr);
  ASSERT_TRUE(DrawIconEx(recorder, 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
  HENHMETAFILE emf = CloseEnhMetaFile(recorder);
  ASSERT_NE(emf, nullptr);
  // Played onto the frame it recorded (inclusive bounds, as metafile
  // frames are), the picture is pixel for pixel the one drawn directly.
  ENHMETAHEADER header{};
  ASSERT_GT(GetEnhMetaFileHeader(emf, sizeof header, &header), 0u);
  const RECT bounds{header.rclBounds.left, header.rclBounds.top, header.rclBounds.right,
                    header.rclBounds.bottom};
  EXPECT_EQ(bounds.left, 1);
  EXPECT_EQ(bounds.top, 1);
  Target played(6, 4);
  // The frame is passed as the recorded bounds, taken as inclusive, so playback lands on the same
  // pixels as a direct draw at (1, 1).
  PlayEnhMetaFile(played.dc(), emf, &bounds);
  DeleteEnhMetaFile(emf);
  Target direct(6, 4);
  ASSERT_TRUE(DrawIconEx(direct.dc(), 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(played.at(x, y), direct.at(x, y)) << x << "," << y;
  DestroyIcon(icon);
}

TEST(IconCalls, FlickerFreeBrushReplacesTheBackground) {
  HICON icon = SampleIcon();
  Target t(6, 4);
  HBRUSH brush = CreateSolidBrush(0x00FFFF);
  // With a brush the background under the icon is filled with the brush first, so masked pixels
  // show yellow instead of grey.
  ASSERT_TRUE(DrawIconEx(t.dc(), 1, 1, icon, 0, 0, 0, brush, DI_NORMAL));
  EXPECT_EQ(t.at(1, 1), 0x0000FFu);
  EXPECT_EQ(t.at(3, 1), 0x00FFFFu);
  EXPECT_EQ(t.at(4, 2), 0xFF0000u); // yellow inverted is blue
  EXPECT_EQ(t.at(0, 0), kGrey);
  DeleteObject(brush);
  DestroyIcon(icon);
}

TEST(IconCalls, MonochromeIconKeepsAndAndXorHalvesInOneMask) {
  // AND half on top, XOR half below: (0,0) black, (0,1) white,
  // (1,0) transparent, (1,1) inverted.
  HBITMAP m = CreateBitmap(2, 4, 1, 1, nullptr);
  SetBit(Pixels(m), 1, 0);
  SetBit(Pixels(m), 1, 1);
  SetBit(Pixels(m), 0, 3);
  SetBit(Pixels(m), 1, 3);
  ICONINFO info{TRUE, 0, 0, m, nullptr};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  Target t(2, 2);
  ASSERT_TRUE(DrawIconEx(t.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(t.at(0, 0), 0u);
  EXPECT_EQ(t.at(1, 0), kGrey);
  EXPECT_EQ(t.at(0, 1), 0xFFFFFFu);
  EXPECT_EQ(t.at(1, 1), 0x7F7F7Fu);
  ICONINFO out{};
  ASSERT_TRUE(GetIconInfo(icon, &out));
  // A monochrome icon has no colour bitmap, and its single mask keeps the full doubled height.
  EXPECT_EQ(out.hbmColor, nullptr);
  EXPECT_EQ(Pixels(out.hbmMask).height, 4);
  DeleteObject(out.hbmMask);
  TIcon wrapper;
  wrapper.SetHandle(icon);
  // TIcon reports the icon's height, half of the 4-row mask.
  EXPECT_EQ(wrapper.Width(), 2);
  EXPECT_EQ(wrapper.Height(), 2);
  DeleteObject(m);
}

TEST(IconCalls, ThirtyTwoBitImageWithAlphaIsBlended) {
  // Straight alpha: opaque red, transparent, half-covered white.
  HICON icon = MakeColorIcon(
      3, 1,
      [](int x, int) -> std::uint32_t {
        // Values are 0xAARRGGBB: alpha 0xFF, 0x00 and 0x80, all on a black target.
        return x == 0 ? 0xFFFF0000u : x == 1 ? 0x00FFFFFFu : 0x80FFFFFFu;
      },
      [](int, int) { return false; }, 32);
  Target t(3, 1, 0x000000);
  ASSERT_TRUE(DrawIconEx(t.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(t.at(0, 0), 0x0000FFu);
  EXPECT_EQ(t.at(1, 0), 0u);
  const COLORREF half = t.at(2, 0);
  // 0x80 of white over black gives about 128 in each channel; only red is checked, with room for
  // rounding.
  EXPECT_NEAR(int(half & 0xFF), 128, 2);
  DestroyIcon(icon);
}

// Serialises the icon through a memory stream and returns exactly the bytes written.
std::vector<BYTE> Bytes(TIcon &icon) {
  TMemoryStream s;
  icon.SaveToStream(s);
  const BYTE *p = static_cast<const BYTE *>(s.Memory());
  return std::vector<BYTE>(p, p + s.Size());
}

void LoadBytes(TIcon &icon, const std::vector<BYTE> &bytes) {
  TMemoryStream s;
  // An empty vector writes nothing, so the load sees an empty stream.
  if (!bytes.empty())
    s.WriteBuffer(bytes.data(), int(bytes.size()));
  s.SetPosition(0);
  icon.LoadFromStream(s);
}

// Draws through the canvas onto the grey 4 x 2 target and checks the DI_NORMAL pattern of the
// sample icon.
void ExpectSampleDrawn(TIcon &icon, const std::string &label) {
  Target t(4, 2);
  t.bmp.Canvas()->Draw(0, 0, &icon);
  EXPECT_EQ(t.at(0, 0), 0x0000FFu) << label;
  EXPECT_EQ(t.at(1, 0), 0x00FF00u) << label;
  EXPECT_EQ(t.at(0, 1), 0xFF0000u) << label;
  EXPECT_EQ(t.at(1, 1), 0xFFFFFFu) << label;
  EXPECT_EQ(t.at(2, 0), kGrey) << label;
  EXPECT_EQ(t.at(3, 1), 0x7F7F7Fu) << label;
}

TEST(IconFile, EveryColourDepthWritesAndReadsBack) {
  for (int bits : {4, 8, 24, 32}) {
    HBITMAP probe = CreateBitmap(1, 1, 1, UINT(bits), nullptr);
    const bool indexed = bits <= 8;
    DeleteObject(probe);
    TIcon icon;
    HICON handle = SampleIcon(bits);
    if (indexed) {
      // Indexed images need a table that holds the sample's colours.
      DestroyIcon(handle);
      HBITMAP c = CreateBitmap(4, 2, 1, UINT(bits), nullptr);
      // RGBQUAD is blue, green, red, reserved, so the table holds black, red, green, blue and
      // white, padded with black to 16 or 256 entries.
      Pixels(c).colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{0, 0, 255, 0}, RGBQUAD{0, 255, 0, 0},
                          RGBQUAD{255, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
      Pixels(c).colors.resize(size_t(1) << bits, RGBQUAD{0, 0, 0, 0});
      HBITMAP m = CreateBitmap(4, 2, 1, 1, nullptr);
      const std::uint32_t colors[2][4] = {{0xFF0000, 0x00FF00, 0, 0},
                                          {0x0000FF, 0xFFFFFF, 0, 0xFFFFFF}};
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
          ql::WritePixel(Pixels(c), x, y, colors[y][x]);
          if (x >= 2)
            SetBit(Pixels(m), x, y);
        }
      ICONINFO info{TRUE, 0, 0, m, c};
      handle = CreateIconIndirect(&info);
      DeleteObject(c);
      DeleteObject(m);
    }
    icon.SetHandle(handle);
    const std::vector<BYTE> file = Bytes(icon);
    ASSERT_GE(file.size(), 62u);
    // Offsets follow the icon file layout: type at 2, image count at 4, then the 16-byte directory
    // entry at 6 with width, height and, at 12, bits per pixel.
    EXPECT_EQ(file[2], 1);                       // an icon file
    EXPECT_EQ(file[4], 1);                       // of one image
    EXPECT_EQ(file[6], 4);                       // 4 wide
    EXPECT_EQ(file[7], 2);                       // 2 high
    EXPECT_EQ(file[12], bits == 32 ? 32 : bits); // bits per pixel
    // The DIB header starts at 22 and its height at 22 + 8, which counts the colour rows and the
    // mask rows: 2 + 2 = 4.
    EXPECT_EQ(file[22 + 8], 4);                  // the DIB's height covers both parts
    TIcon loaded;
    LoadBytes(loaded, file);
    EXPECT_EQ(loaded.Width(), 4);
    EXPECT_EQ(loaded.Height(), 2);
    // 32-bit images without alpha draw through the mask too.
    ExpectSampleDrawn(loaded, std::to_string(bits) + " bits");
    // Rewriting a loaded file must give back identical bytes, whatever the depth.
    EXPECT_EQ(Bytes(loaded), file) << "a loaded file is written back as it was";
  }
}

TEST(IconFile, MonochromeIconWritesOneBitImage) {
  HBITMAP m = CreateBitmap(2, 4, 1, 1, nullptr);
  SetBit(Pixels(m), 1, 0);
  SetBit(Pixels(m), 0, 3);
  ICONINFO info{TRUE, 0, 0, m, nullptr};
  TIcon icon;
  icon.SetHandle(CreateIconIndirect(&info));
  DeleteObject(m);
  const std::vector<BYTE> file = Bytes(icon);
  EXPECT_EQ(file[12], 1);
  TIcon loaded;
  LoadBytes(loaded, file);
  Target t(2, 2);
  t.bmp.Canvas()->Draw(0, 0, &loaded);
  EXPECT_EQ(t.at(0, 0), 0u);
  EXPECT_EQ(t.at(1, 0), kGrey);
  EXPECT_EQ(t.at(0, 1), 0xFFFFFFu);
}

// A 2 x 2 icon file of 24 bits (header 40, rows of 8 bytes, mask rows of
// 4 bytes) to break in the table below.
std::vector<BYTE> SmallIconFile() {
  TIcon icon;
  icon.SetHandle(MakeColorIcon(
      2, 2, [](int x, int y) -> std::uint32_t { return 0x102030u * std::uint32_t(1 + x + y); },
      [](int x, int y) { return x == y; }));
  return Bytes(icon);
}

// Writes a 32-bit field in host order, the order the checks assume for the file's little-endian
// fields.
void Put32(std::vector<BYTE> &f, size_t at, DWORD v) {
  std::memcpy(f.data() + at, &v, 4);
}

TEST(IconFile, MalformedFilesAreRefusedCleanly) {
  const std::vector<BYTE> good = SmallIconFile();
  // 22 bytes of file header and one directory entry, then the 40-byte header, 16 bytes of colour
  // rows and 8 of mask rows.
  ASSERT_EQ(good.size(), 22u + 40u + 16u + 8u);
  struct Case {
    const char *name;
    std::function<void(std::vector<BYTE> &)> breakIt;
    const char *message;
  } cases[] = {
      {"empty", [](auto &f) { f.clear(); }, "Icon image is not valid"},
      {"directory cut", [](auto &f) { f.resize(4); }, "Icon image is not valid"},
      {"entry cut", [](auto &f) { f.resize(14); }, "Icon image is not valid"},
      {"cursor file", [](auto &f) { f[2] = 2; }, "Icon image is not valid"},
      {"no images", [](auto &f) { f[4] = 0; }, "Icon image is not valid"},
      {"many entries", [](auto &f) { f[5] = 0xFF; }, "Icon image is not valid"},
      {"offset past end", [](auto &f) { Put32(f, 18, 0x7FFFFFF0u); }, "Icon image is not valid"},
      {"size past end", [](auto &f) { Put32(f, 14, 0xFFFFFFF0u); }, "Icon image is not valid"},
      {"image cut", [](auto &f) { f.resize(f.size() - 3); }, "Icon image is not valid"},
      {"core header", [](auto &f) { Put32(f, 22, 12); }, "Icon image is not valid"},
      {"zero width", [](auto &f) { Put32(f, 26, 0); }, "Icon image is not valid"},
      {"huge width", [](auto &f) { Put32(f, 26, 0x40000000); }, "Icon image is not valid"},
      {"negative height", [](auto &f) { Put32(f, 30, DWORD(-4)); }, "Icon image is not valid"},
      {"huge height", [](auto &f) { Put32(f, 30, 0x7FFFFFFF); }, "Icon image is not valid"},
      {"16 bits", [](auto &f) { f[22 + 14] = 16; }, "Icon image is not valid"},
      {"run-length", [](auto &f) { f[22 + 16] = 1; }, "Icon image is not valid"},
      {"colour table too long", [](auto &f) { Put32(f, 22 + 32, 0x10000000); },
       "Icon image is not valid"},
      {"mask missing (size says so)", [](auto &f) { Put32(f, 14, 40 + 16); },
       "Icon image is not valid"},
      {"PNG image",
       [](auto &f) {
         const BYTE png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
         // The image starts with the eight-byte PNG signature, which gets a message of its own.
         std::memcpy(f.data() + 22, png, 8);
       },
       "PNG-compressed icon images are not supported"},
  };
  for (const Case &k : cases) {
    std::vector<BYTE> file = good;
    k.breakIt(file);
    TIcon icon;
    try {
      LoadBytes(icon, file);
      ADD_FAILURE() << k.name << ": loaded";
    } catch (const EInvalidGraphic &e) {
      EXPECT_EQ(std::string(e.what()), k.message) << k.name;
    }
    // A refused file leaves the icon empty.
    EXPECT_TRUE(icon.Empty()) << k.name;
  }
}

TEST(IconFile, ThirtyTwoBitImageWithoutMaskTakesItsAlpha) {
  // Width 1, height 2: two 32-bit rows, no mask rows.
  std::vector<BYTE> f = {0, 0, 1, 0, 1, 0, 1, 2, 0, 0, 1, 0, 32, 0, 48, 0, 0, 0, 22, 0, 0, 0};
  // Height 4 is the doubled icon height; 0x00200001 packs planes 1 in the low word and bit count
  // 32 in the high word; the image size is 8.
  const DWORD header[10] = {40, 1, 4, 0x00200001u, 0, 8, 0, 0, 0, 0};
  const BYTE *h = reinterpret_cast<const BYTE *>(header);
  f.insert(f.end(), h, h + 40);
  // Rows are stored bottom-up, so the first row is y = 1; its bytes are blue, green, red, alpha.
  const BYTE rows[8] = {0, 0, 255, 255, 0, 0, 0, 0}; // bottom: opaque red, top: transparent
  f.insert(f.end(), rows, rows + 8);
  TIcon icon;
  LoadBytes(icon, f);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon.Handle(), &info));
  // Without mask rows the mask is built from alpha: the transparent top pixel is masked, the
  // opaque bottom one is not.
  EXPECT_TRUE(Bit(Pixels(info.hbmMask), 0, 0));
  EXPECT_FALSE(Bit(Pixels(info.hbmMask), 0, 1));
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
}

TEST(IconFile, FirstOfSeveralImagesIsTaken) {
  // Directory of two: the 2 x 2 image, then a PNG-compressed one after it.
  const std::vector<BYTE> one = SmallIconFile();
  std::vector<BYTE> file(one.begin(), one.begin() + 6);
  file[4] = 2;
  std::vector<BYTE> first(one.begin() + 6, one.begin() + 22);
  // Directory field 12 is the image offset; both entries now precede the image, so it starts at 6
  // + 2 x 16 = 38.
  Put32(first, 12, 6 + 32);
  const std::vector<BYTE> image(one.begin() + 22, one.end());
  std::vector<BYTE> second = first;
  // The second entry claims 8 bytes, just the PNG signature, placed after the first image.
  Put32(second, 8, 8);
  Put32(second, 12, DWORD(6 + 32 + image.size()));
  file.insert(file.end(), first.begin(), first.end());
  file.insert(file.end(), second.begin(), second.end());
  file.insert(file.end(), image.begin(), image.end());
  const BYTE png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  file.insert(file.end(), png, png + 8);
  TIcon icon;
  LoadBytes(icon, file);
  EXPECT_EQ(icon.Width(), 2);
  EXPECT_EQ(icon.Height(), 2);
  // The icon keeps the first image's size, and saving writes back the whole two-image file
  // unchanged.
  EXPECT_EQ(Bytes(icon), file);
}

TEST(IconFile, LoadingReadsOnlyTheIconsBytes) {
  std::vector<BYTE> file = SmallIconFile();
  const size_t iconBytes = file.size();
  file.push_back(0xAB);
  TMemoryStream s;
  s.WriteBuffer(file.data(), int(file.size()));
  s.SetPosition(0);
  TIcon icon;
  icon.LoadFromStream(s);
  // The stream stops at the icon's last byte, leaving the extra 0xAB unread.
  EXPECT_EQ(s.Position(), (long long)iconBytes);
}

TEST(IconGraphic, SizeClipboardAssignAndRegistry) {
  TIcon empty;
  EXPECT_TRUE(empty.Empty());
  // An empty icon accepts a width, yet still writes no bytes.
  empty.SetWidth(16);
  EXPECT_EQ(empty.Width(), 16);
  EXPECT_TRUE(Bytes(empty).empty());

  TIcon icon;
  icon.SetHandle(SampleIcon());
  EXPECT_TRUE(icon.Transparent());
  EXPECT_NO_THROW(icon.SetWidth(4));
  // A loaded icon's size is fixed: setting its current width 4 is allowed, any other throws.
  EXPECT_THROW(icon.SetWidth(8), EInvalidGraphicOperation);
  WORD format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  EXPECT_THROW(icon.SaveToClipboardFormat(format, data, palette), EInvalidGraphicOperation);
  EXPECT_THROW(icon.LoadFromClipboardFormat(2, nullptr, nullptr), EInvalidGraphicOperation);
  // Form streaming writes the icon file.
  TMemoryStream written;
  icon.WriteData(written);
  // WriteData writes the same number of bytes as SaveToStream.
  EXPECT_EQ(written.Size(), (long long)Bytes(icon).size());

  TIcon copy;
  copy.Assign(&icon);
  // Assign gives the copy its own handle, so it must still draw the sample on its own.
  EXPECT_NE(copy.Handle(), icon.Handle());
  ExpectSampleDrawn(copy, "assigned");
  // ReleaseHandle hands ownership to the caller and leaves the TIcon empty, so the caller must
  // destroy the icon.
  HICON released = copy.ReleaseHandle();
  EXPECT_TRUE(copy.Empty());
  EXPECT_TRUE(DestroyIcon(released));

  EXPECT_EQ(TPicture::FileFormat("ico"), &TIcon::Class());
  // The class registered for ico can create a TIcon without knowing its type.
  std::unique_ptr<TGraphic> made(TIcon::Class().create());
  EXPECT_EQ(made->ClassName(), "TIcon");
  // A graphic without clipboard support of its own refuses every format.
  TMetafile metafile;
  try {
    metafile.LoadFromClipboardFormat(2, nullptr, nullptr);
    ADD_FAILURE() << "loaded";
  } catch (const EInvalidGraphic &e) {
    EXPECT_EQ(std::string(e.what()), "Unsupported clipboard format");
  }
}

TEST(IconGraphic, PictureLoadsAnIconFileByItsExtension) {
  TempMachine machine;
  const std::string name = machine.scratch() + "/sample.ico";
  TIcon icon;
  icon.SetHandle(SampleIcon());
  icon.SaveToFile(name);
  TPicture picture;
  // TPicture picks TIcon by the .ico extension.
  picture.LoadFromFile(name);
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Graphic()->ClassName(), "TIcon");
  ExpectSampleDrawn(*static_cast<TIcon *>(picture.Graphic()), "picture");
}

TEST(GraphicVirtuals, BitmapClipboardDataReachedThroughTheBaseClass) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(2, 1);
  bitmap.Canvas()->SetPixel(1, 0, clRed);
  TGraphic &graphic = bitmap;
  WORD format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  // Called through the TGraphic reference, so the bitmap's own clipboard code must run.
  graphic.SaveToClipboardFormat(format, data, palette);
  EXPECT_EQ(format, 2); // CF_BITMAP
  ASSERT_NE(data, nullptr);
  TBitmap back;
  static_cast<TGraphic &>(back).LoadFromClipboardFormat(format, data, palette);
  EXPECT_EQ(back.Canvas()->Pixel(1, 0), COLORREF(clRed));
  // The caller owns the clipboard bitmap and any palette and frees them.
  DeleteObject(static_cast<HGDIOBJ>(data));
  if (palette)
    DeleteObject(palette);
  // Form streaming of a bitmap is its stream form.
  TMemoryStream viaData, viaStream;
  graphic.WriteData(viaData);
  bitmap.SaveToStream(viaStream);
  // WriteData and SaveToStream write the same number of bytes for a bitmap.
  EXPECT_EQ(viaData.Size(), viaStream.Size());
}

} // namespace
