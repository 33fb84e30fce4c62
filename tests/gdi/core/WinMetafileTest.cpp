// Windows metafiles of the 16-bit format become enhanced metafiles that draw
// what their records say: each metafile is written here record by record,
// converted, and the result played onto a bitmap whose pixels are checked.
#include "platform/base/WinError.h"
#include "tests/gdi/core/GdiFixture.h"
#include "tests/support/WmfWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// COLORREF holds red in its low byte, so kRed is 0x0000FF and kBlue 0xFF0000.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// Owns one converted handle, so each test frees it on every way out, assertion returns included.
struct Emf {
  HENHMETAFILE h = nullptr;
  ~Emf() {
    if (h)
      DeleteEnhMetaFile(h);
  }
};

// With a null picture the converter must size the frame from the metafile's own window records.
HENHMETAFILE Convert(const std::vector<uint8_t> &bytes, const METAFILEPICT *picture) {
  return SetWinMetaFileBits(UINT(bytes.size()), bytes.data(), nullptr, picture);
}

// A metafile whose window is (0, 0, 100, 100), played onto 100 x 100 pixels,
// so that one logical unit is one pixel.
class Played {
public:
  // The window record is written before the given records, so a window they set later replaces it.
  // The picture of 2540 x 2540 hundredths of a millimetre is one inch, played onto size pixels;
  // objects is the object table size written into the header. When conversion fails, emf.h stays
  // null and nothing is played.
  explicit Played(const wmf::Writer &records, int objects = 8, int size = 100)
      : bitmap(size, size) {
    wmf::Writer w;
    w.Window(0, 0, 100, 100).Append(records);
    const auto bytes = w.Bytes(objects);
    METAFILEPICT picture{MM_ANISOTROPIC, 2540, 2540, nullptr};
    emf.h = Convert(bytes, &picture);
    RECT all{0, 0, size, size};
    if (emf.h)
      PlayEnhMetaFile(bitmap.dc, emf.h, &all);
  }
  COLORREF At(int x, int y) const { return bitmap.At(x, y); }
  // Counts pixels of colour c in the half-open box x l..r−1, y t..b−1.
  int Count(COLORREF c, int l, int t, int r, int b) const {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        n += At(x, y) == c;
    return n;
  }
  // Pixels in the box that are not white.
  int Ink(int l, int t, int r, int b) const {
    return (r - l) * (b - t) - Count(kWhite, l, t, r, b);
  }

  Emf emf;
  TestBitmap bitmap;
};

// Records of one enhanced metafile, by type.
std::vector<std::vector<BYTE>> RecordsOf(HENHMETAFILE emf, DWORD type) {
  struct Out {
    DWORD type;
    std::vector<std::vector<BYTE>> records;
  } out{type, {}};
  // A null DC makes EnumEnhMetaFile walk the records without playing them. The captureless lambda
  // converts to a callback pointer, so the wanted type and the output travel through the LPARAM,
  // and each matching record is copied whole, nSize bytes.
  EnumEnhMetaFile(
      nullptr, emf,
      [](HDC, HANDLETABLE *, const ENHMETARECORD *r, int, LPARAM data) -> int {
        auto *o = reinterpret_cast<Out *>(data);
        if (r->iType == o->type) {
          const auto *b = reinterpret_cast<const BYTE *>(r);
          o->records.emplace_back(b, b + r->nSize);
        }
        return 1;
      },
      &out, nullptr);
  return out.records;
}

// Reads four bytes at a byte offset, in host order, through memcpy, because record offsets need
// not suit a uint32_t pointer.
uint32_t Word32(const std::vector<BYTE> &b, size_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

TEST(WinMetafile, BitsThatAreNoMetafileGiveNoHandle) {
  const auto good = wmf::Writer().Window(0, 0, 10, 10).Bytes(0);
  struct Case {
    const char *what;
    size_t at;
    uint8_t value;
  };
  // Each case alters one byte of a valid header; every variant must give no handle and
  // ERROR_INVALID_DATA.
  const Case cases[] = {{"type", 0, 3}, {"header words", 2, 8}, {"version", 4, 0x02}};
  for (const Case &c : cases) {
    auto bad = good;
    bad[c.at] = c.value;
    SetLastError(0);
    EXPECT_EQ(Convert(bad, nullptr), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA)) << c.what;
  }
  EXPECT_EQ(SetWinMetaFileBits(UINT(good.size()), nullptr, nullptr, nullptr), nullptr);
  // 17 bytes is one short of the 18-byte minimum that the cut test at the end also expects.
  EXPECT_EQ(SetWinMetaFileBits(17, good.data(), nullptr, nullptr), nullptr);
  // No window and no picture size: nothing gives the picture a size.
  EXPECT_EQ(Convert(wmf::Writer().Rect(0, 0, 5, 5).Bytes(0), nullptr), nullptr);
}

TEST(WinMetafile, FrameIsThePictureSizeOrTheWindowAt96UnitsPerInch) {
  // The window extent 192 x 96 at 96 units per inch is 2 x 1 inch, 5080 x 2540 hundredths of a
  // millimetre; the origin (−20, 10) does not change the size.
  const auto bytes = wmf::Writer().Window(-20, 10, 192, 96).Rect(0, 0, 5, 5).Bytes(0);
  Emf plain{Convert(bytes, nullptr)};
  ASSERT_NE(plain.h, nullptr);
  ENHMETAHEADER h{};
  GetEnhMetaFileHeader(plain.h, sizeof h, &h);
  EXPECT_EQ(h.rclFrame.right - h.rclFrame.left, 5080);
  EXPECT_EQ(h.rclFrame.bottom - h.rclFrame.top, 2540);
  METAFILEPICT picture{MM_ANISOTROPIC, 1000, 3000, nullptr};
  // A picture size given by the caller wins over the window.
  Emf sized{Convert(bytes, &picture)};
  ASSERT_NE(sized.h, nullptr);
  GetEnhMetaFileHeader(sized.h, sizeof h, &h);
  EXPECT_EQ(h.rclFrame.right - h.rclFrame.left, 1000);
  EXPECT_EQ(h.rclFrame.bottom - h.rclFrame.top, 3000);
}

TEST(WinMetafile, RectanglesTakePenAndBrushFromTheObjectTable) {
  wmf::Writer w;
  // Objects fill table slots in creation order, so the brush is slot 0 and the pen slot 1; the
  // 3-unit pen covers the edges at x 10 and y 20, and the brush fills the inside.
  w.Brush(BS_SOLID, kRed).Pen(PS_SOLID, 3, kBlue).Select(0).Select(1).Rect(10, 20, 60, 40);
  Played p(w);
  ASSERT_NE(p.emf.h, nullptr);
  EXPECT_EQ(p.At(35, 30), kRed);
  EXPECT_EQ(p.At(10, 30), kBlue);
  EXPECT_EQ(p.At(35, 20), kBlue);
  EXPECT_EQ(p.At(35, 50), kWhite);
  EXPECT_EQ(p.At(70, 30), kWhite);
}

TEST(WinMetafile, DeletedSlotsAreReusedFirst) {
  wmf::Writer w;
  w.Brush(BS_SOLID, kRed)          // slot 0
      .Brush(BS_SOLID, kBlue)      // slot 1
      .Add(wmf::DeleteObject, {0}) // frees slot 0
      .Brush(BS_SOLID, kGreen)     // takes slot 0
      .Pen(PS_NULL, 0, 0)          // slot 2
      .Select(2)
      .Select(0)
      .Rect(0, 0, 50, 50)
      .Select(1)
      .Rect(50, 50, 100, 100)
      .Select(7) // an empty slot leaves the brush selected
      .Rect(0, 50, 50, 100)
      .Add(wmf::CreatePalette, {0x300, 0}) // cannot be made: slot 3 stays unusable
      .Select(3)
      .Rect(50, 0, 100, 50);
  // Each quadrant shows one rule: top-left uses the reused slot 0, bottom-left keeps blue through
  // Select(7), and top-right keeps blue through the select of the palette's slot.
  Played p(w);
  EXPECT_EQ(p.At(25, 25), kGreen);
  EXPECT_EQ(p.At(75, 75), kBlue);
  EXPECT_EQ(p.At(25, 75), kBlue);
  EXPECT_EQ(p.At(75, 25), kBlue);

  // A selected object deleted by the metafile: later drawing stays safe.
  wmf::Writer d;
  // The red brush is deleted while selected and then drawn with; only the drawing after a new
  // brush has taken slot 0 is checked.
  d.Brush(BS_SOLID, kRed).Select(0).Add(wmf::DeleteObject, {0}).Rect(0, 0, 50, 50);
  d.Brush(BS_SOLID, kBlue).Select(0).Rect(50, 50, 100, 100);
  Played deleted(d);
  EXPECT_EQ(deleted.At(75, 75), kBlue);
}

TEST(WinMetafile, WindowOriginAndExtentMapOntoTheFrame) {
  wmf::Writer w;
  w.Window(100, 200, 50, 50) // the later window wins: logical 100..150 fill the picture
      .Brush(BS_SOLID, kRed)
      .Select(0)
      .Add(wmf::SetViewportOrg, {30, 30}) // viewports belong to the picture
      .Add(wmf::SetViewportExt, {5, 5})
      .Add(wmf::SetMapMode, {MM_ANISOTROPIC})
      .Rect(100, 200, 125, 225);
  // Logical 100..150 cover 100 pixels, two per unit, so Rect(100, 200, 125, 225) fills 0..49 on
  // each axis and (75, 75) stays white.
  Played p(w);
  EXPECT_EQ(p.At(25, 25), kRed);
  EXPECT_EQ(p.At(5, 5), kRed);
  EXPECT_EQ(p.At(75, 75), kWhite);

  // A window whose y axis points up draws upside down of the records' y.
  wmf::Writer up;
  // With origin y 100 and extent −100, logical y 0 lands at pixel row 100 and y 50 at row 50, so a
  // rectangle at the records' top fills the lower half.
  up.Window(0, 100, 100, -100).Brush(BS_SOLID, kRed).Select(0).Rect(0, 0, 50, 50);
  Played flipped(up);
  EXPECT_EQ(flipped.At(25, 75), kRed);
  EXPECT_EQ(flipped.At(25, 25), kWhite);
}

// Map modes of fixed units draw at their size on the frame, with the y axis
// up; their window extent holds until a scalable mode comes back.
TEST(WinMetafile, FixedMapModesDrawAtTheirUnits) {
  struct Case {
    int mode;
    int half; // half an inch in the mode's units
  };
  for (const Case &c : {Case{MM_LOMETRIC, 127}, Case{MM_HIMETRIC, 1270}, Case{MM_LOENGLISH, 50},
                        Case{MM_HIENGLISH, 500}, Case{MM_TWIPS, 720}}) {
    wmf::Writer w;
    w.Add(wmf::SetMapMode, {c.mode}).Add(wmf::SetWindowExt, {5, 5}); // no effect
    // Rect(0, −half, half, 0) is a half-inch square below the origin; with y pointing up it fills
    // pixels 0..49 of the one-inch, 100-pixel frame, hence red at 48 and white at 53.
    w.Brush(BS_SOLID, kRed).Select(0).Pen(PS_NULL, 0, 0).Select(1).Rect(0, -c.half, c.half, 0);
    Played p(w); // the frame is one inch
    EXPECT_EQ(p.At(25, 25), kRed) << c.mode;
    EXPECT_EQ(p.At(48, 48), kRed) << c.mode;
    EXPECT_EQ(p.At(53, 25), kWhite) << c.mode;
    EXPECT_EQ(p.At(25, 53), kWhite) << c.mode;
  }
  wmf::Writer back;
  back.Add(wmf::SetMapMode, {MM_LOMETRIC}).Add(wmf::SetMapMode, {MM_ANISOTROPIC});
  // After the return to MM_ANISOTROPIC the new 10 x 10 extent applies: 10 pixels per unit, so the
  // 5-unit square fills 0..49.
  back.Add(wmf::SetWindowExt, {10, 10}).Brush(BS_SOLID, kRed).Select(0).Rect(0, 0, 5, 5);
  Played p(back);
  EXPECT_EQ(p.At(40, 40), kRed);
  EXPECT_EQ(p.At(60, 60), kWhite);
}

TEST(WinMetafile, ShapesKeepTheirParameterOrder) {
  struct Case {
    const char *what;
    wmf::Writer records;
    POINT in, out;
  };
  // These shape records store their parameters last argument first: {90, 90, 10, 10} is the
  // ellipse from (10, 10) to (90, 90), and the pie's eight words end with the box 0..100 and start
  // with the radial points (50, 0) and (100, 50), giving the upper right wedge. Polygons keep
  // their counts and then their points in order.
  const Case cases[] = {
      {"ellipse", wmf::Writer().Add(wmf::Ellipse, {90, 90, 10, 10}), {50, 50}, {12, 12}},
      {"round rectangle",
       wmf::Writer().Add(wmf::RoundRect, {40, 40, 90, 90, 10, 10}),
       {50, 50},
       {11, 11}},
      {"polygon", wmf::Writer().Add(wmf::Polygon, {3, 10, 10, 90, 10, 10, 90}), {20, 20}, {80, 80}},
      {"pie", wmf::Writer().Add(wmf::Pie, {0, 50, 50, 100, 100, 100, 0, 0}), {75, 25}, {25, 75}},
      {"chord",
       wmf::Writer().Add(wmf::Chord, {0, 50, 50, 100, 100, 100, 0, 0}),
       {85, 20},
       {40, 40}},
      {"polypolygon",
       wmf::Writer().Add(wmf::PolyPolygon,
                         {2, 4, 4, 0, 0, 40, 0, 40, 40, 0, 40, 60, 60, 100, 60, 100, 100, 60, 100}),
       {80, 80},
       {50, 50}},
  };
  for (const Case &c : cases) {
    wmf::Writer w;
    // The null pen leaves each shape judged by its fill alone.
    w.Brush(BS_SOLID, kRed).Select(0).Pen(PS_NULL, 0, 0).Select(1).Append(c.records);
    Played p(w);
    EXPECT_EQ(p.At(int(c.in.x), int(c.in.y)), kRed) << c.what;
    EXPECT_EQ(p.At(int(c.out.x), int(c.out.y)), kWhite) << c.what;
  }
}

// Text records give text records of the enhanced metafile (so the page
// renderer captures their text), in the font, colour and place the
// metafile asks for.
TEST(WinMetafile, TextOutDrawsTextInTheSelectedFont) {
  wmf::Writer w;
  // A negative height asks for a 30-pixel character height here. The colour words, low word first,
  // give 0x000000FF, red, and background mode 1 is TRANSPARENT.
  w.Font(-30, "Arial", 700).Select(0).Add(wmf::SetTextColor, {0x00FF, 0}).Add(wmf::SetBkMode, {1});
  w.Text(20, 40, "HIH");
  Played p(w);
  ASSERT_NE(p.emf.h, nullptr);
  const auto texts = RecordsOf(p.emf.h, EMR_EXTTEXTOUTW);
  const auto narrow = RecordsOf(p.emf.h, EMR_EXTTEXTOUTA);
  // Wide or narrow text records may carry the text, but exactly one must exist.
  ASSERT_EQ(texts.size() + narrow.size(), 1u);
  EXPECT_GT(p.Count(kRed, 20, 40, 100, 75), 30);
  // Nothing lies above y 38 or left of x 18, as the text sits at its reference point (20, 40).
  EXPECT_EQ(p.Ink(0, 0, 100, 38), 0);
  EXPECT_EQ(p.Ink(0, 0, 18, 100), 0);
  const auto fonts = RecordsOf(p.emf.h, EMR_EXTCREATEFONTINDIRECTW);
  ASSERT_EQ(fonts.size(), 1u);
  LOGFONTW lf;
  // The LOGFONTW follows the record's type, size and handle index, 12 bytes in.
  std::memcpy(&lf, fonts[0].data() + 12, sizeof lf);
  EXPECT_EQ(lf.lfHeight, -30);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfFaceName[0], u'A');
}

TEST(WinMetafile, ExtTextOutKeepsAdvancesAndRectangle) {
  const int rect[4] = {10, 10, 90, 50};
  wmf::Writer w;
  // The background words give 0x0000FF00, green, which the opaque rectangle shows.
  w.Font(-20, "Arial").Select(0).Add(wmf::SetBkColor, {0xFF00, 0});
  w.ExtText(10, 20, ETO_OPAQUE, rect, "ab", {30, 25});
  Played opaque(w);
  ASSERT_NE(opaque.emf.h, nullptr);
  auto texts = RecordsOf(opaque.emf.h, EMR_EXTTEXTOUTW);
  ASSERT_EQ(texts.size(), 1u);
  const auto &t = texts[0];
  // EMRTEXT: reference, count, string offset, options, rectangle, dx offset.
  EXPECT_EQ(Word32(t, 44), 2u);
  EXPECT_EQ(Word32(t, 52) & ETO_OPAQUE, DWORD(ETO_OPAQUE));
  const uint32_t dxAt = Word32(t, 72);
  ASSERT_GT(dxAt, 0u);
  EXPECT_EQ(Word32(t, dxAt), 30u);
  EXPECT_EQ(Word32(t, dxAt + 4), 25u);
  EXPECT_EQ(opaque.At(85, 45), kGreen); // the opaque rectangle
  EXPECT_EQ(opaque.At(5, 5), kWhite);

  // Clipped to a rectangle that cuts the text: nothing beyond it.
  const int clip[4] = {0, 0, 14, 100};
  wmf::Writer c;
  // The clip ends at x 14 and the text starts at 10, so ink may lie only in columns 10..13.
  c.Font(-40, "Arial").Select(0).ExtText(10, 10, ETO_CLIPPED, clip, "WWW");
  Played clipped(c);
  EXPECT_GT(clipped.Ink(10, 10, 14, 60), 0);
  EXPECT_EQ(clipped.Ink(14, 0, 100, 100), 0);
  // Without a rectangle and without advances.
  wmf::Writer plain;
  plain.Font(-20, "Arial").Select(0).ExtText(10, 10, 0, nullptr, "Hi");
  Played p(plain);
  EXPECT_GT(p.Ink(10, 10, 40, 35), 0);
}

TEST(WinMetafile, HatchedAndPatternBrushes) {
  wmf::Writer w;
  w.Brush(BS_HATCHED, kRed, HS_CROSS).Select(0).Pen(PS_NULL, 0, 0).Select(1);
  // Mode 2 is OPAQUE, so the gaps of the cross hatch take the green background.
  w.Add(wmf::SetBkMode, {2}).Add(wmf::SetBkColor, {0xFF00, 0}).Rect(0, 0, 50, 50);
  // An 8 x 8 pattern of blue rows above red rows.
  std::vector<std::vector<uint32_t>> rows(8, std::vector<uint32_t>(8, 0x0000FF));
  for (int r = 4; r < 8; ++r)
    rows[size_t(r)].assign(8, 0xFF0000);
  // A DIB pattern brush record holds the style, the colour usage and then the packed DIB.
  std::vector<uint8_t> brush;
  wmf::PutWord(brush, BS_DIBPATTERNPT);
  wmf::PutWord(brush, DIB_RGB_COLORS);
  wmf::PutBytes(brush, wmf::Dib24(8, rows));
  w.Raw(wmf::DibCreatePatternBrush, brush).Select(2).Rect(50, 50, 100, 100);
  // A monochrome bitmap brush of the 16-bit world: 8 x 8, left half set,
  // drawn in the text colour where clear and the background colour where set.
  std::vector<uint8_t> mono;
  for (int v : {0, 8, 8, 2})
    wmf::PutWord(mono, v);
  mono.push_back(1);
  mono.push_back(1);
  mono.resize(32, 0);
  for (int r = 0; r < 8; ++r) {
    mono.push_back(0xF0);
    mono.push_back(0);
  }
  // The text colour words give 0x00FF0000, blue; the background stays the green set above, so both
  // colours fill the upper right quadrant.
  w.Add(wmf::SetTextColor, {0, 0xFF}).Raw(wmf::CreatePatternBrush, mono).Select(3);
  w.Rect(50, 0, 100, 50);
  Played p(w);
  EXPECT_GT(p.Count(kBlue, 50, 0, 100, 50), 1000);
  EXPECT_GT(p.Count(kGreen, 50, 0, 100, 50), 1000);
  // Upper left: the red hatch on green; lower right: the pattern's blue and red rows.
  EXPECT_GT(p.Count(kRed, 0, 0, 50, 50), 100);
  EXPECT_GT(p.Count(kGreen, 0, 0, 50, 50), 1000);
  EXPECT_GT(p.Count(kBlue, 50, 50, 100, 100), 800);
  EXPECT_GT(p.Count(kRed, 50, 50, 100, 100), 800);
}

// A 2 x 2 picture: red, green over blue, white.
std::vector<std::vector<uint32_t>> Quad() {
  return {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};
}

// Writes the words in the order given and then the DIB bytes, the layout of a blit record's
// parameters.
std::vector<uint8_t> BlitParams(std::initializer_list<int> words, const std::vector<uint8_t> &dib) {
  std::vector<uint8_t> p;
  for (int w : words)
    wmf::PutWord(p, w);
  wmf::PutBytes(p, dib);
  return p;
}

TEST(WinMetafile, DibBlitsDrawTheirPictureTheRightWayUp) {
  constexpr int kSrcCopy = 0x00CC0020;
  // The raster operation goes into two words, the low one first.
  const int lo = kSrcCopy & 0xFFFF, hi = kSrcCopy >> 16;
  // Both row orders of the DIB must give the same upright picture.
  for (bool topDown : {false, true}) {
    const auto dib = wmf::Dib24(2, Quad(), topDown);
    struct Case {
      const char *what;
      uint16_t function;
      std::vector<uint8_t> params;
    };
    // Stretch parameters come last first: the 2 x 2 source at (0, 0) goes onto 100 x 100 at (0,
    // 0), so each source pixel becomes a 50 x 50 quadrant.
    const Case cases[] = {
        {"stretch blit", wmf::DibStretchBlt, BlitParams({lo, hi, 2, 2, 0, 0, 100, 100, 0, 0}, dib)},
        {"stretch dib", wmf::StretchDib,
         BlitParams({lo, hi, DIB_RGB_COLORS, 2, 2, 0, 0, 100, 100, 0, 0}, dib)},
    };
    for (const Case &c : cases) {
      wmf::Writer w;
      w.Raw(c.function, c.params);
      Played p(w);
      const std::string what = std::string(c.what) + (topDown ? " top-down" : " bottom-up");
      EXPECT_EQ(p.At(25, 25), kRed) << what;
      EXPECT_EQ(p.At(75, 25), kGreen) << what;
      EXPECT_EQ(p.At(25, 75), kBlue) << what;
    }
    // Part of the picture: its lower right pixel, stretched, and its top row
    // blitted one to one.
    wmf::Writer part;
    // The 1 x 1 source at (1, 1), the white pixel, is stretched onto 50 x 50 at the origin; then
    // the top row, 2 x 1 from (0, 0), is blitted at (60, 60), so red is at 60, green at 61 and
    // white below.
    part.Raw(wmf::DibStretchBlt, BlitParams({lo, hi, 1, 1, 1, 1, 50, 50, 0, 0}, dib));
    part.Raw(wmf::DibBitBlt, BlitParams({lo, hi, 0, 0, 1, 2, 60, 60}, dib));
    Played p(part);
    EXPECT_EQ(p.At(25, 25), kWhite);
    EXPECT_EQ(p.Count(kWhite, 0, 0, 50, 50), 2500);
    EXPECT_EQ(p.At(60, 60), kRed) << topDown;
    EXPECT_EQ(p.At(61, 60), kGreen) << topDown;
    EXPECT_EQ(p.At(60, 61), kWhite) << topDown;
    // The device-bits record: its rows count from the picture's bottom.
    wmf::Writer dev;
    // Two scan lines from scan 0, 2 x 2 from the source origin, placed at (10, 10).
    dev.Raw(wmf::SetDibToDev, BlitParams({DIB_RGB_COLORS, 2, 0, 0, 0, 2, 2, 10, 10}, dib));
    Played d(dev);
    EXPECT_EQ(d.At(10, 10), kRed) << topDown;
    EXPECT_EQ(d.At(11, 11), kWhite) << topDown;
    EXPECT_EQ(d.At(10, 11), kBlue) << topDown;
  }
}

TEST(WinMetafile, BlitsWithoutAPictureArePatternBlits) {
  wmf::Writer w;
  w.Brush(BS_SOLID, kBlue).Select(0);
  constexpr int kPatCopy = 0x00F00021;
  const int lo = kPatCopy & 0xFFFF, hi = kPatCopy >> 16;
  w.Add(wmf::PatBlt, {lo, hi, 20, 30, 10, 10});                      // 30 x 20 at (10, 10)
  w.Add(wmf::DibBitBlt, {lo, hi, 0, 0, 0, 20, 20, 60, 60});          // 20 x 20 at (60, 60)
  w.Add(wmf::DibStretchBlt, {lo, hi, 1, 1, 0, 0, 0, 10, 10, 5, 80}); // 10 x 10 at (80, 5)
  Played p(w);
  // 30 × 20 + 20 × 20 + 10 × 10 pixels, with the last pixel of each area checked below.
  EXPECT_EQ(p.Count(kBlue, 0, 0, 100, 100), 600 + 400 + 100);
  EXPECT_EQ(p.At(39, 29), kBlue);
  EXPECT_EQ(p.At(79, 79), kBlue);
  EXPECT_EQ(p.At(85, 10), kBlue);
}

TEST(WinMetafile, SaveAndRestoreTheDcState) {
  wmf::Writer w;
  // SaveDc stores the state with the red brush, slot 0, selected.
  w.Brush(BS_SOLID, kRed).Brush(BS_SOLID, kBlue).Select(0).Add(wmf::SaveDc, {});
  // The clip parameters come last first, so {50, 50, 0, 0} clips to 0..50 and the full-page
  // rectangle fills only the upper left quarter blue.
  w.Select(1).Add(wmf::IntersectClipRect, {50, 50, 0, 0}).Rect(0, 0, 100, 100);
  // RestoreDc −1 brings back the red brush and the unclipped state, so the second rectangle is red
  // throughout.
  w.Add(wmf::RestoreDc, {-1}).Rect(60, 60, 100, 100);
  Played p(w);
  EXPECT_EQ(p.At(25, 25), kBlue);
  EXPECT_EQ(p.At(75, 25), kWhite);
  EXPECT_EQ(p.At(80, 80), kRed);
}

TEST(WinMetafile, ClipRectanglesAndRegions) {
  wmf::Writer w;
  w.Brush(BS_SOLID, kRed).Brush(BS_SOLID, kBlue);
  // The two brushes take slots 0 and 1, so the region is slot 2.
  w.Region({{10, 10, 40, 40}, {10, 40, 20, 60}}); // slot 2: an L shape
  w.Add(wmf::FillRegion, {2, 1});
  w.Add(wmf::SelectClipRegion, {2}).Select(0).Rect(0, 0, 100, 100);
  Played p(w);
  EXPECT_EQ(p.At(15, 55), kRed);
  EXPECT_EQ(p.At(30, 30), kRed);
  EXPECT_EQ(p.At(30, 50), kWhite);
  EXPECT_EQ(p.At(80, 80), kWhite);
  // The red rectangle, clipped to the region, covers the earlier fill exactly: 30 × 30 + 10 × 20 =
  // 1100 pixels.
  EXPECT_EQ(p.Count(kRed, 0, 0, 100, 100), 900 + 200);

  // A region selected as an object is the clip, as with the clip record.
  wmf::Writer o;
  // The brush is slot 0 and the region slot 1; selecting the region clips the rectangle to 30 × 30
  // = 900 pixels.
  o.Brush(BS_SOLID, kRed).Select(0).Region({{0, 0, 30, 30}}).Select(1).Rect(0, 0, 100, 100);
  Played selected(o);
  EXPECT_EQ(selected.Ink(0, 0, 100, 100), 900);
  EXPECT_EQ(selected.At(20, 20), kRed);

  wmf::Writer f;
  f.Brush(BS_SOLID, kBlue).Region({{20, 20, 80, 80}}).Add(wmf::FrameRegion, {1, 0, 2, 2});
  // Parameters last first: {100, 100, 50, 0} excludes everything from y 50 down, so the painted
  // region fills only 20..79 by 20..49, while the 2-pixel frame drawn earlier still shows at x 21.
  f.Add(wmf::ExcludeClipRect, {100, 100, 50, 0}).Select(0).Add(wmf::PaintRegion, {1});
  Played framed(f);
  EXPECT_EQ(framed.At(21, 50), kBlue);
  EXPECT_EQ(framed.At(60, 60), kWhite); // excluded from the painted region
  EXPECT_EQ(framed.At(30, 30), kBlue);
  EXPECT_EQ(framed.At(10, 10), kWhite);
}

TEST(WinMetafile, PaletteColoursAndSkippedRecords) {
  wmf::Writer w;
  std::vector<uint8_t> palette;
  wmf::PutWord(palette, 0x0300);
  wmf::PutWord(palette, 2);
  for (uint8_t v : {uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0x20), uint8_t(0x40),
                    uint8_t(0x60), uint8_t(0)})
    palette.push_back(v);
  // The palette takes slot 0, so the brush made below is slot 1.
  w.Raw(wmf::CreatePalette, palette).Add(wmf::SelectPalette, {0}).Add(wmf::RealizePalette, {});
  w.Add(wmf::Escape, {15, 4, 1, 2}); // a printer escape: no mark
  w.Raw(0x0999, {1, 2, 3, 4});       // an unknown record: passed over
  // A colour whose high byte is 0x01 names a palette index, here entry 1, so the square must show
  // that entry's colour through the selected palette.
  w.Add(wmf::CreateBrushIndirect, {BS_SOLID, 1, 0x0100, 0}).Select(1).Rect(0, 0, 50, 50);
  Played p(w);
  EXPECT_EQ(p.At(25, 25), RGB(0x20, 0x40, 0x60));
  EXPECT_EQ(p.At(75, 75), kWhite);
}

TEST(WinMetafile, DamagedRecordsNeverReadPastTheBits) {
  // Each case starts from a red square drawn top-left with brush slot 0, then gets its damaged
  // records and a second square appended.
  const auto base = [] {
    wmf::Writer w;
    w.Brush(BS_SOLID, kRed).Select(0).Rect(0, 0, 50, 50);
    return w;
  };
  struct Case {
    const char *what;
    wmf::Writer records;
    bool drawsAfter;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"polygon count beyond its record", wmf::Writer().Add(wmf::Polygon, {900, 1, 2}), true});
  cases.push_back(
      {"text longer than its record", wmf::Writer().Add(wmf::TextOut, {500, 0x4141}), true});
  cases.push_back({"ext text longer than its record",
                   wmf::Writer().Add(wmf::ExtTextOut, {0, 0, 300, 0, 0x4141}), true});
  cases.push_back({"region scans beyond its record",
                   wmf::Writer().Add(wmf::CreateRegion, {0, 6, 0, 0, 0, 40, 0, 0, 0, 9, 9, 2}),
                   true});
  const auto dib = wmf::Dib24(2, Quad());
  // Keeps only the first 40 bytes of the picture, while the record asks for a 200 x 200 source.
  const std::vector<uint8_t> header(dib.begin(), dib.begin() + 40);
  cases.push_back(
      {"picture rows beyond the record",
       wmf::Writer().Raw(wmf::StretchDib,
                         BlitParams({0x20, 0xCC, 0, 200, 200, 0, 0, 10, 10, 0, 0}, header)),
       true});
  cases.push_back({"palette of no entries",
                   wmf::Writer().Add(wmf::CreatePalette, {0x300, 0}).Add(wmf::SelectPalette, {1}),
                   true});
  cases.push_back({"region of no scans, filled and selected",
                   wmf::Writer()
                       .Add(wmf::CreateRegion, {0, 6, 0, 0, 22, 0, 0, 0, 0, 0, 0})
                       .Add(wmf::FillRegion, {1, 0})
                       .Add(wmf::FillRegion, {0, 0})     // a brush as the region
                       .Add(wmf::SelectClipRegion, {0}), // a brush as the clip: none
                   true});
  cases.push_back({"vertical advances the record does not hold",
                   wmf::Writer().ExtText(5, 5, ETO_PDY, nullptr, "abc", {10, 10, 10}), true});
  // Each pattern style, and the out-of-range style 9, comes without picture data.
  for (int style : {BS_PATTERN, BS_DIBPATTERN, BS_DIBPATTERNPT, 9})
    cases.push_back({"pattern style without its picture",
                     wmf::Writer().Brush(style, kRed, 0x400).Select(1).Rect(0, 0, 10, 10), true});
  // When drawsAfter is false, a record that cannot be sized ends the conversion: what came before
  // is kept and the second square is missing.
  cases.push_back({"record of zero words", wmf::Writer().RawSized(0, wmf::Rectangle, {}), false});
  cases.push_back({"record longer than the metafile",
                   wmf::Writer().RawSized(0x7FFFFFFF, wmf::Rectangle, {}), false});
  for (Case &c : cases) {
    wmf::Writer w = base();
    w.Append(c.records).Select(0).Rect(50, 50, 100, 100);
    Played p(w);
    ASSERT_NE(p.emf.h, nullptr) << c.what;
    EXPECT_EQ(p.At(25, 25), kRed) << c.what;
    EXPECT_EQ(p.At(75, 75), c.drawsAfter ? kRed : kWhite) << c.what;
  }
  // Cut anywhere, a metafile converts or fails, and never reads beyond its end.
  wmf::Writer all = base();
  all.Font(-20, "Arial").Select(1).Text(5, 5, "cut").Region({{1, 1, 5, 5}});
  const auto bytes = all.Bytes(4);
  // Every prefix length up to the whole metafile: below 18 bytes conversion must fail, and at 18
  // or more it must give a handle.
  for (size_t n = 0; n <= bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
    METAFILEPICT picture{MM_ANISOTROPIC, 100, 100, nullptr};
    Emf e{Convert(cut, &picture)};
    EXPECT_EQ(e.h == nullptr, n < 18) << n;
  }
}

} // namespace
