// TJPEGImage: library defaults in the file, quality clamping, 8-bit
// sources expanded, and library errors raised instead of ending the program.
#include "platform/vcl/graphics/JPEGImage.h"

#include <gtest/gtest.h>

namespace {

std::vector<BYTE> Save(TJPEGImage &jpeg) {
  TMemoryStream s;
  jpeg.SaveToStream(s);
  const BYTE *p = static_cast<const BYTE *>(s.Memory());
  return std::vector<BYTE>(p, p + s.Size());
}

void Paint(TBitmap &b, int bpp) {
  b.SetPixelFormat(pf24bit);
  b.SetSize(32, 16);
  b.Canvas()->Brush.Color = clRed;
  b.Canvas()->FillRect(Rect(0, 0, 16, 16));
  if (bpp == 8)
    b.SetPixelFormat(pf8bit);
}

TEST(Jpeg, DefaultsQualityAndColours) {
  TBitmap b;
  Paint(b, 8);
  ASSERT_EQ(b.PixelFormat(), pf8bit);
  TJPEGImage jpeg;
  jpeg.Assign(&b);
  EXPECT_EQ(jpeg.Width(), 32);
  EXPECT_EQ(jpeg.Bitmap().PixelFormat(), pf24bit);
  jpeg.CompressionQuality = 75;
  std::vector<BYTE> data = Save(jpeg);
  ASSERT_GT(data.size(), 20u);
  EXPECT_EQ(data[0], 0xFF);
  EXPECT_EQ(data[1], 0xD8);
  // JFIF APP0: version 1.01, density unit 0, 1:1.
  ASSERT_EQ(std::string(reinterpret_cast<const char *>(&data[6]), 5), std::string("JFIF\0", 5));
  EXPECT_EQ(data[11], 1);
  EXPECT_EQ(data[12], 1);
  EXPECT_EQ(data[13], 0);
  EXPECT_EQ(data[14] << 8 | data[15], 1);
  EXPECT_EQ(data[16] << 8 | data[17], 1);

  // The quality byte is clamped by the library: 0 acts as 1, 255 as 100.
  auto at = [&](BYTE q) {
    TJPEGImage j;
    j.Assign(&b);
    j.CompressionQuality = q;
    return Save(j);
  };
  EXPECT_EQ(at(0), at(1));
  EXPECT_EQ(at(255), at(100));
  EXPECT_NE(at(10), at(100));

  // Decoding gives the picture back (red left, white right).
  TMemoryStream s;
  s.WriteBuffer(data.data(), int(data.size()));
  s.SetPosition(0);
  TJPEGImage back;
  back.LoadFromStream(s);
  TBitmap decoded;
  decoded.Assign(&back);
  COLORREF left = decoded.Canvas()->Pixel(4, 8), right = decoded.Canvas()->Pixel(28, 8);
  EXPECT_GT(GetRValue(left), 200);
  EXPECT_LT(GetGValue(left), 60);
  EXPECT_GT(GetGValue(right), 200);
}

TEST(Jpeg, LibraryErrorsRaiseAndTheProcessGoesOn) {
  TJPEGImage empty;
  TBitmap nothing;
  nothing.SetPixelFormat(pf24bit);
  empty.Assign(&nothing);
  EXPECT_THROW(Save(empty), EJPEG);
  const char *garbage[] = {"\xFF\xD8\xFF\xE0 not a jpeg at all", "GIF89a"};
  for (const char *g : garbage) {
    TMemoryStream s;
    s.WriteBuffer(g, int(std::string(g).size()));
    s.SetPosition(0);
    TJPEGImage j;
    EXPECT_THROW(j.LoadFromStream(s), EJPEG) << g;
  }
  // Still usable afterwards.
  TBitmap b;
  Paint(b, 24);
  TJPEGImage ok;
  ok.Assign(&b);
  EXPECT_GT(Save(ok).size(), 100u);
}

} // namespace
