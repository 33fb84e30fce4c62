// GDI objects: stock objects as the reference system reports them,
// selection returning the previous object, deletion while selected, and
// the metafile graphic's sizes.
#include "tests/gdi/core/GdiFixture.h"

#include "platform/vcl/graphics/Metafile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// GetObjectA is asked for 60 bytes, the full size of LOGFONTA, so the face name is filled too;
// 0x22 below is VARIABLE_PITCH with FF_SWISS.
TEST(Objects, StockFontsPalettesAndPens) {
  LOGFONTA lf{};
  ASSERT_EQ(GetObjectA(GetStockObject(SYSTEM_FONT), 60, &lf), 60);
  EXPECT_STREQ(lf.lfFaceName, "System");
  EXPECT_EQ(lf.lfHeight, 16);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfCharSet, 0);
  EXPECT_EQ(lf.lfPitchAndFamily, 0x22);
  WORD entries = 0;
  // A palette queried with only two bytes yields its entry count as a WORD, here the 20 entries of
  // the default palette.
  ASSERT_EQ(GetObjectA(GetStockObject(DEFAULT_PALETTE), 2, &entries), 2);
  EXPECT_EQ(entries, 20);
  PALETTEENTRY pe[20];
  ASSERT_EQ(GetPaletteEntries(GetStockObject(DEFAULT_PALETTE), 0, 20, pe), 20u);
  EXPECT_EQ(RGB(pe[8].peRed, pe[8].peGreen, pe[8].peBlue), RGB(0xC0, 0xDC, 0xC0));
  LOGPEN lp{};
  ASSERT_EQ(GetObjectA(GetStockObject(NULL_PEN), sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, UINT(PS_NULL));
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), DWORD(OBJ_BRUSH));
  // Deleting a stock object reports success but leaves it alive, so the next line still finds a
  // pen behind the same handle.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN))); // ignored
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), DWORD(OBJ_PEN));
  // The screen DC reports one plane of 32 bits per pixel.
  EXPECT_EQ(GetDeviceCaps(GetDC(nullptr), BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(GetDC(nullptr), PLANES), 1);
}

TEST(Objects, SelectReturnsPreviousAndDeleteWaitsForDeselection) {
  TestBitmap bmp(4, 4);
  LOGFONTW w{};
  w.lfHeight = -11;
  w.lfWeight = 400;
  const char16_t face[] = u"MS Sans Serif";
  // Copies the 13 characters and their terminator (28 bytes) into the 32-character face-name
  // array.
  std::memcpy(w.lfFaceName, face, sizeof face);
  HFONT font = CreateFontIndirectW(&w);
  HGDIOBJ previous = SelectObject(bmp.dc, font);
  // A fresh bitmap DC already holds some font; only its type is checked, and it is reselected
  // later to release the created font.
  EXPECT_EQ(GetObjectType(previous), DWORD(OBJ_FONT));
  EXPECT_EQ(SelectObject(bmp.dc, GetStockObject(SYSTEM_FONT)), font);
  EXPECT_EQ(SelectObject(bmp.dc, font), GetStockObject(SYSTEM_FONT));
  LOGFONTA a{};
  ASSERT_EQ(GetObjectA(font, 60, &a), 60);
  EXPECT_STREQ(a.lfFaceName, "MS Sans Serif");
  EXPECT_EQ(a.lfHeight, -11);
  // DeleteObject succeeds while the font is selected, but the object stays usable until it is
  // deselected on the next line but one.
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(GetObjectType(font), DWORD(OBJ_FONT)); // still selected
  SelectObject(bmp.dc, previous);
  EXPECT_EQ(GetObjectType(font), 0u);
  // Once the font is gone its handle is refused by SelectObject and GetObjectA alike.
  EXPECT_EQ(SelectObject(bmp.dc, font), nullptr); // stale handles are refused
  EXPECT_EQ(GetObjectA(font, 60, &a), 0);
}

TEST(Objects, FreshMemoryDcDrawsNothingAndSaveRestoreNests) {
  HDC dc = CreateCompatibleDC(nullptr);
  // A fresh memory DC has no pixel surface, yet drawing on it still reports success.
  EXPECT_EQ(ql::DcOf(dc)->Surface(), nullptr);
  EXPECT_TRUE(Rectangle(dc, 0, 0, 10, 10));
  BITMAP bm{};
  ASSERT_GT(GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm), 0);
  // Its default bitmap is 1 x 1 at one bit per pixel.
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // SaveDC returns the new depth: 1, then 2.
  EXPECT_EQ(SaveDC(dc), 1);
  SetTextColor(dc, RGB(1, 1, 1));
  EXPECT_EQ(SaveDC(dc), 2);
  SetTextColor(dc, RGB(2, 2, 2));
  // A negative level counts back from the top: -2 undoes both saves, so the text colour returns to
  // the default black and the depth drops to 0, which is why restoring level 1 then fails.
  EXPECT_TRUE(RestoreDC(dc, -2));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_FALSE(RestoreDC(dc, 1));
  DeleteDC(dc);
  // After DeleteDC the handle is stale and queries return CLR_INVALID.
  EXPECT_EQ(GetTextColor(dc), CLR_INVALID);
}

// Saved states are bounded, on drawing and recording DCs alike; the
// states below the bound stay restorable.
TEST(Objects, SaveDepthIsBounded) {
  HDC memory = CreateCompatibleDC(nullptr);
  RECT frame{0, 0, 1000, 1000};
  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  // The memory DC and the recording DC go through the same sequence.
  for (HDC dc : {memory, rec}) {
    SetTextColor(dc, RGB(1, 2, 3));
    int last = 0;
    for (int i = 0; i < 10000; ++i)
      last = SaveDC(dc);
    EXPECT_EQ(last, 10000);
    SetTextColor(dc, RGB(4, 5, 6));
    // Past the bound every further SaveDC returns 0 and stores nothing, so the colour set after
    // the 10000th save is in no saved state.
    for (int i = 0; i < 1000; ++i)
      EXPECT_EQ(SaveDC(dc), 0);
    // Level 1 is the state saved first, holding RGB(1, 2, 3); restoring it empties the stack, so
    // the next save is depth 1 again.
    EXPECT_TRUE(RestoreDC(dc, 1));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(SaveDC(dc), 1);
  }
  DeleteEnhMetaFile(CloseEnhMetaFile(rec));
  DeleteDC(memory);
}

// Saved states keep a clip of thousands of rectangles and a path of
// 200,000 points each without copying them; a change after the save
// leaves the saved state as it was.
TEST(Objects, SavedStatesShareTheirClipAndPath) {
  TestBitmap bmp(64, 64);
  std::vector<BYTE> data(sizeof(RGNDATAHEADER) + 64 * 32 * sizeof(RECT));
  auto *rgn = reinterpret_cast<RGNDATA *>(data.data());
  rgn->rdh.dwSize = sizeof(RGNDATAHEADER);
  rgn->rdh.iType = RDH_RECTANGLES;
  rgn->rdh.nCount = 64 * 32;
  auto *cells = reinterpret_cast<RECT *>(data.data() + sizeof(RGNDATAHEADER));
  // Each row holds 32 one-pixel cells shifted by one pixel on odd rows, 2048 rectangles in all.
  for (int y = 0; y < 64; ++y)
    for (int i = 0; i < 32; ++i) // a checkerboard of one-pixel cells
      cells[y * 32 + i] = RECT{2 * i + y % 2, y, 2 * i + y % 2 + 1, y + 1};
  HRGN board = ExtCreateRegion(nullptr, DWORD(data.size()), rgn);
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(SelectClipRgn(bmp.dc, board), COMPLEXREGION);
  // The DC keeps its own copy of the selected clip region, so the handle can be deleted at once.
  DeleteObject(board);
  std::vector<POINT> zigzag(200000);
  for (size_t i = 0; i < zigzag.size(); ++i)
    zigzag[i] = POINT{LONG(i % 64), LONG(i % 2)};
  BeginPath(bmp.dc);
  MoveToEx(bmp.dc, 0, 0, nullptr);
  PolylineTo(bmp.dc, zigzag.data(), DWORD(zigzag.size()));
  const ql::DeviceContext &d = *ql::DcOf(bmp.dc);
  const size_t nodes = d.state.path.nodes.size();
  // The MoveToEx adds a node of its own, so the path holds more nodes than the zigzag has points.
  ASSERT_GT(nodes, zigzag.size());
  // Ten thousand copies of 200,000 nodes would not fit in memory, so these saves succeed only if
  // the states share the path and clip.
  for (int i = 0; i < 10000; ++i)
    ASSERT_GT(SaveDC(bmp.dc), 0);
  LineTo(bmp.dc, 5, 5);
  OffsetClipRgn(bmp.dc, 1, 0);
  EXPECT_GT(d.state.path.nodes.size(), nodes);
  // Restoring level 1 must bring back the path without the LineTo, ending at the zigzag's last
  // point (x = 199999 % 64 = 63), and the clip without the offset: shifted by 1 it would span
  // 1..65.
  EXPECT_TRUE(RestoreDC(bmp.dc, 1));
  EXPECT_EQ(d.state.path.nodes.size(), nodes);
  EXPECT_EQ(d.state.path.nodes.back().x, zigzag.back().x);
  RECT box{};
  EXPECT_EQ(GetClipBox(bmp.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 64);
  AbortPath(bmp.dc);
}

TEST(Metafile, SizeFromFrameAtNinetySixDpiAndSettable) {
  RECT frame{0, 0, 21000, 29700};
  HDC rec = CreateEnhMetaFileA(PrinterReference(), nullptr, &frame, nullptr);
  Rectangle(rec, 0, 0, 10, 10);
  TMetafile mf;
  mf.SetHandle(CloseEnhMetaFile(rec));
  EXPECT_EQ(mf.Width(), 794);   // MulDiv(21000, 96, 2540)
  EXPECT_EQ(mf.Height(), 1123); // MulDiv(29700, 96, 2540)
  // SetWidth and SetHeight change the graphic's reported size only; the stream written below still
  // carries the frame, so the reloaded copy reports 794 again.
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
  // 4960 is the printer reference's width in pixels.
  EXPECT_EQ(copy.Header().szlDevice.cx, 4960);

  TMemoryStream garbage;
  std::vector<BYTE> junk(200, 0x41);
  garbage.WriteBuffer(junk.data(), int(junk.size()));
  garbage.SetPosition(0);
  TMetafile bad;
  // Bytes that form no metafile make loading throw and leave the graphic empty.
  EXPECT_THROW(bad.LoadFromStream(garbage), EInvalidGraphic);
  EXPECT_TRUE(bad.Empty());
}

} // namespace
