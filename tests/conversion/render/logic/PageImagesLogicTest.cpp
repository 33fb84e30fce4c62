/*
 * Tests the helpers behind page images. BltRecordDestination reads a destination box from the raw
 * bytes of a block-transfer record and says whether the record is a candidate. CountColors counts
 * the distinct colours in a region of a 24-bit picture. The markup helpers build alt text, image
 * div lines, position rules and a JPEG quality. Record and Picture build the raw input by hand,
 * from zero-filled record bytes and white pixels.
 */
#include <cstring>
#include <utility>
#include <gtest/gtest.h>
#include <vector>

#include "engine/conversion/PageImagesColors.h"
#include "engine/conversion/PageImagesMarkup.h"
#include "engine/conversion/PageImagesRecords.h"

namespace {

// Fields are copied in the host's byte order at the given offsets, and every other byte stays
// zero.
struct Record {
  std::vector<uint8_t> bytes;
  explicit Record(size_t size) : bytes(size) {}
  void Int(size_t o, int32_t v) { std::memcpy(bytes.data() + o, &v, 4); }
  void Identity(size_t o) {
    // Six floats of an identity transform: no scale, no shear and no offset.
    const float id[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(bytes.data() + o, id, sizeof id);
  }
};

TEST(BltRecordDestination, FieldsAndCandidatesPerType) {
  // The record named bitblt holds left, top, width and height at offsets 24 to 36, and its
  // transform at 52.
  Record bitblt(100);
  bitblt.Int(24, 10);
  bitblt.Int(28, 20);
  bitblt.Int(32, 300);
  bitblt.Int(36, 400);
  bitblt.Identity(52);
  TBltDestination d = BltRecordDestination(76, bitblt.bytes.data(), bitblt.bytes.size());
  EXPECT_EQ(d.Left, 10);
  EXPECT_EQ(d.Top, 20);
  EXPECT_EQ(d.Width, 300);
  EXPECT_EQ(d.Height, 400);
  EXPECT_TRUE(d.Candidate);   // no source bits needed for a bit-block transfer
  bitblt.Int(52, 0x3F000000); // eM11 = 0.5
  EXPECT_FALSE(BltRecordDestination(76, bitblt.bytes.data(), bitblt.bytes.size()).Candidate);

  Record stretch(108);
  stretch.Identity(52);
  EXPECT_FALSE(BltRecordDestination(77, stretch.bytes.data(), stretch.bytes.size()).Candidate);
  // The record named stretch is no candidate with an identity transform alone; it becomes one once
  // the fields at 92 and 96 hold 108 and 4.
  stretch.Int(92, 108);
  stretch.Int(96, 4);
  EXPECT_TRUE(BltRecordDestination(77, stretch.bytes.data(), stretch.bytes.size()).Candidate);

  Record dib(80);
  dib.Int(24, 0);
  dib.Int(28, 5);
  dib.Int(56, 80);
  dib.Int(60, 4);
  // For the record named dib, width and height come from offsets 72 and 76, and the value at 24 is
  // the xDest named in the comment below.
  dib.Int(72, 640);
  dib.Int(76, 480);
  d = BltRecordDestination(81, dib.bytes.data(), dib.bytes.size());
  EXPECT_EQ(d.Width, 640);
  EXPECT_EQ(d.Height, 480);
  EXPECT_FALSE(d.Candidate); // xDest 0 keeps it in the background
  dib.Int(24, 1);
  EXPECT_TRUE(BltRecordDestination(81, dib.bytes.data(), dib.bytes.size()).Candidate);

  Record setdib(76);
  // The record named setdib keeps its width and height at offsets 40 and 44.
  setdib.Int(40, 70);
  setdib.Int(44, 60);
  d = BltRecordDestination(80, setdib.bytes.data(), setdib.bytes.size());
  EXPECT_EQ(d.Width, 70);
  EXPECT_EQ(d.Height, 60);
  EXPECT_TRUE(d.Candidate);
}

TEST(BltRecordDestination, ParallelogramBoundingBox) {
  Record plg(140);
  const int32_t pts[6] = {100, 50, 200, 80, 90, 150};
  // Three corners go to offsets 24 to 44 and the transform to 64. Over all four corners the box
  // spans x 90 to 200 and y 50 to 180, which gives width 110 and height 130.
  for (int i = 0; i < 6; ++i)
    plg.Int(24 + 4 * i, pts[i]);
  plg.Identity(64);
  TBltDestination d = BltRecordDestination(79, plg.bytes.data(), plg.bytes.size());
  // Fourth point p1 + p2 - p0 = (190, 180).
  EXPECT_EQ(d.Left, 90);
  EXPECT_EQ(d.Top, 50);
  EXPECT_EQ(d.Width, 110);
  EXPECT_EQ(d.Height, 130);
  EXPECT_TRUE(d.Candidate);
}

TEST(BltRecordDestination, ShortRecordsAreNeverCandidates) {
  std::vector<uint8_t> tiny(40, 0);
  // Every type listed, 1 included, must refuse 40 zero bytes as a candidate.
  for (uint32_t type : {76u, 77u, 78u, 79u, 80u, 81u, 114u, 116u, 1u})
    EXPECT_FALSE(BltRecordDestination(type, tiny.data(), tiny.size()).Candidate) << type;
}

// Pixels are blue, green, red triples in rows of exactly w * 3 bytes, all white at first. Count
// hands CountColors a callback that returns the start of a row, together with the picture size,
// the region and a limit.
struct Picture {
  int32_t w, h;
  std::vector<uint8_t> px;
  Picture(int32_t width, int32_t height)
      : w(width), h(height), px(size_t(width) * height * 3, 255) {}
  void Set(int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
    uint8_t *p = &px[(size_t(y) * w + x) * 3];
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
  int32_t Count(int32_t x, int32_t y, int32_t cw, int32_t ch, int32_t limit = INT32_MAX) const {
    return CountColors([this](int32_t row) { return &px[size_t(row) * w * 3]; }, w, h, x, y, cw,
                       ch, limit);
  }
};

TEST(CountColors, DistinctColoursOfARegion) {
  Picture p(20, 10);
  // White alone is one colour. After the four sets, (3,3) and (6,3) share a colour, so the picture
  // holds white plus three others, 4 in all. The 3-by-1 strip from (3,3) holds three colours.
  EXPECT_EQ(p.Count(0, 0, 20, 10), 1);
  p.Set(3, 3, 1, 2, 3);
  p.Set(4, 3, 1, 2, 4);
  p.Set(5, 3, 2, 2, 3);
  p.Set(6, 3, 1, 2, 3);
  EXPECT_EQ(p.Count(0, 0, 20, 10), 4);
  EXPECT_EQ(p.Count(3, 3, 1, 1), 1);
  EXPECT_EQ(p.Count(3, 3, 3, 1), 3);
  // A zero width or a negative height covers no pixels and so counts no colours.
  EXPECT_EQ(p.Count(0, 0, 0, 5), 0);
  EXPECT_EQ(p.Count(0, 0, 5, -1), 0);
  // A region reaching past the picture counts only what lies inside it.
  EXPECT_EQ(p.Count(15, 5, 100, 100), 1);
  EXPECT_EQ(p.Count(-50, -50, 10, 10), 0);
}

// One colour all over is told apart from one other pixel anywhere, the
// last one of the region included.
TEST(CountColors, OneOtherPixelAnywhereMakesTwo) {
  // Each corner is tried, the last pixel (19,9) included, so the scan must reach the very end of
  // the region.
  for (const auto &at : {std::pair{0, 0}, std::pair{19, 0}, std::pair{0, 9}, std::pair{19, 9}}) {
    Picture p(20, 10);
    p.Set(at.first, at.second, 9, 9, 9);
    EXPECT_EQ(p.Count(0, 0, 20, 10), 2) << at.first << "," << at.second;
    EXPECT_EQ(p.Count(at.first, at.second, 1, 1), 1);
  }
}

// A limit of two tells one colour from several without counting them all.
TEST(CountColors, ALimitOfTwoStopsAtTwo) {
  Picture p(20, 10);
  EXPECT_EQ(p.Count(0, 0, 20, 10, 2), 1);
  p.Set(3, 3, 1, 2, 3);
  p.Set(4, 3, 1, 2, 4);
  // With a limit of 2, three colours count as 2; without the limit they count as 3.
  EXPECT_EQ(p.Count(0, 0, 20, 10, 2), 2);
  EXPECT_EQ(p.Count(0, 0, 20, 10), 3);
  EXPECT_EQ(p.Count(0, 0, 0, 5, 2), 0);
}

TEST(PageImagesMarkup, AltTextRules) {
  // As the cases show, empty text is dropped, and so is text longer than one character that
  // repeats one character in either case.
  struct Case {
    std::string in, out;
  } cases[] = {{"-----", ""}, {"a", "a"}, {"ab", "ab"}, {"aA", ""}, {"", ""}, {"Hello", "Hello"}};
  for (const auto &c : cases)
    EXPECT_EQ(BackgroundAltText(c.in), c.out) << c.in;
}

TEST(PageImagesMarkup, AltTextKeepsCharactersOutsideTheCodePage) {
  // The repeat test looks at Chars, not Text. Two different characters both shown as '?' keep the
  // alt text, while a repeated character, or Chars holding real '?', drop it.
  EXPECT_EQ(BackgroundAltText("??", U"\u65E5\u672C"), "??");
  EXPECT_EQ(BackgroundAltText("??", U"\u65E5\u65E5"), "");
  EXPECT_EQ(BackgroundAltText("??", U"??"), "");
  // In the div line only the '?' that stands for a character outside the code page becomes a
  // reference; the '<' is escaped and the printed '?' stays.
  EXPECT_EQ(ImageDivLine("b1", "", "b.png", 5, 6, "a?<?", "div", U"a\u65E5<?"),
            "<div class=b1><img src=\"./b.png\" width=\"5\" height=\"6\" border=\"0\" "
            "alt=\"a&#26085;&lt;?\"></div>");
}

TEST(PageImagesMarkup, DivLinesEscapeDocumentText) {
  // The alt text and the folder both get entity escapes. The closing tag uses the tag name as
  // passed, so "DIV" closes a lower-case opening tag.
  EXPECT_EQ(ImageDivLine("styleBackground1", "Doc_Files/", "background1.jpg", 600, 800,
                         "Sales \"Q1\" <b>&", "div"),
            "<div class=styleBackground1><img src=\"./Doc_Files/background1.jpg\" width=\"600\" "
            "height=\"800\" border=\"0\" alt=\"Sales &quot;Q1&quot; &lt;b&gt;&amp;\"></div>");
  EXPECT_EQ(ImageDivLine("style2p7", "A\"B_Files/", "image2_7.png", 51, 51, "", "DIV"),
            "<div class=style2p7><img src=\"./A&quot;B_Files/image2_7.png\" width=\"51\" "
            "height=\"51\" border=\"0\" alt=\"\"></DIV>");
  // Negative offsets are written as they are.
  EXPECT_EQ(PositionRule("style3p12", -90, 40),
            " .style3p12{position:absolute;left:-90px;top:40px}");
}

TEST(PageImagesMarkup, JpegQuality) {
  struct Case {
    int32_t option;
    uint8_t quality;
  } cases[] = {{-1, 80}, {0, 100}, {3, 70}, {10, 0}, {11, 246}, {256, 100}};
  // For options 0 and above, the cases fit 100 − 10 × option kept to 8 bits. Option 3 gives 70; 11
  // gives −10, which an uint8_t holds as 246; 256 gives −2460, held as 100. Option −1 gives 80.
  for (const auto &c : cases)
    EXPECT_EQ(JpegQualityOf(c.option), c.quality) << c.option;
}

} // namespace
