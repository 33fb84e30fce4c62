// Blits on device contexts: mapping, clip and brush; DIB orientation;
// DIB sections; recording and replaying bitmap records, including
// malformed ones.
#include "platform/gdi/emf/EmfFormat.h"
#include "platform/gdi/emf/EmfRecorder.h"
#include "platform/gdi/Gdi.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Dc {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  BYTE *bits = nullptr;
  int w, h;
  // A white 24-bit bottom-up DIB section, or one of another depth and
  // orientation.
  Dc(int width, int height, int bitCount = 24, bool topDown = false) : w(width), h(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = topDown ? -h : h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(bitCount);
    void *p = nullptr;
    bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<BYTE *>(p);
    old = SelectObject(dc, bmp);
    std::memset(bits, 0xFF, Size(bitCount));
  }
  ~Dc() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  size_t Size(int bitCount) const { return size_t((w * bitCount + 31) / 32 * 4) * size_t(h); }
  int Stride() const { return (w * 3 + 3) & ~3; }
  // Colour at (x, y), y from the top; the section's memory is bottom-up.
  COLORREF At(int x, int y) const {
    const BYTE *p = bits + size_t(h - 1 - y) * size_t(Stride()) + size_t(x) * 3;
    return RGB(p[2], p[1], p[0]);
  }
  std::string Map(COLORREF ink) const {
    std::string s;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        s += At(x, y) == ink ? '#' : '.';
      s += '/';
    }
    return s;
  }
};

// A 2x2 24-bit bottom-up DIB: top row red, blue; bottom row green, black.
struct SmallDib {
  BITMAPINFO info{};
  BYTE bits[16] = {0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0, 0,  // bottom: green, black
                   0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0, 0}; // top: red, blue
  SmallDib() {
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
  }
};

TEST(BlitDc, PatBltFollowsMappingClipAndBrush) {
  Dc d(8, 4);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldBrush = SelectObject(d.dc, red);
  SetViewportOrgEx(d.dc, 2, 1, nullptr);
  ASSERT_TRUE(PatBlt(d.dc, 0, 0, 3, 2, PATCOPY));
  EXPECT_EQ(d.Map(RGB(255, 0, 0)), "......../..###.../..###.../......../");
  IntersectClipRect(d.dc, 0, 0, 1, 3); // logical: device x 2..2
  ASSERT_TRUE(PatBlt(d.dc, -2, -1, 8, 4, DSTINVERT));
  EXPECT_EQ(d.At(2, 0), RGB(255, 255, 255)); // outside the clip
  EXPECT_EQ(d.At(2, 1), RGB(0, 255, 255));
  EXPECT_EQ(d.At(3, 1), RGB(255, 0, 0));
  EXPECT_FALSE(PatBlt(d.dc, 0, 0, 1, 1, SRCCOPY)); // needs a source
  // PALETTEINDEX brush colours come from the selected palette.
  SelectClipRgn(d.dc, nullptr);
  SetViewportOrgEx(d.dc, 0, 0, nullptr);
  LOGPALETTE lp{0x300, 1, {{10, 20, 30, 0}}};
  HPALETTE pal = CreatePalette(&lp);
  HPALETTE oldPal = SelectPalette(d.dc, pal, FALSE);
  HBRUSH indexed = CreateSolidBrush(PALETTEINDEX(0));
  SelectObject(d.dc, indexed);
  ASSERT_TRUE(PatBlt(d.dc, 7, 3, 1, 1, PATCOPY));
  EXPECT_EQ(d.At(7, 3), RGB(10, 20, 30));
  SelectPalette(d.dc, oldPal, FALSE);
  SelectObject(d.dc, oldBrush);
  DeleteObject(red);
  DeleteObject(indexed);
  DeleteObject(pal);
}

TEST(BlitDc, DibOrientationStretchAndSourceDcs) {
  Dc d(4, 4);
  SmallDib dib;
  ASSERT_EQ(
      StretchDIBits(d.dc, 0, 0, 4, 4, 0, 0, 2, 2, dib.bits, &dib.info, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(d.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(d.At(3, 0), RGB(0, 0, 255));
  EXPECT_EQ(d.At(1, 3), RGB(0, 255, 0));
  EXPECT_EQ(d.At(3, 3), RGB(0, 0, 0));
  // The source rectangle's y counts from the bottom of a bottom-up DIB:
  // (0, 1, 1, 1) is the top-left (red) pixel.
  ASSERT_GT(
      StretchDIBits(d.dc, 0, 0, 4, 4, 0, 1, 1, 1, dib.bits, &dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(d.Map(RGB(255, 0, 0)), "####/####/####/####/");
  // SetDIBitsToDevice, no stretch.
  ASSERT_EQ(SetDIBitsToDevice(d.dc, 1, 1, 2, 2, 0, 0, 0, 2, dib.bits, &dib.info, DIB_RGB_COLORS),
            2);
  EXPECT_EQ(d.At(2, 1), RGB(0, 0, 255));
  EXPECT_EQ(d.At(1, 2), RGB(0, 255, 0));
  // BitBlt from another DC with SRCAND, then a mirrored StretchBlt.
  Dc s(4, 4);
  PatBlt(s.dc, 0, 0, 4, 4, BLACKNESS);
  SetPixelV(s.dc, 0, 0, RGB(255, 255, 255));
  ASSERT_TRUE(BitBlt(d.dc, 0, 0, 4, 4, s.dc, 0, 0, SRCAND));
  EXPECT_EQ(d.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(d.At(2, 1), RGB(0, 0, 0));
  ASSERT_TRUE(StretchBlt(d.dc, 3, 0, -4, 4, s.dc, 0, 0, 4, 4, SRCCOPY));
  EXPECT_EQ(d.At(3, 0), RGB(255, 255, 255));
  EXPECT_EQ(d.At(0, 0), RGB(0, 0, 0));
  // Malformed BITMAPINFO is refused.
  SmallDib bad;
  bad.info.bmiHeader.biBitCount = 7;
  EXPECT_EQ(
      StretchDIBits(d.dc, 0, 0, 4, 4, 0, 0, 2, 2, bad.bits, &bad.info, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(BlitDc, DibSectionsAndDibIo) {
  Dc d(3, 2);
  SetPixelV(d.dc, 0, 0, RGB(1, 2, 3));
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  ASSERT_NE(GetDIBits(d.dc, d.bmp, 0, 2, nullptr, &info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(info.bmiHeader.biBitCount, 24);
  EXPECT_EQ(info.bmiHeader.biWidth, 3);
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biHeight = -2; // top-down copy
  std::vector<BYTE> rows(3 * 4 * 2);
  ASSERT_EQ(GetDIBits(d.dc, d.bmp, 0, 2, rows.data(), &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(rows[0], 3);
  EXPECT_EQ(rows[2], 1);
  // An 8-bit section: its table is the DC's DIB colour table.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[2];
  } eight{};
  eight.h.biSize = 40;
  eight.h.biWidth = 4;
  eight.h.biHeight = 1;
  eight.h.biPlanes = 1;
  eight.h.biBitCount = 8;
  eight.h.biClrUsed = 2;
  eight.colors[1] = RGBQUAD{9, 8, 7, 0};
  void *p = nullptr;
  HBITMAP section = CreateDIBSection(d.dc, reinterpret_cast<BITMAPINFO *>(&eight), DIB_RGB_COLORS,
                                     &p, nullptr, 0);
  ASSERT_NE(section, nullptr);
  HDC m = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(m, section);
  RGBQUAD table[256];
  EXPECT_EQ(GetDIBColorTable(m, 0, 256, table), 2u);
  EXPECT_EQ(table[1].rgbRed, 7);
  SelectObject(m, old);
  DeleteDC(m);
  DeleteObject(section);
}

// An EMR_STRETCHDIBITS record of the small DIB onto (0, 0, 4, 4), laid
// out field by field.
std::vector<BYTE> StretchDIBitsRecord() {
  SmallDib dib;
  ql::RecordBuilder rec(EMR_STRETCHDIBITS);
  rec.PutRect(RECT{0, 0, 3, 3});
  for (LONG v : {0, 0, 0, 0, 2, 2}) // xDest yDest xSrc ySrc cxSrc cySrc
    rec.PutLong(v);
  rec.Put32(80).Put32(40).Put32(120).Put32(16); // offBmi cbBmi offBits cbBits
  rec.Put32(DIB_RGB_COLORS).Put32(SRCCOPY).PutLong(4).PutLong(4);
  rec.Bytes(&dib.info.bmiHeader, 40).Bytes(dib.bits, 16);
  return rec.Done();
}

TEST(BlitRecords, RecordedBlitsReplayAndMalformedOnesAreRefused) {
  TempMachine machine;
  std::vector<BYTE> record = StretchDIBitsRecord();
  ASSERT_GE(record.size(), 80u + 40 + 16);
  Dc d(4, 4);
  ASSERT_TRUE(ql::PlayBitmapRecord(d.dc, EMR_STRETCHDIBITS, record.data(), DWORD(record.size())));
  EXPECT_EQ(d.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(d.At(3, 3), RGB(0, 0, 0));

  auto patched = [&](size_t at, DWORD value) {
    std::vector<BYTE> r = record;
    std::memcpy(&r[at], &value, 4);
    return r;
  };
  struct Case {
    const char *name;
    std::vector<BYTE> rec;
    DWORD size;
  } cases[] = {
      {"shorter than its fixed part", record, 60},
      {"header offset past the end", patched(48, 0xFFFFFFF0u), DWORD(record.size())},
      {"header size past the end", patched(52, 0x7FFFFFFFu), DWORD(record.size())},
      {"bits past the end", patched(60, DWORD(record.size())), DWORD(record.size())},
      {"offset and size wrapping", patched(56, 0xFFFFFFFFu), DWORD(record.size())},
      {"bad bit count in the DIB", patched(80 + 12, 0x00070001u), DWORD(record.size())},
      {"huge DIB width", patched(80 + 4, 0x40000000u), DWORD(record.size())},
  };
  for (Case &c : cases) {
    Dc fresh(4, 4);
    EXPECT_FALSE(
        ql::PlayBitmapRecord(fresh.dc, c.rec.data(), std::min<DWORD>(c.size, DWORD(c.rec.size()))))
        << c.name;
    EXPECT_EQ(fresh.Map(RGB(255, 255, 255)), "####/####/####/####/") << c.name;
  }
}

} // namespace

namespace {

// Blits recorded on a metafile DC play back to the same pixels.
TEST(BlitRecords, RecordedBlitsPlayBackLikeDirectOnes) {
  TempMachine machine;
  RECT frame{0, 0, 2117, 2117}; // .01 mm: 80 pixels at 96 per inch
  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  ASSERT_NE(rec, nullptr);
  SmallDib dib;
  auto draw = [&](HDC dc, HDC source) {
    StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, dib.bits, &dib.info, DIB_RGB_COLORS, SRCCOPY);
    SetDIBitsToDevice(dc, 6, 0, 2, 2, 0, 0, 0, 2, dib.bits, &dib.info, DIB_RGB_COLORS);
    BitBlt(dc, 0, 6, 3, 3, source, 0, 0, SRCCOPY);
    PatBlt(dc, 5, 5, 2, 2, BLACKNESS);
  };
  Dc source(3, 3);
  SetPixelV(source.dc, 1, 1, RGB(0, 0, 255));
  draw(rec, source.dc);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  ASSERT_NE(emf, nullptr);
  ENHMETAHEADER header{};
  ASSERT_GT(GetEnhMetaFileHeader(emf, sizeof header, &header), 0u);

  Dc direct(10, 10), played(10, 10);
  draw(direct.dc, source.dc);
  // Play onto the rectangle of the reference frame in pixels.
  auto pixels = [](LONG extent, LONG device, LONG mm) {
    return LONG(std::lround(double(extent) * device / (mm * 100.0)));
  };
  const LONG w = pixels(header.rclFrame.right - header.rclFrame.left, header.szlDevice.cx,
                        header.szlMillimeters.cx);
  const LONG h = pixels(header.rclFrame.bottom - header.rclFrame.top, header.szlDevice.cy,
                        header.szlMillimeters.cy);
  RECT target{0, 0, w, h};
  ASSERT_TRUE(PlayEnhMetaFile(played.dc, emf, &target));
  DeleteEnhMetaFile(emf);
  for (COLORREF ink : {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 255, 0), RGB(0, 0, 0)})
    EXPECT_EQ(played.Map(ink), direct.Map(ink)) << std::hex << ink;
}

// The record types of a metafile, in order.
std::vector<DWORD> RecordTypes(HENHMETAFILE emf) {
  std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data());
  std::vector<DWORD> types;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    DWORD type, size;
    std::memcpy(&type, &bytes[at], 4);
    std::memcpy(&size, &bytes[at + 4], 4);
    types.push_back(type);
    if (size < 8)
      break;
    at += size;
  }
  return types;
}

// Played onto a metafile DC (as a program printing a metafile does), each
// bitmap record is recorded again and draws what the original draws.
TEST(BlitRecords, BitmapRecordsPlayedOntoAMetafileDcAreRecordedAgain) {
  TempMachine machine;
  RECT frame{0, 0, 2117, 2117}; // .01 mm: 80 pixels at 96 per inch
  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  ASSERT_NE(rec, nullptr);
  SmallDib dib;
  Dc source(3, 3);
  SetPixelV(source.dc, 1, 1, RGB(0, 0, 255));
  SetPixelV(source.dc, 0, 2, RGB(255, 0, 255));
  HBITMAP mask = CreateBitmap(3, 3, 1, 1, nullptr); // all 0: keeps the destination
  HDC maskDc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldMask = SelectObject(maskDc, mask);
  SetPixelV(maskDc, 1, 1, RGB(255, 255, 255));
  SelectObject(maskDc, oldMask);
  DeleteDC(maskDc);
  StretchDIBits(rec, 0, 0, 8, 8, 0, 0, 2, 2, dib.bits, &dib.info, DIB_RGB_COLORS, SRCCOPY);
  SetDIBitsToDevice(rec, 10, 0, 2, 2, 0, 0, 0, 2, dib.bits, &dib.info, DIB_RGB_COLORS);
  BitBlt(rec, 0, 12, 3, 3, source.dc, 0, 0, SRCCOPY);
  StretchBlt(rec, 20, 12, 9, 9, source.dc, 0, 0, 3, 3, SRCCOPY);
  PatBlt(rec, 40, 40, 5, 5, BLACKNESS);
  MaskBlt(rec, 30, 0, 3, 3, source.dc, 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029));
  const POINT corners[3] = {{50, 10}, {60, 14}, {46, 20}};
  PlgBlt(rec, corners, source.dc, 0, 0, 3, 3, nullptr, 0, 0);
  TransparentBlt(rec, 0, 30, 6, 6, source.dc, 0, 0, 3, 3, RGB(255, 255, 255));
  const BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  AlphaBlend(rec, 10, 30, 6, 6, source.dc, 0, 0, 3, 3, half);
  HENHMETAFILE original = CloseEnhMetaFile(rec);
  ASSERT_NE(original, nullptr);
  DeleteObject(mask);

  HDC again = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  ENHMETAHEADER header{};
  ASSERT_GT(GetEnhMetaFileHeader(original, sizeof header, &header), 0u);
  const LONG w =
      LONG(std::lround(2117.0 * header.szlDevice.cx / (header.szlMillimeters.cx * 100.0)));
  const LONG h =
      LONG(std::lround(2117.0 * header.szlDevice.cy / (header.szlMillimeters.cy * 100.0)));
  RECT target{0, 0, w, h};
  ASSERT_TRUE(PlayEnhMetaFile(again, original, &target));
  HENHMETAFILE copy = CloseEnhMetaFile(again);
  ASSERT_NE(copy, nullptr);

  std::vector<DWORD> kinds;
  for (DWORD t : RecordTypes(copy))
    if (t == EMR_STRETCHDIBITS || t == EMR_SETDIBITSTODEVICE || t == EMR_BITBLT ||
        t == EMR_STRETCHBLT || t == EMR_MASKBLT || t == EMR_PLGBLT || t == EMR_TRANSPARENTBLT ||
        t == EMR_ALPHABLEND)
      kinds.push_back(t);
  EXPECT_EQ(kinds, (std::vector<DWORD>{EMR_STRETCHDIBITS, EMR_SETDIBITSTODEVICE, EMR_BITBLT,
                                       EMR_STRETCHBLT, EMR_BITBLT, EMR_MASKBLT, EMR_PLGBLT,
                                       EMR_TRANSPARENTBLT, EMR_ALPHABLEND}));
  Dc fromOriginal(w, h), fromCopy(w, h);
  ASSERT_TRUE(PlayEnhMetaFile(fromOriginal.dc, original, &target));
  ASSERT_TRUE(PlayEnhMetaFile(fromCopy.dc, copy, &target));
  EXPECT_EQ(
      std::memcmp(fromOriginal.bits, fromCopy.bits, size_t(fromOriginal.Stride()) * size_t(h)), 0);
  EXPECT_NE(fromCopy.At(1, 1), RGB(255, 255, 255)); // something was drawn
  DeleteEnhMetaFile(copy);
  DeleteEnhMetaFile(original);
}

// Coordinates near the ends of the int range (from a damaged file, say)
// are recorded with bounds clamped, not by overflowing sums.
TEST(BlitRecords, FarOffDibBlitsAreRecordedWithoutOverflow) {
  TempMachine machine;
  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(rec, nullptr);
  SmallDib dib;
  EXPECT_EQ(StretchDIBits(rec, 2000000000, 5, 2000000000, 4, 0, 0, 2, 2, dib.bits, &dib.info,
                          DIB_RGB_COLORS, SRCCOPY),
            2);
  EXPECT_EQ(SetDIBitsToDevice(rec, 2147483000, 2147483000, 2000, 2000, 0, 0, 0, 2, dib.bits,
                              &dib.info, DIB_RGB_COLORS),
            2);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  ASSERT_NE(emf, nullptr);
  const std::vector<DWORD> types = RecordTypes(emf);
  EXPECT_EQ(std::count(types.begin(), types.end(), DWORD(EMR_STRETCHDIBITS)), 1);
  EXPECT_EQ(std::count(types.begin(), types.end(), DWORD(EMR_SETDIBITSTODEVICE)), 1);
  DeleteEnhMetaFile(emf);
}

} // namespace

namespace {

// A DIB section of the given depth and orientation filled with a pattern
// that differs in every byte, the X byte of 32-bit pixels included.
struct PatternDib : Dc {
  size_t size;
  PatternDib(int width, int height, int bitCount, bool topDown, BYTE seed)
      : Dc(width, height, bitCount, topDown), size(Size(bitCount)) {
    for (size_t i = 0; i < size; ++i)
      bits[i] = BYTE(i * 7 + seed);
  }
};

} // namespace

// The row-copying road of an unclipped SRCCOPY must give what the general
// pixel road gives, which a clip region over the whole destination forces.
TEST(BlitDc, DirectSrcCopyMatchesThePixelRoad) {
  struct Case {
    int srcBits, dstBits;
    bool srcTopDown, dstTopDown;
    int x, y, w, h, xs, ys;
  };
  const Case cases[] = {
      {24, 24, false, false, 2, 3, 9, 7, 1, 2},   {32, 24, false, true, 0, 0, 13, 11, 0, 0},
      {24, 32, true, false, 4, 1, 8, 9, 3, 0},    {32, 32, true, true, -3, -2, 10, 8, 2, 2},
      {24, 24, true, false, 9, 8, 10, 10, 0, 0},  // reaches past the destination
      {32, 24, false, false, 1, 1, 6, 6, 10, 8},  // source reaches past its bitmap
      {24, 32, false, false, 20, 20, 4, 4, 0, 0}, // wholly outside the destination
  };
  for (const Case &c : cases) {
    PatternDib src(13, 11, c.srcBits, c.srcTopDown, 3);
    PatternDib direct(14, 12, c.dstBits, c.dstTopDown, 101);
    PatternDib general(14, 12, c.dstBits, c.dstTopDown, 101);
    HRGN all = CreateRectRgn(0, 0, 14, 12);
    SelectClipRgn(general.dc, all);
    DeleteObject(all);
    EXPECT_TRUE(BitBlt(direct.dc, c.x, c.y, c.w, c.h, src.dc, c.xs, c.ys, SRCCOPY));
    EXPECT_TRUE(BitBlt(general.dc, c.x, c.y, c.w, c.h, src.dc, c.xs, c.ys, SRCCOPY));
    EXPECT_EQ(std::memcmp(direct.bits, general.bits, direct.size), 0)
        << c.srcBits << "->" << c.dstBits << " at " << c.x << "," << c.y;
  }
}
