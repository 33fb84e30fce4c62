// PDF pages played as GDI records: small PDF files written here, each page
// recorded as a metafile, then read back record by record (as the DC stands
// when each record plays) or played onto white paper and looked at.
#include "platform/office/PdfPages.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/emf/EmfFormat.h"
#include "platform/office/PdfFaces.h"
#include "tests/gdi/core/GdiFixture.h"
#include "tests/support/MemoryLimit.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using ql::office::FaceOfPostScriptName;
using ql::office::TPdfFaces;
using ql::office::TPdfPages;

// Logical units (0.01 mm) of a point.
constexpr double kUnits = 2540.0 / 72.0;

const COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0),
               kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255), kYellow = RGB(255, 255, 0);

struct MetafileDelete {
  void operator()(HENHMETAFILE emf) const { DeleteEnhMetaFile(emf); }
};
using Metafile = std::unique_ptr<std::remove_pointer_t<HENHMETAFILE>, MetafileDelete>;

// The text record of a run, with the font and colour it plays in.
struct TextRecord {
  std::u16string text;
  POINT at{};
  std::vector<INT> dx;
  LOGFONTW font{};
  COLORREF color = 0;
};
// The pen a path is stroked with.
struct StrokeRecord {
  DWORD style = 0, width = 0;
  COLORREF color = 0;
  std::vector<DWORD> dashes;
};
struct PageRecords {
  std::vector<TextRecord> texts;
  std::vector<StrokeRecord> strokes;
};

DWORD Field(const ENHMETARECORD *record, size_t at) {
  DWORD v = 0;
  if (at + 4 <= record->nSize)
    std::memcpy(&v, reinterpret_cast<const BYTE *>(record) + at, 4);
  return v;
}

TextRecord TextOf(HDC dc, const ENHMETARECORD *record) {
  const BYTE *b = reinterpret_cast<const BYTE *>(record);
  TextRecord t;
  t.at = POINT{LONG(Field(record, 36)), LONG(Field(record, 40))};
  const DWORD count = Field(record, 44), offString = Field(record, 48), offDx = Field(record, 72);
  if (offString + 2ull * count <= record->nSize) {
    t.text.resize(count);
    std::memcpy(t.text.data(), b + offString, 2ull * count);
  }
  if (count && offDx && offDx + 4ull * count <= record->nSize) {
    t.dx.resize(count);
    std::memcpy(t.dx.data(), b + offDx, 4ull * count);
  }
  GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof t.font, &t.font);
  t.color = GetTextColor(dc);
  return t;
}

StrokeRecord PenOf(HDC dc) {
  std::vector<BYTE> bytes(sizeof(EXTLOGPEN) + 64 * sizeof(DWORD));
  StrokeRecord s;
  if (!GetObjectW(GetCurrentObject(dc, OBJ_EXTPEN), int(bytes.size()), bytes.data()))
    return s;
  EXTLOGPEN pen;
  std::memcpy(&pen, bytes.data(), sizeof pen);
  s.style = pen.elpPenStyle;
  s.width = pen.elpWidth;
  s.color = pen.elpColor;
  const BYTE *entries = bytes.data() + offsetof(EXTLOGPEN, elpStyleEntry);
  for (DWORD i = 0; i < std::min<DWORD>(pen.elpNumEntries, 64); ++i) {
    DWORD entry;
    std::memcpy(&entry, entries + i * sizeof entry, sizeof entry);
    s.dashes.push_back(entry);
  }
  return s;
}

int CALLBACK Collect(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record, int handles,
                     LPARAM data) {
  auto *out = reinterpret_cast<PageRecords *>(data);
  if (record->iType == EMR_EXTTEXTOUTW)
    out->texts.push_back(TextOf(dc, record));
  if (record->iType == EMR_STROKEPATH)
    out->strokes.push_back(PenOf(dc));
  PlayEnhMetaFileRecord(dc, table, record, UINT(handles));
  return 1;
}

PageRecords RecordsOf(HENHMETAFILE emf) {
  PageRecords records;
  HDC dc = CreateCompatibleDC(nullptr);
  const RECT rect{0, 0, 600, 850};
  EnumEnhMetaFile(dc, emf, Collect, &records, &rect);
  DeleteDC(dc);
  return records;
}

// White paper of width x height pixels that a page is played onto, filling it.
struct Paper : TestBitmap {
  using TestBitmap::TestBitmap;
  bool Play(HENHMETAFILE emf) {
    const RECT all{0, 0, pixels->width, pixels->height};
    return PlayEnhMetaFile(dc, emf, &all);
  }
};

// A pixel of the paper and the colour it must have, each channel within a
// tolerance.
struct Probe {
  int x, y;
  COLORREF color;
  int tolerance = 0;
};

void ExpectPixels(const Paper &paper, const std::vector<Probe> &probes) {
  for (const Probe &p : probes) {
    const COLORREF got = paper.At(p.x, p.y);
    const bool near = std::abs(GetRValue(got) - GetRValue(p.color)) <= p.tolerance &&
                      std::abs(GetGValue(got) - GetGValue(p.color)) <= p.tolerance &&
                      std::abs(GetBValue(got) - GetBValue(p.color)) <= p.tolerance;
    EXPECT_TRUE(near) << "pixel " << p.x << "," << p.y << " is " << std::hex << got << ", not "
                      << p.color;
  }
}

std::string Narrow(const std::u16string &text) {
  return std::string(text.begin(), text.end());
}

// A small page, 200 x 100 points, played at a pixel a point.
const char *const kSmallPage = "0 0 200 100";

struct PdfPagesTest : ::testing::Test {
  TempMachine machine;
  TPdfFaces faces;
  int files = 0;

  // A file of the scratch folder holding the bytes; its host path.
  std::string File(const std::string &bytes) {
    const std::string path = machine.scratch() + "/" + std::to_string(++files) + ".pdf";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The first page of a PDF file, recorded.
  Metafile FirstPage(const std::string &bytes) {
    const TPdfPages pages(File(bytes));
    EXPECT_GE(pages.Count(), 1);
    return Metafile(pages.Record(1, faces));
  }
  Metafile SmallPage(pdf::Writer &writer, const std::string &content,
                     const std::string &resources = "<< >>") {
    return FirstPage(pdf::Document(writer, {{content, resources, kSmallPage}}));
  }
};

// A line of text in a font, each character's origin where the PDF has it;
// the characters of a ligature share its advance.
TEST_F(PdfPagesTest, ALineOfTextIsOneRecordWhoseAdvancesPlaceItsCharacters) {
  const auto widths = [](int width) {
    std::string w = "/FirstChar 32 /LastChar 126 /Widths [";
    for (int i = 32; i <= 126; ++i)
      w += std::to_string(width) + " ";
    return w + "]";
  };
  // Code 1 is the glyph "fi", its text the two letters.
  const std::string toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                "/CMapName /Ligatures def 1 begincodespacerange <00> <FF> "
                                "endcodespacerange 1 beginbfchar <01> <00660069> "
                                "endbfchar endcmap CMapName currentdict /CMap defineresource pop "
                                "end end";
  struct Case {
    std::string font; // the font dictionary's entries
    const char *shows, *text;
    std::vector<int> widths; // of the text's characters, 1/1000 em
    const char16_t *face;    // null: any
    LONG weight;
    BYTE italic, pitchAndFamily; // 0: any
  } cases[] = {
      {"/Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding",
       "(Hello world) Tj",
       "Hello world",
       {722, 556, 222, 222, 556, 278, 722, 556, 333, 222, 556},
       nullptr,
       FW_NORMAL,
       0,
       0},
      {"/Subtype /TrueType /BaseFont /ABCDEF+LiberationSerif-Bold " + widths(500) +
           " /Encoding /WinAnsiEncoding",
       "(Hello world) Tj", "Hello world", std::vector<int>(11, 500), u"Times New Roman", FW_BOLD, 0,
       FF_ROMAN | VARIABLE_PITCH},
      {"/Subtype /TrueType /BaseFont /LiberationMono-Italic " + widths(600) +
           " /Encoding /WinAnsiEncoding",
       "(Hello world) Tj", "Hello world", std::vector<int>(11, 600), u"Courier New", FW_NORMAL, 1,
       FF_MODERN | FIXED_PITCH},
      {"/Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [1 /fi] >> /ToUnicode " +
           pdf::Writer::Ref(1),
       "(\\001sh) Tj",
       "fish",
       {250, 250, 500, 556},
       nullptr,
       FW_NORMAL,
       0,
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.font);
    pdf::Writer writer;
    writer.AddStream("", toUnicode);
    const int f1 = writer.Add("<< /Type /Font " + c.font + " >>");
    Metafile page =
        FirstPage(pdf::Document(writer, {{"BT /F1 12 Tf 72 700 Td " + std::string(c.shows) + " ET",
                                          "<< /Font << /F1 " + pdf::Writer::Ref(f1) + " >> >>"}}));
    ASSERT_NE(page, nullptr);
    const PageRecords records = RecordsOf(page.get());
    ASSERT_EQ(records.texts.size(), 1u);
    const TextRecord &t = records.texts[0];
    EXPECT_EQ(Narrow(t.text), c.text);
    EXPECT_NEAR(t.at.x, 72 * kUnits, 1);
    EXPECT_NEAR(t.at.y, (842 - 700) * kUnits, 1);
    ASSERT_EQ(t.dx.size(), c.widths.size());
    double along = 0;
    long placed = 0;
    for (size_t i = 0; i < c.widths.size(); ++i) {
      along += c.widths[i] * 12 / 1000.0 * kUnits;
      placed += t.dx[i];
      EXPECT_NEAR(double(placed), along, 1) << "after character " << i;
    }
    EXPECT_EQ(t.font.lfHeight, -std::lround(12 * kUnits));
    EXPECT_EQ(t.font.lfEscapement, 0);
    EXPECT_EQ(t.font.lfWeight, c.weight);
    if (c.face) {
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(t.font.lfFaceName)), c.face);
    }
    EXPECT_EQ(t.font.lfItalic, c.italic);
    if (c.pitchAndFamily) {
      EXPECT_EQ(t.font.lfPitchAndFamily, c.pitchAndFamily);
    }
    EXPECT_EQ(t.color, kBlack);
  }
}

// Characters go on into one record while they continue one line in one
// font and colour; a new line, a far gap, another size, colour or direction
// starts another.
TEST_F(PdfPagesTest, RunsBreakWhereTheLineItsFontOrItsColourChanges) {
  // Helvetica at 12 points: "Hello" is 27.336 points wide, "Hello " 30.672.
  struct Run {
    const char16_t *text;
    double x, y; // the start, in PDF points
    COLORREF color;
    LONG escapement;
  };
  struct Case {
    const char *name, *shows;
    std::vector<Run> runs;
  } cases[] = {
      {"two shows in one font", "(Hello ) Tj (world) Tj", {{u"Hello world", 72, 700, kBlack, 0}}},
      {"kerning inside a word", "[(Hel) 30 (lo)] TJ", {{u"Hello", 72, 700, kBlack, 0}}},
      {"a word's gap without a space",
       "[(Hello) -300 (world)] TJ",
       {{u"Hello world", 72, 700, kBlack, 0}}},
      {"a gap of five ems",
       "[(Hello) -5000 (world)] TJ",
       {{u"Hello", 72, 700, kBlack, 0}, {u"world", 72 + 27.336 + 60, 700, kBlack, 0}}},
      {"another colour",
       "(Hello ) Tj 1 0 0 rg (world) Tj",
       {{u"Hello ", 72, 700, kBlack, 0}, {u"world", 102.672, 700, kRed, 0}}},
      {"another size",
       "(Hello ) Tj /F1 18 Tf (world) Tj",
       {{u"Hello ", 72, 700, kBlack, 0}, {u"world", 102.672, 700, kBlack, 0}}},
      {"the next line",
       "(Hello) Tj 0 -14 Td (world) Tj",
       {{u"Hello", 72, 700, kBlack, 0}, {u"world", 72, 686, kBlack, 0}}},
      {"turned a quarter to the left",
       "0 1 -1 0 300 400 Tm (Up) Tj",
       {{u"Up", 300, 400, kBlack, 900}}},
      {"turned a quarter to the right",
       "0 -1 1 0 300 400 Tm (Down) Tj",
       {{u"Down", 300, 400, kBlack, 2700}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    pdf::Writer writer;
    const int f1 = writer.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    Metafile page =
        FirstPage(pdf::Document(writer, {{std::string("BT /F1 12 Tf 72 700 Td ") + c.shows + " ET",
                                          "<< /Font << /F1 " + pdf::Writer::Ref(f1) + " >> >>"}}));
    ASSERT_NE(page, nullptr);
    const PageRecords records = RecordsOf(page.get());
    ASSERT_EQ(records.texts.size(), c.runs.size());
    for (size_t i = 0; i < c.runs.size(); ++i) {
      const Run &want = c.runs[i];
      const TextRecord &got = records.texts[i];
      EXPECT_EQ(Narrow(got.text), Narrow(want.text));
      EXPECT_NEAR(got.at.x, want.x * kUnits, 1) << Narrow(want.text);
      EXPECT_NEAR(got.at.y, (842 - want.y) * kUnits, 1) << Narrow(want.text);
      EXPECT_EQ(got.color, want.color) << Narrow(want.text);
      EXPECT_EQ(got.font.lfEscapement, want.escapement) << Narrow(want.text);
      EXPECT_EQ(got.dx.size(), got.text.size());
    }
  }
}

// What a clip path leaves out stays white; after Q the clip is gone again,
// and nested clips come back one level at a time.
TEST_F(PdfPagesTest, AClipPathShowsOnlyWhatItEncloses) {
  struct Case {
    const char *name, *content;
    std::vector<Probe> probes;
  } cases[] = {
      {"a rectangle, gone after Q",
       "q 50 25 100 50 re W n 0 0 1 rg 0 0 200 100 re f Q 1 0 0 rg 10 10 30 80 re f",
       {{100, 50, kBlue},
        {55, 30, kBlue},
        {145, 70, kBlue},
        {45, 50, kWhite},
        {155, 50, kWhite},
        {100, 20, kWhite},
        {100, 80, kWhite},
        {25, 50, kRed}}},
      {"even-odd, with a hole",
       "q 20 10 160 80 re 80 30 40 40 re W* n 0 0 1 rg 0 0 200 100 re f Q",
       {{50, 50, kBlue}, {100, 50, kWhite}, {10, 50, kWhite}, {100, 5, kWhite}}},
      {"non-zero, without one",
       "q 20 10 160 80 re 80 30 40 40 re W n 0 0 1 rg 0 0 200 100 re f Q",
       {{50, 50, kBlue}, {100, 50, kBlue}, {10, 50, kWhite}}},
      {"nested, the outer kept after the inner Q",
       "q 20 20 160 60 re W n q 0 0 100 100 re W n 0 0 1 rg 0 0 200 100 re f Q "
       "1 0 0 rg 100 0 100 100 re f Q",
       {{60, 50, kBlue}, {140, 50, kRed}, {190, 50, kWhite}, {140, 10, kWhite}, {60, 10, kWhite}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    pdf::Writer writer;
    Metafile page = SmallPage(writer, c.content);
    ASSERT_NE(page, nullptr);
    Paper paper(200, 100);
    ASSERT_TRUE(paper.Play(page.get()));
    ExpectPixels(paper, c.probes);
  }
}

// A picture fills the rectangle its transform gives the unit square, its
// first row at the top, turned or mirrored as the transform turns it; where
// a mask leaves it out, what is beneath shows.
TEST_F(PdfPagesTest, PicturesLandWhereTheirTransformPutsThemAndKeepTheirAlpha) {
  // Red and green above blue and yellow.
  const std::string quad = "FF0000 00FF00 0000FF FFFF00>";
  const std::string rgb = "/Type /XObject /Subtype /Image /ColorSpace /DeviceRGB "
                          "/BitsPerComponent 8 /Filter /ASCIIHexDecode";
  const std::string grey = "/Type /XObject /Subtype /Image /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8 /Filter /ASCIIHexDecode";
  const std::string stencil = "/Type /XObject /Subtype /Image /ImageMask true "
                              "/BitsPerComponent 1 /Filter /ASCIIHexDecode";
  const std::string underBlue = "0 0 1 rg 0 0 200 100 re f ";
  struct Case {
    const char *name;
    std::string mask, maskData; // a mask stream's entries and data, if any
    std::string image, imageData, content;
    std::vector<Probe> probes;
  } cases[] = {
      {"upright",
       "",
       "",
       rgb + " /Width 2 /Height 2",
       quad,
       "q 80 0 0 40 20 30 cm /Im1 Do Q",
       {{40, 40, kRed},
        {80, 40, kGreen},
        {40, 60, kBlue},
        {80, 60, kYellow},
        {15, 50, kWhite},
        {105, 50, kWhite},
        {50, 25, kWhite},
        {50, 75, kWhite}}},
      {"mirrored",
       "",
       "",
       rgb + " /Width 2 /Height 2",
       quad,
       "q -80 0 0 40 100 30 cm /Im1 Do Q",
       {{40, 40, kGreen}, {80, 40, kRed}, {40, 60, kYellow}, {80, 60, kBlue}, {15, 50, kWhite}}},
      {"turned a quarter",
       "",
       "",
       rgb + " /Width 2 /Height 2",
       quad,
       "q 0 80 -40 0 100 10 cm /Im1 Do Q",
       {{70, 30, kGreen},
        {90, 30, kYellow},
        {70, 70, kRed},
        {90, 70, kBlue},
        {50, 50, kWhite},
        {110, 50, kWhite}}},
      {"a soft mask",
       grey + " /Width 3 /Height 1",
       "FF 00 80>",
       rgb + " /Width 3 /Height 1",
       "FF0000 FF0000 FF0000>",
       underBlue + "q 90 0 0 40 20 30 cm /Im1 Do Q",
       {{35, 50, kRed}, {65, 50, kBlue}, {95, 50, RGB(128, 0, 127), 3}, {15, 50, kBlue}}},
      {"a colour key",
       "",
       "",
       rgb + " /Width 2 /Height 1 /Mask [250 255 0 5 0 5]",
       "FF0000 00FF00>",
       underBlue + "q 80 0 0 40 20 30 cm /Im1 Do Q",
       {{40, 50, kBlue}, {80, 50, kGreen}}},
      {"a stencil mask",
       "",
       "",
       stencil + " /Width 2 /Height 1",
       "40>",
       underBlue + "q 0 1 0 rg 80 0 0 40 20 30 cm /Im1 Do Q",
       {{40, 50, kGreen}, {80, 50, kBlue}}},
      {"an explicit mask",
       stencil + " /Width 2 /Height 1",
       "40>",
       rgb + " /Width 2 /Height 1",
       "FF0000 FF0000>",
       underBlue + "q 80 0 0 40 20 30 cm /Im1 Do Q",
       {{40, 50, kRed}, {80, 50, kBlue}}},
      // A picture of one colour under the shape of its mask.
      {"a soft mask finer than its picture",
       grey + " /Width 2 /Height 1",
       "FF 00>",
       rgb + " /Width 1 /Height 1",
       "FF0000>",
       underBlue + "q 80 0 0 40 20 30 cm /Im1 Do Q",
       {{40, 50, kRed}, {80, 50, kBlue}}},
      {"an explicit mask finer than its picture",
       stencil + " /Width 2 /Height 1",
       "40>",
       rgb + " /Width 1 /Height 1",
       "FF0000>",
       underBlue + "q 80 0 0 40 20 30 cm /Im1 Do Q",
       {{40, 50, kRed}, {80, 50, kBlue}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    pdf::Writer writer;
    std::string image = c.image;
    if (!c.mask.empty()) {
      const int mask = writer.AddStream(c.mask, c.maskData);
      const bool soft = c.mask.find("ImageMask") == std::string::npos;
      image += (soft ? " /SMask " : " /Mask ") + pdf::Writer::Ref(mask);
    }
    const int im1 = writer.AddStream(image, c.imageData);
    Metafile page =
        SmallPage(writer, c.content, "<< /XObject << /Im1 " + pdf::Writer::Ref(im1) + " >> >>");
    ASSERT_NE(page, nullptr);
    Paper paper(200, 100);
    ASSERT_TRUE(paper.Play(page.get()));
    ExpectPixels(paper, c.probes);
  }
}

// A stroke's pen: its width in 0.01 mm the line width through the
// transform, the PDF's caps and joins, its dashes a style of its own.
TEST_F(PdfPagesTest, PensFollowTheLineWidthCapsJoinsAndDashes) {
  const auto units = [](double points) { return DWORD(std::lround(points * kUnits)); };
  struct Case {
    const char *name, *state;
    DWORD width, style;
    std::vector<DWORD> dashes;
  } cases[] = {
      {"a point", "1 w", units(1), PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, {}},
      {"round", "2 w 1 J 1 j", units(2), PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, {}},
      {"square", "0.5 w 2 J 2 j", units(0.5), PS_SOLID | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, {}},
      {"scaled", "2 0 0 2 0 0 cm 1 w", units(2), PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, {}},
      {"the thinnest", "0 w", 1, PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, {}},
      {"dashed",
       "1 w [6 3] 0 d",
       units(1),
       PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER,
       {units(6), units(3)}},
      {"one dash length",
       "1 w [4] 0 d",
       units(1),
       PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER,
       {units(4), units(4)}},
      {"scaled dashes",
       "2 0 0 2 0 0 cm 1 w [3 1] 0 d",
       units(2),
       PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER,
       {units(6), units(2)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    pdf::Writer writer;
    Metafile page =
        SmallPage(writer, std::string("1 0 0 RG ") + c.state + " 10 25 m 90 25 l 90 40 l S");
    ASSERT_NE(page, nullptr);
    const PageRecords records = RecordsOf(page.get());
    ASSERT_EQ(records.strokes.size(), 1u);
    const StrokeRecord &pen = records.strokes[0];
    EXPECT_EQ(pen.width, c.width);
    EXPECT_EQ(pen.style, PS_GEOMETRIC | c.style) << std::hex << pen.style;
    EXPECT_EQ(pen.dashes, c.dashes);
    EXPECT_EQ(pen.color, kRed);
  }

  // A wide line on paper: as wide as the PDF has it, ending flat at its ends.
  pdf::Writer writer;
  Metafile page = SmallPage(writer, "0 0 1 RG 10 w 20 50 m 180 50 l S");
  ASSERT_NE(page, nullptr);
  Paper paper(200, 100);
  ASSERT_TRUE(paper.Play(page.get()));
  ExpectPixels(paper, {{100, 47, kBlue},
                       {100, 53, kBlue},
                       {100, 42, kWhite},
                       {100, 58, kWhite},
                       {22, 50, kBlue},
                       {17, 50, kWhite},
                       {183, 50, kWhite}});
}

// The metafile's frame is the page as it is shown: its MediaBox in 0.01 mm,
// turned as /Rotate turns it, with the drawing turned alike.
TEST_F(PdfPagesTest, TheFrameIsTheMediaBoxAsThePageIsShown) {
  struct Case {
    const char *name, *mediaBox;
    int rotate;
    LONG width, height;        // the frame, 0.01 mm
    const char *content;       // a red corner at the box's bottom left
    std::vector<Probe> probes; // at a pixel a point
  } cases[] = {
      {"A4",
       "0 0 595 842",
       0,
       20990,
       29704,
       "1 0 0 rg 0 0 100 50 re f",
       {{50, 817, kRed}, {25, 770, kWhite}, {150, 817, kWhite}}},
      {"A4 turned right",
       "0 0 595 842",
       90,
       29704,
       20990,
       "1 0 0 rg 0 0 100 50 re f",
       {{25, 50, kRed}, {75, 25, kWhite}, {25, 150, kWhite}}},
      {"A4 turned left",
       "0 0 595 842",
       270,
       29704,
       20990,
       "1 0 0 rg 0 0 100 50 re f",
       {{817, 545, kRed}, {817, 450, kWhite}, {760, 545, kWhite}}},
      {"a box away from the origin",
       "100 100 300 200",
       0,
       7056,
       3528,
       "1 0 0 rg 100 100 20 10 re f",
       {{10, 95, kRed}, {30, 95, kWhite}, {10, 80, kWhite}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    pdf::Writer writer;
    Metafile page = FirstPage(pdf::Document(writer, {{c.content, "<< >>", c.mediaBox, c.rotate}}));
    ASSERT_NE(page, nullptr);
    ENHMETAHEADER header{};
    ASSERT_NE(GetEnhMetaFileHeader(page.get(), sizeof header, &header), 0u);
    EXPECT_NEAR(header.rclFrame.left, 0, 1);
    EXPECT_NEAR(header.rclFrame.top, 0, 1);
    EXPECT_NEAR(header.rclFrame.right, c.width, 1);
    EXPECT_NEAR(header.rclFrame.bottom, c.height, 1);
    Paper paper(int(std::lround(c.width / kUnits)), int(std::lround(c.height / kUnits)));
    ASSERT_TRUE(paper.Play(page.get()));
    ExpectPixels(paper, c.probes);
  }
}

// A long document's pages are recorded one at a time in the memory of one:
// 200 pages, each drawing a picture of 768 KB, recorded and freed in turn
// within 96 MB more than the reader starts with (holding them would take
// 150 MB).
TEST_F(PdfPagesTest, ALongDocumentIsRecordedInTheMemoryOfOnePage) {
#if !QL_MEMORY_LIMITS
  GTEST_SKIP() << "address-space limits do not hold under the sanitizers";
#else
  constexpr int kPages = 200, kSide = 512;
  pdf::Writer writer;
  std::string pixels(size_t(kSide) * kSide * 3, '\0');
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = char(i * 7 % 251);
  const int image = writer.AddStream("/Type /XObject /Subtype /Image /Width 512 /Height 512 "
                                     "/ColorSpace /DeviceRGB /BitsPerComponent 8",
                                     pixels);
  const std::string resources = "<< /XObject << /Im " + pdf::Writer::Ref(image) + " >> >>";
  std::vector<pdf::Page> pages(size_t(kPages),
                               pdf::Page{"q 400 0 0 400 100 200 cm /Im Do Q", resources});
  const std::string path = File(pdf::Document(writer, pages));
  EXPECT_TRUE(RunsWithin(96, [&] {
    const TPdfPages document(path);
    if (document.Count() != kPages)
      return false;
    for (int i = 1; i <= kPages; ++i) {
      Metafile page(document.Record(i, faces));
      if (!page || GetEnhMetaFileBits(page.get(), 0, nullptr) < kSide * kSide * 3)
        return false;
    }
    return true;
  }));
#endif
}

// Files that are no PDF, or no whole one, give no pages or pages that fail
// alone; none brings the reader down, and no page outside the document is
// recorded.
TEST_F(PdfPagesTest, BrokenFilesGiveNoPagesAndNeverAFault) {
  pdf::Writer writer;
  const std::string good = pdf::Document(
      writer, {{"0 0 1 rg 10 10 100 100 re f BT /F1 12 Tf 72 700 Td (Hello) Tj ET",
                "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"}});
  const auto replaced = [&good](const std::string &from, const std::string &to) {
    std::string bytes = good;
    bytes.replace(bytes.find(from), from.size(), to);
    return bytes;
  };
  pdf::Writer huge;
  const int image = huge.AddStream("/Type /XObject /Subtype /Image /Width 100000 /Height 100000 "
                                   "/ColorSpace /DeviceRGB /BitsPerComponent 8",
                                   "\x01\x02\x03");
  const std::string hugeImage =
      pdf::Document(huge, {{"q 100 0 0 100 0 0 cm /Im1 Do Q",
                            "<< /XObject << /Im1 " + pdf::Writer::Ref(image) + " >> >>"}});
  struct Case {
    const char *name;
    std::string bytes;
    bool noPages;
  } cases[] = {
      {"empty", "", true},
      {"plain text", std::string(200, 'x') + "\nnot a PDF at all\n", true},
      {"only a header", "%PDF-1.4\n", true},
      {"cut after the header", good.substr(0, 20), true},
      {"cut in its first object", good.substr(0, good.find("endobj") / 2), true},
      {"cut in the content", good.substr(0, good.find("stream") + 20), false},
      {"cut before the table", good.substr(0, good.find("xref")), false},
      {"cut in the trailer", good.substr(0, good.size() - 30), false},
      {"an offset of the table wrong", replaced("startxref\n", "startxref\n9"), false},
      {"a page tree counting more", replaced("/Count 1", "/Count 1000000"), false},
      {"a page tree in a loop", replaced("/Kids [", "/Kids [" + pdf::Writer::Ref(1) + " "), false},
      {"an empty media box", replaced("0 0 595 842", "0 0 0 0"), false},
      {"a vast media box", replaced("0 0 595 842", "0 0 9e12 9e12"), false},
      {"a picture larger than memory", hugeImage, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const TPdfPages pages(File(c.bytes));
    if (c.noPages) {
      EXPECT_EQ(pages.Count(), 0);
    }
    EXPECT_EQ(pages.Record(0, faces), nullptr);
    EXPECT_EQ(pages.Record(pages.Count() + 1, faces), nullptr);
    for (int i = 1; i <= std::min(pages.Count(), 3); ++i) {
      Metafile page(pages.Record(i, faces));
      if (!page)
        continue;
      ENHMETAHEADER header{};
      EXPECT_NE(GetEnhMetaFileHeader(page.get(), sizeof header, &header), 0u);
      EXPECT_GT(header.rclFrame.right, 0);
    }
  }
  const TPdfPages missing(machine.scratch() + "/none.pdf");
  EXPECT_EQ(missing.Count(), 0);
  EXPECT_EQ(missing.Record(1, faces), nullptr);
}

// LibreOffice's stand-ins go back to the faces they stand for; other names
// lose their subset tag and style, and get a space between their words.
TEST(PdfFaces, PostScriptNamesBecomeTheFacesDocumentsAskedFor) {
  const struct {
    const char *postscript, *face;
  } cases[] = {
      {"ABCDEF+LiberationSerif-Bold", "Times New Roman"},
      {"LiberationSerif", "Times New Roman"},
      {"LiberationSans", "Arial"},
      {"BAAAAA+LiberationSans-BoldItalic", "Arial"},
      {"LiberationMono-Italic", "Courier New"},
      {"LiberationSansNarrow-Bold", "Arial Narrow"},
      {"CAAAAA+Carlito-Bold", "Calibri"},
      {"Caladea", "Cambria"},
      {"FooBarSans-Regular", "Foo Bar Sans"},
      {"QWERTY+FooBarSans", "Foo Bar Sans"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FaceOfPostScriptName(c.postscript), c.face) << c.postscript;
  // A face name fits the 31 characters of a font record.
  const std::string longName = FaceOfPostScriptName("AlphaBravoCharlieDeltaEchoFoxtrotGolf-Bold");
  EXPECT_EQ(longName, std::string("Alpha Bravo Charlie Delta Echo Foxtrot Golf").substr(0, 31));
}

// Each face gets the pitch and family of a font record, from its name or
// from the font fontconfig gives for it.
TEST(PdfFaces, FacesGetThePitchAndFamilyOfTheirKind) {
  TPdfFaces faces;
  const struct {
    const char *postscript, *face;
    BYTE pitchAndFamily;
  } cases[] = {
      {"LiberationMono", "Courier New", FF_MODERN | FIXED_PITCH},
      {"ABCDEF+LiberationSerif-Bold", "Times New Roman", FF_ROMAN | VARIABLE_PITCH},
      {"LiberationSans-Italic", "Arial", FF_SWISS | VARIABLE_PITCH},
      {"FooBarMono-Regular", "Foo Bar Mono", FF_MODERN | FIXED_PITCH},
      {"FooBarSerif", "Foo Bar Serif", FF_ROMAN | VARIABLE_PITCH},
  };
  for (const auto &c : cases) {
    const TPdfFaces::TFace &face = faces.Of(c.postscript);
    EXPECT_EQ(face.name, c.face) << c.postscript;
    EXPECT_EQ(int(face.pitchAndFamily), int(c.pitchAndFamily)) << c.postscript;
    EXPECT_EQ(&faces.Of(c.postscript), &face) << c.postscript << ": asked again";
  }
}

} // namespace
