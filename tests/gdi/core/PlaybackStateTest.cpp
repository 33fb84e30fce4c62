// Enumerations leave the DC exactly as they found it, every pass starts
// from the same defaults, and clips restrict drawing and PtVisible alike.
#include "tests/gdi/core/GdiFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A metafile that leaves everything behind: an unbalanced SaveDC, a clip,
// a world transform, a map mode, colours and alignment.
HENHMETAFILE LeakyMetafile() {
  RECT frame{0, 0, 2625, 7425};
  HDC rec = CreateEnhMetaFileA(PrinterReference(), nullptr, &frame, nullptr);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(rec, blue);
  Rectangle(rec, 10, 10, 300, 300);
  // Two saves are recorded and never restored, so the play must unwind them itself.
  SaveDC(rec);
  SetMapMode(rec, MM_ANISOTROPIC);
  SetWindowExtEx(rec, 100, 100, nullptr);
  SetViewportExtEx(rec, 200, 300, nullptr);
  XFORM x{1, 0, 0, 1, 5, 7};
  SetGraphicsMode(rec, GM_ADVANCED);
  SetWorldTransform(rec, &x);
  IntersectClipRect(rec, 0, 0, 50, 50);
  SetTextAlign(rec, TA_BASELINE | TA_CENTER);
  SetTextColor(rec, RGB(1, 2, 3));
  SetBkMode(rec, TRANSPARENT);
  SetROP2(rec, R2_XORPEN);
  SaveDC(rec);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  DeleteObject(blue);
  return emf;
}

struct Snapshot {
  int mapMode;
  SIZE we, ve;
  POINT wo, vo;
  XFORM world;
  UINT align;
  COLORREF text, bk;
  int bkMode, rop2;
  bool clip;
  size_t saves;
  HGDIOBJ brush, pen, font;
  // memcmp compares the padding bytes too, which is why Take zeroes the whole snapshot before
  // filling it.
  bool operator==(const Snapshot &o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

Snapshot Take(HDC dc) {
  Snapshot s;
  std::memset(&s, 0, sizeof s);
  ql::DeviceContext *d = ql::DcOf(dc);
  s.mapMode = GetMapMode(dc);
  GetWindowExtEx(dc, &s.we);
  GetViewportExtEx(dc, &s.ve);
  GetWindowOrgEx(dc, &s.wo);
  GetViewportOrgEx(dc, &s.vo);
  GetWorldTransform(dc, &s.world);
  s.align = GetTextAlign(dc);
  s.text = GetTextColor(dc);
  s.bk = GetBkColor(dc);
  s.bkMode = GetBkMode(dc);
  s.rop2 = GetROP2(dc);
  // Saved-state depth: the metafile's unbalanced saves must not remain on the DC after a pass.
  s.clip = d->HasClip();
  s.saves = d->saved.size();
  s.brush = GetCurrentObject(dc, OBJ_BRUSH);
  s.pen = GetCurrentObject(dc, OBJ_PEN);
  s.font = GetCurrentObject(dc, OBJ_FONT);
  return s;
}

struct Seen {
  std::vector<Snapshot> atHeader;
};

int RecordDefaults(HDC dc, HANDLETABLE *table, const ENHMETARECORD *rec, int n, LPARAM data) {
  // The snapshot is taken before the header record is played, so it shows the state the play sets
  // up before the first record.
  if (rec->iType == EMR_HEADER)
    reinterpret_cast<Seen *>(data)->atHeader.push_back(Take(dc));
  PlayEnhMetaFileRecord(dc, table, rec, UINT(n));
  // Returning 1 keeps the enumeration going.
  return 1;
}

TEST(PassSymmetry, TwoPassesSeeTheSameStateAndRestoreTheDc) {
  HENHMETAFILE emf = LeakyMetafile();
  TestBitmap bmp(310, 877);
  SetTextColor(bmp.dc, RGB(9, 9, 9));
  SetMapMode(bmp.dc, MM_TEXT);
  Snapshot before = Take(bmp.dc);
  RECT rect{0, 0, 310, 877};
  Seen seen;
  ASSERT_TRUE(EnumEnhMetaFile(bmp.dc, emf, RecordDefaults, &seen, &rect));
  // The DC's own map mode, colours, clip, objects and save depth are back despite everything the
  // metafile left set.
  EXPECT_TRUE(Take(bmp.dc) == before);
  const auto afterFirst = bmp.pixels->bits;
  ASSERT_TRUE(EnumEnhMetaFile(bmp.dc, emf, RecordDefaults, &seen, &rect));
  EXPECT_TRUE(Take(bmp.dc) == before);
  EXPECT_EQ(bmp.pixels->bits, afterFirst); // idempotent content draws the same pixels
  ASSERT_EQ(seen.atHeader.size(), 2u);
  EXPECT_TRUE(seen.atHeader[0] == seen.atHeader[1]);
  // The DC's RGB(9, 9, 9) text colour does not reach the play; each pass starts from black.
  EXPECT_EQ(seen.atHeader[0].text, RGB(0, 0, 0)); // playback defaults, not the DC's colour
  EXPECT_EQ(seen.atHeader[0].align, UINT(TA_TOP | TA_LEFT));
  // The blue rectangle, 10..300 reference pixels, lands at about 5..150 on this half-scale bitmap.
  EXPECT_EQ(bmp.At(20, 20), RGB(0, 0, 255));
  DeleteEnhMetaFile(emf);
}

TEST(PassSymmetry, ObjectsLeftInTheTableAreDeletedAndSelectionSurvives) {
  RECT frame{0, 0, 2625, 7425};
  HDC rec = CreateEnhMetaFileA(PrinterReference(), nullptr, &frame, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 128, 0));
  SelectObject(rec, pen);
  LineTo(rec, 100, 100);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  DeleteObject(pen);

  std::vector<HGDIOBJ> created;
  TestBitmap bmp(100, 300);
  HGDIOBJ myPen = GetCurrentObject(bmp.dc, OBJ_PEN);
  RECT rect{0, 0, 100, 300};
  // Entry 0 of the handle table holds the metafile itself, so only entries from 1 on are objects
  // the play created.
  auto proc = [](HDC dc, HANDLETABLE *t, const ENHMETARECORD *r, int n, LPARAM data) -> int {
    PlayEnhMetaFileRecord(dc, t, r, UINT(n));
    for (int i = 1; i < n; ++i)
      if (t->objectHandle[i])
        reinterpret_cast<std::vector<HGDIOBJ> *>(data)->push_back(t->objectHandle[i]);
    return 1;
  };
  ASSERT_TRUE(EnumEnhMetaFile(bmp.dc, emf, proc, &created, &rect));
  ASSERT_FALSE(created.empty());
  // The pen created by the play is deleted when the enumeration ends, and the DC gets its own pen
  // back.
  EXPECT_EQ(GetObjectType(created.back()), 0u); // gone with the enumeration
  EXPECT_EQ(GetCurrentObject(bmp.dc, OBJ_PEN), myPen);
  DeleteEnhMetaFile(emf);
}

// ---- clipping ---------------------------------------------------------------

struct ClipProbe {
  std::vector<std::pair<POINT, BOOL>> visible; // logical points tested at the last record
  std::vector<POINT> points;
};

int ProbeAtEof(HDC dc, HANDLETABLE *table, const ENHMETARECORD *rec, int n, LPARAM data) {
  auto *p = reinterpret_cast<ClipProbe *>(data);
  // PtVisible is asked before the EOF record plays, while the metafile's clip and mapping still
  // apply.
  if (rec->iType == EMR_EOF)
    for (POINT q : p->points)
      p->visible.push_back({q, PtVisible(dc, q.x, q.y)});
  PlayEnhMetaFileRecord(dc, table, rec, UINT(n));
  return 1;
}

TEST(ClipAndPtVisible, ScaledRegionClipRestrictsDrawingAndPtVisible) {
  RECT frame{0, 0, 2625, 7425};
  HDC rec = CreateEnhMetaFileA(PrinterReference(), nullptr, &frame, nullptr);
  HRGN region = CreateRectRgn(100, 100, 300, 200); // reference pixels
  SelectClipRgn(rec, region);
  DeleteObject(region);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(rec, red);
  SelectObject(rec, GetStockObject(NULL_PEN));
  Rectangle(rec, 0, 0, 621, 1755);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  DeleteObject(red);

  TestBitmap bmp(310, 877); // half scale: the clip becomes (50,50)-(150,100)
  RECT rect{0, 0, 310, 877};
  ClipProbe probe;
  // Logical points in reference pixels, halved onto the device: (100,100) becomes (50,50), inside;
  // (98,100) becomes (49,50), outside; (298,198) becomes (149,99), inside; (300,150) becomes
  // (150,75), on the exclusive right edge and so outside.
  probe.points = {{100, 100}, {98, 100}, {298, 198}, {300, 150}, {5000, 5000}, {-2, -2}};
  ASSERT_TRUE(EnumEnhMetaFile(bmp.dc, emf, ProbeAtEof, &probe, &rect));
  EXPECT_EQ(bmp.At(50, 50), RGB(255, 0, 0));
  EXPECT_EQ(bmp.At(149, 99), RGB(255, 0, 0));
  EXPECT_EQ(bmp.At(49, 50), RGB(255, 255, 255));
  EXPECT_EQ(bmp.At(150, 99), RGB(255, 255, 255));
  EXPECT_EQ(bmp.At(149, 100), RGB(255, 255, 255));
  ASSERT_EQ(probe.visible.size(), 6u);
  EXPECT_TRUE(probe.visible[0].second);
  EXPECT_FALSE(probe.visible[1].second);
  EXPECT_TRUE(probe.visible[2].second);
  EXPECT_FALSE(probe.visible[3].second);
  EXPECT_FALSE(probe.visible[4].second);
  EXPECT_FALSE(probe.visible[5].second);
  DeleteEnhMetaFile(emf);
}

TEST(ClipAndPtVisible, IntersectClipRectGoesThroughTheTransform) {
  RECT frame{0, 0, 2625, 7425};
  HDC rec = CreateEnhMetaFileA(PrinterReference(), nullptr, &frame, nullptr);
  SetMapMode(rec, MM_ANISOTROPIC);
  SetWindowExtEx(rec, 10, 10, nullptr);
  SetViewportExtEx(rec, 20, 30, nullptr); // x * 2, y * 3
  SetWindowOrgEx(rec, 5, 0, nullptr);
  IntersectClipRect(rec, 15, 10, 25, 20); // device (20,30)-(40,60)
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  SelectObject(rec, green);
  SelectObject(rec, GetStockObject(NULL_PEN));
  Rectangle(rec, 0, 0, 300, 500);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  DeleteObject(green);

  TestBitmap bmp(620, 1754);
  RECT rect{0, 0, 620, 1754};
  ClipProbe probe;
  // With origin x 5 and scales 2 and 3: (15,10) becomes (20,30) and (24,19) becomes (38,57), both
  // inside; (25,19) becomes (40,57) and (14,15) becomes (18,45), both outside.
  probe.points = {{15, 10}, {24, 19}, {25, 19}, {14, 15}};
  ASSERT_TRUE(EnumEnhMetaFile(bmp.dc, emf, ProbeAtEof, &probe, &rect));
  EXPECT_EQ(bmp.At(20, 30), RGB(0, 255, 0));
  EXPECT_EQ(bmp.At(39, 59), RGB(0, 255, 0));
  EXPECT_EQ(bmp.At(40, 59), RGB(255, 255, 255));
  EXPECT_EQ(bmp.At(19, 30), RGB(255, 255, 255));
  EXPECT_TRUE(probe.visible[0].second);
  EXPECT_TRUE(probe.visible[1].second);
  EXPECT_FALSE(probe.visible[2].second);
  EXPECT_FALSE(probe.visible[3].second);
  // After the play no clip remains on the DC.
  EXPECT_FALSE(ql::DcOf(bmp.dc)->HasClip());
  // Without a clip only the bitmap's bounds limit visibility, and x = 620 is one past its width.
  EXPECT_TRUE(PtVisible(bmp.dc, 0, 0));
  EXPECT_FALSE(PtVisible(bmp.dc, 620, 0));
  DeleteEnhMetaFile(emf);
}

TEST(ClipAndPtVisible, RegionAlgebra) {
  // Right and bottom edges are exclusive: (7,7) lies in both squares and drops out of XOR, (9,5)
  // is in b and drops out of DIFF, (12,1) lies in neither.
  ql::RectSet a(RECT{0, 0, 10, 10}), b(RECT{5, 5, 15, 15});
  EXPECT_EQ(ql::RectSet::Combine(a, b, RGN_AND).Bounds().left, 5);
  ql::RectSet x = ql::RectSet::Combine(a, b, RGN_XOR);
  EXPECT_TRUE(x.Contains(0, 0));
  EXPECT_FALSE(x.Contains(7, 7));
  EXPECT_TRUE(x.Contains(14, 14));
  ql::RectSet d = ql::RectSet::Combine(a, b, RGN_DIFF);
  EXPECT_TRUE(d.Contains(9, 4));
  EXPECT_FALSE(d.Contains(9, 5));
  ql::RectSet o = ql::RectSet::Combine(a, b, RGN_OR);
  EXPECT_TRUE(o.Contains(12, 12) && o.Contains(1, 1) && !o.Contains(12, 1));
  // A triangle scan-converted at pixel centres.
  ql::RectSet t = ql::RectSet::FromPolygons({{{0, 0}, {10, 0}, {0, 10}}}, ALTERNATE);
  EXPECT_TRUE(t.Contains(0, 0));
  EXPECT_TRUE(t.Contains(8, 0));
  EXPECT_FALSE(t.Contains(9, 1));
}

} // namespace
