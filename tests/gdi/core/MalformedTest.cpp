// Bad metafiles are refused or played safely; the real corpus plays.
#include "tests/gdi/core/GdiFixture.h"
#include "tests/support/CorpusPath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

std::vector<BYTE> ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

std::vector<BYTE> SmallMetafile() {
  RECT frame{0, 0, 2625, 2625};
  HDC rec = CreateEnhMetaFileA(PrinterReference(), nullptr, &frame, nullptr);
  Rectangle(rec, 10, 10, 100, 100);
  return TakeMetafileBytes(CloseEnhMetaFile(rec));
}

// Plays whatever loads onto a small bitmap; returns whether it loaded.
bool LoadAndPlay(const std::vector<BYTE> &bytes) {
  HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
  if (!emf)
    return false;
  TestBitmap bmp(64, 64);
  RECT rect{0, 0, 64, 64};
  EXPECT_TRUE(PlayEnhMetaFile(bmp.dc, emf, &rect));
  DeleteEnhMetaFile(emf);
  return true;
}

TEST(Malformed, BrokenStreamsAreRefused) {
  const std::vector<BYTE> good = SmallMetafile();
  ASSERT_TRUE(LoadAndPlay(good));
  const size_t second = 108; // first record after the header
  struct Case {
    const char *what;
    size_t at;
    DWORD value;
  } cases[] = {{"not a header", 0, EMR_EOF},
               {"bad signature", 40, 0x12345678},
               {"header past the end", 4, 0x10000},
               {"record below 8 bytes", second + 4, 4},
               {"record size not a multiple of 4", second + 4, 22},
               {"record past the end", second + 4, 0x7FFFFFF0}};
  for (const Case &c : cases) {
    std::vector<BYTE> bad = good;
    Put32(bad, c.at, c.value);
    EXPECT_FALSE(LoadAndPlay(bad)) << c.what;
  }
  std::vector<BYTE> truncated(good.begin(), good.end() - 6);
  EXPECT_FALSE(LoadAndPlay(truncated));
  EXPECT_FALSE(LoadAndPlay({}));
}

// Records whose inner offsets and counts point outside them draw nothing.
TEST(Malformed, InnerOffsetsOutsideTheRecordAreSkipped) {
  TestBitmap bmp(64, 64);
  struct Raw {
    DWORD words[24];
  };
  const DWORD big = 0x40000000;
  Raw records[] = {
      // EXTTEXTOUTW: string offset far outside
      {{EMR_EXTTEXTOUTW, 96, 0, 0, 0, 0, 1, 0, 0, 1, 1, 5, big, 0, 0, 0, 10, 10, 0}},
      // POLYLINE with a huge count
      {{EMR_POLYLINE, 44, 0, 0, 10, 10, big, 1, 1, 5, 5}},
      // POLYPOLYGON with counts beyond the points
      {{EMR_POLYPOLYGON, 56, 0, 0, 10, 10, 2, 3, 100, 100, 1, 1, 2, 2}},
      // EXTSELECTCLIPRGN with region data larger than the record
      {{EMR_EXTSELECTCLIPRGN, 48, 1000, RGN_COPY, 32, 1, 5000, 16, 0, 0, 10, 10}},
      // STRETCHDIBITS with offsets outside
      {{EMR_STRETCHDIBITS, 80, 0, 0, 10, 10, 0, 0, 0, 0, 5, 5, big, 40, big, 100, 0,
        SRCCOPY,           5,  5}},
      // pattern brush with a bitmap header beyond the record
      {{EMR_CREATEDIBPATTERNBRUSHPT, 32, 1, 0, big, 40, big, 16}},
      // GRADIENTFILL with too many vertices
      {{EMR_GRADIENTFILL, 48, 0, 0, 10, 10, big, 1, 0, 0, 0, 0}},
      // SMALLTEXTOUT with more characters than bytes
      {{EMR_SMALLTEXTOUT, 52, 1, 1, big, ETO_NO_RECT, 1, 0, 0, 0, 0, 0, 0}},
  };
  HGDIOBJ slots[4] = {};
  auto *table = reinterpret_cast<HANDLETABLE *>(slots);
  for (const Raw &r : records) {
    std::vector<BYTE> rec(r.words[1]);
    std::memcpy(rec.data(), r.words, std::min<size_t>(rec.size(), sizeof r.words));
    EXPECT_TRUE(PlayEnhMetaFileRecord(bmp.dc, table,
                                      reinterpret_cast<const ENHMETARECORD *>(rec.data()), 4))
        << r.words[0];
  }
  EXPECT_EQ(bmp.Colors(), std::set<COLORREF>{RGB(255, 255, 255)});
  for (HGDIOBJ h : slots)
    if (h)
      DeleteObject(h);
}

// Shapes whose sides do not fit 32 bits once normalised play without
// overflow; the rectangle over everything fills the whole bitmap.
TEST(Malformed, ShapesAtTheEndsOfTheCoordinateRangePlaySafely) {
  TestBitmap bmp(32, 32);
  SelectObject(bmp.dc, GetStockObject(BLACK_BRUSH));
  const DWORD lo = 0x80000000, hi = 0x7FFFFFFF;
  const DWORD records[][8] = {
      {EMR_RECTANGLE, 24, lo, lo, hi, hi},
      {EMR_RECTANGLE, 24, hi, 0, lo, 20},
      {EMR_ROUNDRECT, 32, lo, lo, hi, hi, lo, lo},
      {EMR_ROUNDRECT, 32, 0, 0, hi, 20, hi, lo},
  };
  for (const auto &r : records)
    EXPECT_TRUE(
        PlayEnhMetaFileRecord(bmp.dc, nullptr, reinterpret_cast<const ENHMETARECORD *>(r), 0))
        << r[0];
  EXPECT_EQ(bmp.Colors(), std::set<COLORREF>{RGB(0, 0, 0)});
}

// The same under a rotation, where curves are built in logical space, and
// a gradient over the whole coordinate range.
TEST(Malformed, CurvesAndGradientsAtTheEndsOfTheCoordinateRangePlaySafely) {
  TestBitmap bmp(32, 32);
  const DWORD lo = 0x80000000, hi = 0x7FFFFFFF;
  const DWORD gradient[] = {
      EMR_GRADIENTFILL, 76, 0, 0, 0, 0, 2, 1, GRADIENT_FILL_RECT_H, lo, lo, 0, 0, hi, hi,
      0xFF00,           0,  0, 1};
  EXPECT_TRUE(
      PlayEnhMetaFileRecord(bmp.dc, nullptr, reinterpret_cast<const ENHMETARECORD *>(gradient), 0));
  SetGraphicsMode(bmp.dc, GM_ADVANCED);
  const XFORM rotation{0.8f, 0.6f, -0.6f, 0.8f, 0, 0};
  SetWorldTransform(bmp.dc, &rotation);
  const DWORD records[][10] = {
      {EMR_ELLIPSE, 24, hi, hi, hi, hi},
      {EMR_ARC, 40, hi, hi, hi, hi, hi, hi, lo, lo},
      {EMR_PIE, 40, lo, lo, lo, lo, 0, 0, hi, hi},
      {EMR_ROUNDRECT, 32, lo, lo, hi, hi, 10, 10},
  };
  for (const auto &r : records)
    EXPECT_TRUE(
        PlayEnhMetaFileRecord(bmp.dc, nullptr, reinterpret_cast<const ENHMETARECORD *>(r), 0))
        << r[0];
}

TEST(Malformed, CorruptedCorpusIsRejectedOrPlayedSafely) {
  std::vector<std::string> files = CorpusFiles("emf/corrupted");
  if (files.empty())
    GTEST_SKIP() << "corpus not present";
  for (const std::string &f : files) {
    std::vector<BYTE> bytes = ReadFile(f);
    LoadAndPlay(bytes); // either outcome; never a fault
  }
}

TEST(Corpus, EveryRealMetafilePlaysAndDraws) {
  size_t played = 0;
  for (const char *folder : {"emf/printed", "emf/clipart", "emf/apps"}) {
    for (const std::string &f : CorpusFiles(folder)) {
      std::vector<BYTE> bytes = ReadFile(f);
      HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
      ASSERT_NE(emf, nullptr) << f;
      ENHMETAHEADER h{};
      GetEnhMetaFileHeader(emf, sizeof h, &h);
      int w = std::clamp((h.rclFrame.right - h.rclFrame.left) * 96 / 2540, 1, 1200);
      int ht = std::clamp((h.rclFrame.bottom - h.rclFrame.top) * 96 / 2540, 1, 1700);
      TestBitmap bmp(w, ht);
      RECT rect{0, 0, w, ht};
      EXPECT_TRUE(PlayEnhMetaFile(bmp.dc, emf, &rect)) << f;
      EXPECT_GT(bmp.Colors().size(), 1u) << f << " drew nothing";
      DeleteEnhMetaFile(emf);
      ++played;
    }
  }
  if (!played)
    GTEST_SKIP() << "corpus not present";
}

} // namespace
