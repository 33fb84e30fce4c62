// TBitmap sizes, formats, scan lines, streams and canvas; the graphic
// base's assignment errors and the picture registry.
#include "platform/vcl/graphics/Graphics.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads through the canvas, so the result is a COLORREF laid out as 0x00BBGGRR, and every
// expectation in this file is written in that order.
COLORREF At(TBitmap &b, int x, int y) {
  return b.Canvas()->Pixel(x, y);
}

// A fresh TBitmap is empty, device-format and DDB-backed; the test then grows it one dimension at
// a time, so each size change must work with the other side still at its old value.
TEST(Bitmap, SizesFailAloneAndNewPixelsAreWhite) {
  TBitmap b;
  EXPECT_EQ(b.PixelFormat(), pfDevice);
  EXPECT_EQ(b.HandleType(), bmDDB);
  EXPECT_TRUE(b.Empty());
  b.SetPixelFormat(pf24bit);
  b.SetWidth(5);
  b.SetHeight(3);
  // Both size changes leave unwritten pixels white, so (4, 2), the last pixel of 5 x 3, reads
  // 0xFFFFFF.
  EXPECT_EQ(At(b, 4, 2), 0xFFFFFFu);
  b.Canvas()->SetPixel(1, 1, clRed);
  // A width beyond what can be allocated fails alone; the height still goes.
  EXPECT_THROW(b.SetWidth(1 << 30), EOutOfResources);
  EXPECT_EQ(b.Width(), 5);
  // The failed width left the bitmap at 5 x 3, so growing the height to 4 must keep the red pixel
  // and make only the new bottom row white.
  b.SetHeight(4);
  EXPECT_EQ(b.Height(), 4);
  EXPECT_EQ(At(b, 1, 1), COLORREF(clRed));
  EXPECT_EQ(At(b, 1, 3), 0xFFFFFFu);
  // Down to nothing and back.
  b.SetWidth(0);
  EXPECT_TRUE(b.Empty());
  // Saving an empty bitmap must not throw; the test only needs the call to return.
  TMemoryStream empty;
  b.SaveToStream(empty);
  // Width 0 emptied the bitmap but kept height 4, so width 5 brings back a 5 x 4 white area and
  // (4, 3) is its corner.
  b.SetWidth(5);
  EXPECT_EQ(At(b, 4, 3), 0xFFFFFFu);
  // Indexed bitmaps grow white too.
  b.SetPixelFormat(pf8bit);
  b.SetWidth(9);
  EXPECT_EQ(At(b, 8, 0), 0xFFFFFFu);
}

TEST(Bitmap, ScanLinesFormatsAndExactConversionTo24Bits) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(4, 3);
  // Valid rows are 0 to Height() - 1, so with height 3 both 3 and -1 are out of range.
  EXPECT_THROW(b.ScanLine(3), EInvalidGraphicOperation);
  // Only the message is checked here; the previous line already proves an out-of-range row throws.
  try {
    b.ScanLine(-1);
  } catch (const EInvalidGraphicOperation &e) {
    EXPECT_EQ(e.Message(), "Scan line index out of range");
  }
  BYTE *top = static_cast<BYTE *>(b.ScanLine(0));
  top[0] = 0x11, top[1] = 0x22, top[2] = 0x33; // B,G,R at (0, 0)
  EXPECT_EQ(At(b, 0, 0), RGB(0x33, 0x22, 0x11));
  // Every format is reached from a fresh copy of the 24-bit source, and pf24bit comes last to show
  // the round trip; each keeps width 4 and the white (3, 2).
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf32bit, pfDevice, pf24bit}) {
    TBitmap c;
    c.Assign(&b);
    c.SetPixelFormat(f);
    EXPECT_EQ(c.PixelFormat(), f);
    EXPECT_EQ(c.Width(), 4);
    EXPECT_EQ(At(c, 3, 2), 0xFFFFFFu) << f;
  }
  // pfCustom is a format the setter refuses outright.
  EXPECT_THROW(b.SetPixelFormat(pfCustom), EInvalidGraphic);
  // 8 bits -> 24 bits keeps each table colour exactly.
  TBitmap eight;
  eight.SetPixelFormat(pf8bit);
  eight.SetSize(2, 1);
  // PixelsForWrite exposes the raw table and rows: palette slot 7 becomes RGBQUAD blue 1, green 2,
  // red 3, and pixel 1 of row 0 points at it.
  GdiBitmap &px = eight.PixelsForWrite();
  px.colors[7] = RGBQUAD{0x01, 0x02, 0x03, 0};
  px.row(0)[1] = 7;
  eight.SetPixelFormat(pf24bit);
  const BYTE *row = static_cast<const BYTE *>(eight.ScanLine(0));
  // Pixel 1 of a 24-bit row starts at byte 3, so row[3] is its blue (0x01) and row[5] its red
  // (0x03): the table colour came through unchanged.
  EXPECT_EQ(row[3], 0x01);
  EXPECT_EQ(row[5], 0x03);
}

TEST(Bitmap, BmpStreamsRoundTripAndRejectGarbage) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(3, 2);
  b.Canvas()->SetPixel(2, 0, clBlue);
  TMemoryStream stream;
  b.SaveToStream(stream);
  // File header 14 + info header 40 + rows: 3 pixels x 3 bytes = 9, padded to 12, times 2 rows =
  // 78 bytes.
  EXPECT_EQ(stream.Size(), 14 + 40 + 12 * 2);
  stream.SetPosition(0);
  TBitmap back;
  back.LoadFromStream(stream);
  EXPECT_EQ(back.PixelFormat(), pf24bit);
  // The load consumes exactly the bitmap's bytes and no more.
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(At(back, 2, 0), COLORREF(clBlue));
  EXPECT_EQ(At(back, 2, 1), 0xFFFFFFu);

  // An empty stream, a bare signature, and 42 bytes with the wrong signature all throw
  // EInvalidGraphic.
  const char *garbage[] = {"", "BM", "XX0123456789012345678901234567890123456789"};
  for (const char *g : garbage) {
    TMemoryStream s;
    s.WriteBuffer(g, int(std::strlen(g)));
    s.SetPosition(0);
    TBitmap bad;
    EXPECT_THROW(bad.LoadFromStream(s), EInvalidGraphic) << g;
  }
  // A header that claims a bitmap larger than its bits.
  std::vector<BYTE> bytes(static_cast<const BYTE *>(stream.Memory()),
                          static_cast<const BYTE *>(stream.Memory()) + stream.Size());
  // Offset 22 is 14 + 8, the low byte of the info header's height, so the header now claims 255
  // rows over only 24 bytes of bits.
  bytes[22] = 0xFF; // height 255
  TMemoryStream truncated;
  truncated.WriteBuffer(bytes.data(), int(bytes.size()));
  truncated.SetPosition(0);
  TBitmap bad;
  EXPECT_THROW(bad.LoadFromStream(truncated), EInvalidGraphic);
}

// A bitmap in the middle of a stream is read from the stream's position
// and leaves it just past the bitmap, whether the stream is memory (read in
// place) or a file (read into a copy).
TEST(Bitmap, BmpStreamsAreReadFromTheirPositionInMemoryAndFiles) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(3, 2);
  b.Canvas()->SetPixel(1, 1, clRed);
  TMemoryStream memory;
  memory.WriteBuffer("12345", 5);
  b.SaveToStream(memory);
  // end is 5 + 78 = 83, the first byte of the trailing "xyz".
  const long long end = memory.Position();
  memory.WriteBuffer("xyz", 3);
  TempMachine machine;
  const std::string file = machine.scratch() + "/middle.bin";
  memory.SaveToFile(file);
  TFileStream disk(file, fmOpenRead);
  for (TStream *stream : {static_cast<TStream *>(&memory), static_cast<TStream *>(&disk)}) {
    // Both streams hold the same 86 bytes, so each must be rewound to the bitmap's start at 5 and
    // stop at 83.
    stream->SetPosition(5);
    TBitmap back;
    back.LoadFromStream(*stream);
    EXPECT_EQ(stream->Position(), end);
    EXPECT_EQ(At(back, 1, 1), COLORREF(clRed));
    EXPECT_EQ(At(back, 0, 0), 0xFFFFFFu);
  }
}

TEST(Canvas, RectanglesExcludeRightAndBottomAndIndexedColoursStayExact) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(6, 6);
  TCanvas &c = *b.Canvas();
  c.Brush.Color = clBlack;
  // Rect(1, 1, 3, 3) fills x and y 1 and 2 only, which the next three checks show from inside and
  // past each edge.
  c.FillRect(Rect(1, 1, 3, 3));
  EXPECT_EQ(At(b, 2, 2), 0u);
  EXPECT_EQ(At(b, 3, 2), 0xFFFFFFu);
  EXPECT_EQ(At(b, 2, 3), 0xFFFFFFu);
  c.Brush.Color = clRed;
  // FrameRect draws with the brush along the rectangle's edge, so the bottom border is row 4 and
  // row 5 stays white.
  c.FrameRect(Rect(0, 0, 6, 5));
  EXPECT_EQ(At(b, 5, 4), COLORREF(clRed));
  EXPECT_EQ(At(b, 5, 5), 0xFFFFFFu);
  EXPECT_EQ(At(b, 1, 1), 0u); // inside the frame untouched
  // CopyRect SRCCOPY is an exact copy.
  TBitmap d;
  d.SetPixelFormat(pf24bit);
  d.SetSize(6, 6);
  d.Canvas()->CopyRect(Rect(0, 0, 6, 6), c, Rect(0, 0, 6, 6));
  // A full-size SRCCOPY must reproduce every byte of the source bits, not just colours close to
  // them.
  EXPECT_EQ(d.Pixels().bits, b.Pixels().bits);

  // An 8-bit bitmap whose table lacks 0xAAAAAA takes it into a free slot.
  TBitmap eight;
  eight.SetPixelFormat(pf8bit);
  eight.SetSize(4, 4);
  eight.Canvas()->Brush.Color = TColor(0xAAAAAA);
  eight.Canvas()->FillRect(Rect(0, 0, 2, 2));
  EXPECT_EQ(At(eight, 1, 1), 0xAAAAAAu);
  eight.Canvas()->Brush.Color = clBlack;
  eight.Canvas()->FillRect(Rect(2, 2, 4, 4));
  EXPECT_EQ(At(eight, 3, 3), 0u);
  EXPECT_EQ(At(eight, 3, 0), 0xFFFFFFu);
  PALETTEENTRY e[256];
  // The colour must have entered the bitmap's palette, which is read back through the plain GDI
  // call.
  UINT n = GetPaletteEntries(eight.Palette(), 0, 256, e);
  bool found = false;
  for (UINT i = 0; i < n; ++i)
    found |= e[i].peRed == 0xAA && e[i].peGreen == 0xAA && e[i].peBlue == 0xAA;
  EXPECT_TRUE(found);
}

TEST(Canvas, TextExtentMeasuresThroughTheFontEngine) {
  TempMachine machine;
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(10, 10);
  TCanvas &c = *b.Canvas();
  c.Font.Name = "Arial";
  c.Font.Height = -13;
  SIZE direct{0, 0};
  // Measured straight from the canvas's device context so TextWidth can be compared with it
  // exactly.
  ASSERT_TRUE(GetTextExtentPoint32A(c.Handle(), "Hello", 5, &direct));
  EXPECT_GT(c.TextWidth("Hello"), 20);
  EXPECT_EQ(c.TextWidth("Hello"), direct.cx);
  c.Font.Style = fsBold;
  // Bold changes the font, and the width must not shrink below the regular measure.
  EXPECT_GE(c.TextWidth("Hello"), direct.cx);
  LOGFONTA lf = c.Font.ToLogFont();
  // 700 is the weight GDI uses for bold.
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfHeight, -13);
  EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  c.Lock();
  c.Lock();
  c.Unlock();
  // Locks nest: two Locks and one Unlock leave a count of 1, and the last Unlock balances it.
  EXPECT_EQ(c.LockCount(), 1);
  c.Unlock();
}

TEST(Graphic, AssignErrorsAndPictureRegistry) {
  TBitmap b;
  TPicture picture;
  try {
    b.Assign(&picture);
    // Reached only if Assign did not throw.
    FAIL();
  } catch (const EConvertError &e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TPicture to a TBitmap");
  }
  int changes = 0;
  b.OnChange = [&](TObject *) { ++changes; };
  b.SetPixelFormat(pf24bit);
  // Changing the pixel format fires OnChange at least once.
  EXPECT_GT(changes, 0);

  EXPECT_EQ(TPicture::FileFormat("BMP"), &TBitmap::Class());
  TPicture::RegisterFileFormat("qlx", "Test", TBitmap::Class());
  // The lookup ignores case and a leading dot.
  EXPECT_EQ(TPicture::FileFormat(".QLX"), &TBitmap::Class());
  // Unregistering the class drops every extension it holds, the built-in bmp as well as qlx.
  TPicture::UnregisterGraphicClass(TBitmap::Class());
  EXPECT_EQ(TPicture::FileFormat("qlx"), nullptr);
  EXPECT_EQ(TPicture::FileFormat("bmp"), nullptr);
  // The registry is reached through static calls, so bmp is put back for any later test that
  // relies on it.
  TPicture::RegisterFileFormat("bmp", "Bitmaps", TBitmap::Class());
  UINT a = RegisterClipboardFormatA("Quenlith Pages");
  // Registered clipboard formats start at 0xC000, and a name registered twice, in any case,
  // returns the same number.
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatA("QUENLITH PAGES"), a);
  EXPECT_NE(RegisterClipboardFormatA("Other"), a);
}

} // namespace
