// GDI objects: stock objects as the reference system reports them,
// selection returning the previous object, deletion while selected, and
// the metafile graphic's sizes.
#include "tests/gdi/core/GdiTestBitmap.h"

#include "platform/vcl/graphics/Metafile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Objects, StockFontsPalettesAndPens) {
  LOGFONTA lf{};
  ASSERT_EQ(GetObjectA(GetStockObject(SYSTEM_FONT), 60, &lf), 60);
  EXPECT_STREQ(lf.lfFaceName, "System");
  EXPECT_EQ(lf.lfHeight, 16);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfCharSet, 0);
  EXPECT_EQ(lf.lfPitchAndFamily, 0x22);
  WORD entries = 0;
  ASSERT_EQ(GetObjectA(GetStockObject(DEFAULT_PALETTE), 2, &entries), 2);
  EXPECT_EQ(entries, 20);
  PALETTEENTRY pe[20];
  ASSERT_EQ(GetPaletteEntries(GetStockObject(DEFAULT_PALETTE), 0, 20, pe), 20u);
  EXPECT_EQ(RGB(pe[8].peRed, pe[8].peGreen, pe[8].peBlue), RGB(0xC0, 0xDC, 0xC0));
  LOGPEN lp{};
  ASSERT_EQ(GetObjectA(GetStockObject(NULL_PEN), sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, UINT(PS_NULL));
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), DWORD(OBJ_BRUSH));
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN))); // ignored
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), DWORD(OBJ_PEN));
  EXPECT_EQ(GetDeviceCaps(GetDC(nullptr), BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(GetDC(nullptr), PLANES), 1);
}

TEST(Objects, SelectReturnsPreviousAndDeleteWaitsForDeselection) {
  TestBitmap bmp(4, 4);
  LOGFONTW w{};
  w.lfHeight = -11;
  w.lfWeight = 400;
  const char16_t face[] = u"MS Sans Serif";
  std::memcpy(w.lfFaceName, face, sizeof face);
  HFONT font = CreateFontIndirectW(&w);
  HGDIOBJ previous = SelectObject(bmp.dc, font);
  EXPECT_EQ(GetObjectType(previous), DWORD(OBJ_FONT));
  EXPECT_EQ(SelectObject(bmp.dc, GetStockObject(SYSTEM_FONT)), font);
  EXPECT_EQ(SelectObject(bmp.dc, font), GetStockObject(SYSTEM_FONT));
  LOGFONTA a{};
  ASSERT_EQ(GetObjectA(font, 60, &a), 60);
  EXPECT_STREQ(a.lfFaceName, "MS Sans Serif");
  EXPECT_EQ(a.lfHeight, -11);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(GetObjectType(font), DWORD(OBJ_FONT)); // still selected
  SelectObject(bmp.dc, previous);
  EXPECT_EQ(GetObjectType(font), 0u);
  EXPECT_EQ(SelectObject(bmp.dc, font), nullptr); // stale handles are refused
  EXPECT_EQ(GetObjectA(font, 60, &a), 0);
}

TEST(Objects, FreshMemoryDcDrawsNothingAndSaveRestoreNests) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(ql::DcOf(dc)->Surface(), nullptr);
  EXPECT_TRUE(Rectangle(dc, 0, 0, 10, 10));
  BITMAP bm{};
  ASSERT_GT(GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(SaveDC(dc), 1);
  SetTextColor(dc, RGB(1, 1, 1));
  EXPECT_EQ(SaveDC(dc), 2);
  SetTextColor(dc, RGB(2, 2, 2));
  EXPECT_TRUE(RestoreDC(dc, -2));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_FALSE(RestoreDC(dc, 1));
  DeleteDC(dc);
  EXPECT_EQ(GetTextColor(dc), CLR_INVALID);
}

// Saved states are bounded, on drawing and recording DCs alike; the
// states below the bound stay restorable.
TEST(Objects, SaveDepthIsBounded) {
  HDC memory = CreateCompatibleDC(nullptr);
  RECT frame{0, 0, 1000, 1000};
  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  for (HDC dc : {memory, rec}) {
    SetTextColor(dc, RGB(1, 2, 3));
    int last = 0;
    for (int i = 0; i < 10000; ++i)
      last = SaveDC(dc);
    EXPECT_EQ(last, 10000);
    SetTextColor(dc, RGB(4, 5, 6));
    for (int i = 0; i < 1000; ++i)
      EXPECT_EQ(SaveDC(dc), 0);
    EXPECT_TRUE(RestoreDC(dc, 1));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(SaveDC(dc), 1);
  }
  DeleteEnhMetaFile(CloseEnhMetaFile(rec));
  DeleteDC(memory);
}

TEST(Metafile, SizeFromFrameAtNinetySixDpiAndSettable) {
  RECT frame{0, 0, 21000, 29700};
  HDC rec = CreateEnhMetaFileA(PrinterReference(), nullptr, &frame, nullptr);
  Rectangle(rec, 0, 0, 10, 10);
  TMetafile mf;
  mf.SetHandle(CloseEnhMetaFile(rec));
  EXPECT_EQ(mf.Width(), 794);   // MulDiv(21000, 96, 2540)
  EXPECT_EQ(mf.Height(), 1123); // MulDiv(29700, 96, 2540)
  mf.SetWidth(397);
  mf.SetHeight(561);
  EXPECT_EQ(mf.Width(), 397);
  EXPECT_EQ(mf.Height(), 561);
  TMemoryStream stream;
  mf.SaveToStream(stream);
  stream.SetPosition(0);
  TMetafile copy;
  copy.LoadFromStream(stream);
  EXPECT_EQ(copy.Width(), 794);
  EXPECT_EQ(copy.Header().szlDevice.cx, 4960);

  TMemoryStream garbage;
  std::vector<BYTE> junk(200, 0x41);
  garbage.WriteBuffer(junk.data(), int(junk.size()));
  garbage.SetPosition(0);
  TMetafile bad;
  EXPECT_THROW(bad.LoadFromStream(garbage), EInvalidGraphic);
  EXPECT_TRUE(bad.Empty());
}

} // namespace
