// The GDI text interface on real device contexts: metrics and extents in
// logical units, face names, output with the current position, and text
// recorded into a metafile with our own advances.
#include "platform/gdi/Gdi.h"
#include "tests/support/CorpusPath.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct MemoryDc {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  MemoryDc(int w = 300, int h = 80) {
    bitmap = CreateBitmap(w, h, 1, 24, nullptr);
    oldBitmap = SelectObject(dc, bitmap);
    // White paper.
    if (GdiBitmap *b = GdiLookupAs<GdiBitmap>(bitmap, OBJ_BITMAP))
      std::fill(b->bits.begin(), b->bits.end(), BYTE(0xFF));
  }
  ~MemoryDc() {
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

HFONT Font(const char *face, int height, int weight = 0, bool italic = false) {
  return CreateFontA(height, 0, 0, 0, weight, italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

struct Selected {
  HDC dc;
  HFONT font;
  HGDIOBJ old;
  Selected(HDC d, HFONT f) : dc(d), font(f), old(SelectObject(d, f)) {}
  ~Selected() {
    SelectObject(dc, old);
    DeleteObject(font);
  }
};

} // namespace

TEST(TextDc, MetricsWeightAndStyleAsRequested) {
  TempMachine machine;
  MemoryDc m;
  {
    Selected s(m.dc, Font("Arial", -16));
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(m.dc, &tm));
    // Arial's OS/2 Windows ascent and descent, 1854 and 434 of 2048, at 16 ppem.
    EXPECT_EQ(tm.tmAscent, 14);
    EXPECT_EQ(tm.tmDescent, 3);
    EXPECT_EQ(tm.tmHeight, 17);
    EXPECT_EQ(tm.tmInternalLeading, 1);
    EXPECT_EQ(tm.tmWeight, 400); // weight 0 reads as normal
    EXPECT_EQ(tm.tmItalic, 0);
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_SWISS);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
  }
  {
    Selected s(m.dc, Font("Times New Roman", -13, 700, true));
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(m.dc, &tm));
    EXPECT_EQ(tm.tmWeight, 700);
    EXPECT_NE(tm.tmItalic, 0);
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_ROMAN);
  }
  {
    // The weight asked for is reported, not the face's class.
    Selected s(m.dc, Font("Arial", -13, 600));
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(m.dc, &tm));
    EXPECT_EQ(tm.tmWeight, 600);
  }
  TEXTMETRICA tm{};
  EXPECT_FALSE(GetTextMetricsA(nullptr, &tm));
}

TEST(TextDc, FaceNameIsTheRequestedOneWithoutItsNul) {
  TempMachine machine;
  MemoryDc m;
  Selected s(m.dc, Font("Helvetica", -12));
  char face[256];
  std::memset(face, 'x', sizeof face);
  EXPECT_EQ(GetTextFaceA(m.dc, 255, face), 5);
  EXPECT_STREQ(face, "Arial");
  char small[4];
  EXPECT_EQ(GetTextFaceA(m.dc, 4, small), 3);
  EXPECT_STREQ(small, "Ari");
  EXPECT_EQ(GetTextFaceA(m.dc, 0, nullptr), 6); // the size of a buffer that holds it
  EXPECT_EQ(GetTextFaceA(nullptr, 255, face), 0);
}

TEST(TextDc, ExtentsInLogicalUnitsOfTheMapping) {
  TempMachine machine;
  MemoryDc m;
  const char text[] = "Quick brown \x80 fox";
  const int n = int(sizeof text - 1);
  SIZE device{};
  {
    Selected s(m.dc, Font("Arial", -16));
    ASSERT_TRUE(GetTextExtentPoint32A(m.dc, text, n, &device));
    std::vector<int> widths(256);
    ASSERT_TRUE(GetCharWidth32A(m.dc, 0, 255, widths.data()));
    int sum = 0;
    for (int i = 0; i < n; ++i)
      sum += widths[BYTE(text[i])];
    EXPECT_EQ(device.cx, sum);
    EXPECT_EQ(device.cy, 17);
    EXPECT_GT(widths[0x80], 0); // the euro sign of code page 1252
    SIZE empty{};
    ASSERT_TRUE(GetTextExtentPoint32A(m.dc, text, 0, &empty));
    EXPECT_EQ(empty.cx, 0);
    EXPECT_EQ(empty.cy, 17);
    EXPECT_FALSE(GetTextExtentPoint32A(m.dc, text, -1, &empty));
  }
  // Two logical units per pixel: the same 16-pixel font is asked for as 32.
  SetMapMode(m.dc, MM_ANISOTROPIC);
  SetWindowExtEx(m.dc, 2, 2, nullptr);
  SetViewportExtEx(m.dc, 1, 1, nullptr);
  Selected s(m.dc, Font("Arial", -32));
  SIZE logical{};
  ASSERT_TRUE(GetTextExtentPoint32A(m.dc, text, n, &logical));
  EXPECT_EQ(logical.cx, 2 * device.cx);
  EXPECT_EQ(logical.cy, 2 * 14 + 2 * 3);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(m.dc, &tm));
  EXPECT_EQ(tm.tmAscent, 28);
}

TEST(TextDc, GlyphIndicesAndBack) {
  TempMachine machine;
  MemoryDc m;
  Selected s(m.dc, Font("Courier New", -20));
  WORD glyphs[3];
  ASSERT_EQ(GetGlyphIndicesW(m.dc, u"Az\x4E00", 3, glyphs, GGI_MARK_NONEXISTING_GLYPHS), 3u);
  EXPECT_EQ(glyphs[0], 'A' - 29);
  EXPECT_EQ(glyphs[1], 'z' - 29);
  EXPECT_EQ(glyphs[2], 0xFFFF);
  EXPECT_EQ(ql::TextCharOfGlyph(m.dc, WORD('A' - 29)), U'A');
  SIZE byGlyphs{}, byText{};
  ASSERT_TRUE(GetTextExtentPointI(m.dc, glyphs, 2, &byGlyphs));
  ASSERT_TRUE(GetTextExtentPoint32A(m.dc, "Az", 2, &byText));
  EXPECT_EQ(byGlyphs.cx, byText.cx);
}

TEST(TextDc, OutputAdvancesTheCurrentPosition) {
  TempMachine machine;
  MemoryDc m;
  Selected s(m.dc, Font("Arial", -16));
  SetTextAlign(m.dc, TA_UPDATECP | TA_BASELINE);
  MoveToEx(m.dc, 10, 40, nullptr);
  SIZE size{};
  GetTextExtentPoint32A(m.dc, "Hello", 5, &size);
  ASSERT_TRUE(TextOutA(m.dc, 999, 999, "Hello", 5));
  POINT cp{};
  GetCurrentPositionEx(m.dc, &cp);
  EXPECT_EQ(cp.x, 10 + size.cx);
  EXPECT_EQ(cp.y, 40);
  // Drawn at the old position, on the baseline, in the text colour only.
  GdiBitmap *b = GdiLookupAs<GdiBitmap>(m.bitmap, OBJ_BITMAP);
  ASSERT_NE(b, nullptr);
  int inkBottom = -1, inkLeft = 1000;
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) {
      const BYTE *p = b->row(y) + 3 * x;
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
        inkBottom = std::max(inkBottom, y);
        inkLeft = std::min(inkLeft, x);
      } else {
        EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255);
      }
    }
  EXPECT_EQ(inkBottom, 39);
  EXPECT_GE(inkLeft, 10);
  EXPECT_LE(inkLeft, 13);
}

// Vertical steps (ETO_PDY) go up the page, as in the records that Windows
// writes: the second glyph sits higher than the first, and the current
// position moves up by the sum of the steps, so the next text follows it.
TEST(TextDc, VerticalStepsGoUpAndMoveTheCurrentPosition) {
  TempMachine machine;
  MemoryDc m(300, 120);
  Selected s(m.dc, Font("Arial", -16));
  SetTextAlign(m.dc, TA_UPDATECP | TA_BASELINE);
  MoveToEx(m.dc, 10, 100, nullptr);
  const INT pairs[4] = {20, 15, 20, 15};
  ASSERT_TRUE(ExtTextOutA(m.dc, 0, 0, ETO_PDY, nullptr, "II", 2, pairs));
  POINT cp{};
  GetCurrentPositionEx(m.dc, &cp);
  EXPECT_EQ(cp.x, 50);
  EXPECT_EQ(cp.y, 70);
  GdiBitmap *b = GdiLookupAs<GdiBitmap>(m.bitmap, OBJ_BITMAP);
  ASSERT_NE(b, nullptr);
  // Lowest ink row of each of the two stems (columns 10..29 and 30..49).
  auto bottomOf = [b](int x0, int x1) {
    int bottom = -1;
    for (int y = 0; y < b->height; ++y)
      for (int x = x0; x < x1; ++x) {
        const BYTE *p = b->row(y) + 3 * x;
        if (p[0] == 0 && p[1] == 0 && p[2] == 0)
          bottom = std::max(bottom, y);
      }
    return bottom;
  };
  EXPECT_EQ(bottomOf(10, 30), 99);
  EXPECT_EQ(bottomOf(30, 50), 84);
  ASSERT_TRUE(TextOutA(m.dc, 0, 0, "I", 1));
  EXPECT_EQ(bottomOf(50, 70), 69);
}

// A metafile written by another program with vertical steps: the raised
// 'i' of "hi" and the text that follows at the moved current position stay
// inside the bounds that the writer recorded for the two records.
TEST(TextDc, CorpusVerticalStepsStayInTheirRecordedBounds) {
  const std::string path = CorpusPath("emf/apps/LibreOffice_ETO_PDY.emf");
  QL_SKIP_WITHOUT_CORPUS(path);
  TempMachine machine;
  HENHMETAFILE emf = GetEnhMetaFileA(path.c_str());
  ASSERT_NE(emf, nullptr);
  ENHMETAHEADER h{};
  ASSERT_TRUE(GetEnhMetaFileHeader(emf, sizeof h, &h));
  // Played at twice the reference pixels: the recorded bounds doubled.
  const int w = 2 * (h.rclBounds.right + 4), ht = 2 * (h.rclBounds.bottom + 4);
  MemoryDc m(w, ht);
  const LONG fw = LONG(double(h.rclFrame.right) * h.szlDevice.cx / (h.szlMillimeters.cx * 100.0));
  const LONG fh = LONG(double(h.rclFrame.bottom) * h.szlDevice.cy / (h.szlMillimeters.cy * 100.0));
  const RECT rect{0, 0, 2 * fw, 2 * fh};
  ASSERT_TRUE(PlayEnhMetaFile(m.dc, emf, &rect));
  DeleteEnhMetaFile(emf);
  GdiBitmap *b = GdiLookupAs<GdiBitmap>(m.bitmap, OBJ_BITMAP);
  ASSERT_NE(b, nullptr);
  RECT ink{w, ht, -1, -1};
  for (int y = 0; y < ht; ++y)
    for (int x = 0; x < w; ++x) {
      const BYTE *p = b->row(y) + 3 * x;
      if (p[0] == 255 && p[1] == 255 && p[2] == 255)
        continue;
      ink.left = std::min<LONG>(ink.left, x);
      ink.top = std::min<LONG>(ink.top, y);
      ink.right = std::max<LONG>(ink.right, x);
      ink.bottom = std::max<LONG>(ink.bottom, y);
    }
  ASSERT_GE(ink.right, 0);
  EXPECT_GE(ink.top, 2 * h.rclBounds.top - 4);
  EXPECT_LE(ink.top, 2 * h.rclBounds.top + 6);
  EXPECT_LE(ink.bottom, 2 * h.rclBounds.bottom + 4);
  EXPECT_GE(ink.left, 2 * h.rclBounds.left - 4);
  EXPECT_LE(ink.right, 2 * h.rclBounds.right + 4);
}

// Positions from damaged records: the current position moves by the text's
// advance and stays within the DC's coordinate range instead of wrapping.
TEST(TextDc, CurrentPositionStaysInRangeAtTheEdge) {
  TempMachine machine;
  MemoryDc m;
  Selected s(m.dc, Font("Arial", -16));
  const INT wide[2] = {1200000000, 1200000000};
  for (UINT align : {UINT(TA_UPDATECP), UINT(TA_UPDATECP | TA_RIGHT)}) {
    SCOPED_TRACE(align);
    SetTextAlign(m.dc, align);
    const int start = align & TA_RIGHT ? -1000000000 : 1000000000;
    MoveToEx(m.dc, start, 10, nullptr);
    ASSERT_TRUE(ExtTextOutA(m.dc, 0, 0, 0, nullptr, "AB", 2, wide));
    POINT cp{};
    GetCurrentPositionEx(m.dc, &cp);
    EXPECT_EQ(cp.x, align & TA_RIGHT ? -1073741824 : 1073741824);
    EXPECT_EQ(cp.y, 10);
  }
}
