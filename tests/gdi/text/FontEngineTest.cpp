// The font engine without a device context: file choice, sizes, metrics,
// advances and glyph pictures.
#include "platform/gdi/text/FontRealization.h"
#include "platform/gdi/text/FontSubstitutes.h"
#include "platform/registry/WinRegistry.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using ql::RealizedFont;

namespace {

LOGFONTW Font(const char *face, LONG height, LONG weight = FW_NORMAL, BYTE italic = 0) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfCharSet = DEFAULT_CHARSET;
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i)
    lf.lfFaceName[i] = char16_t(static_cast<unsigned char>(face[i]));
  return lf;
}

int Width(RealizedFont &font, const std::string &text) {
  int sum = 0;
  for (unsigned char c : text)
    sum += font.CharAdvance(font.CharOfByte(c));
  return sum;
}

std::string FileName(const RealizedFont &font) {
  return std::filesystem::path(font.match().path).filename().string();
}

} // namespace

// Character-height requests (negative lfHeight) give that many pixels per
// em. Ascent and descent are the OS/2 Windows ascent and descent scaled to
// the size and rounded. Expected numbers worked out by hand from the OS/2
// tables, which the stand-ins share with the fonts they replace:
// Arial 1854/434, Times New Roman 1825/443, units per em 2048.
TEST(FontMetrics, AscentAndHeightOfArialAndTimesAt11To16Ppem) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  struct Row {
    const char *face;
    int ppem, ascent, descent;
  } rows[] = {
      {"Arial", 11, 10, 2},           {"Arial", 12, 11, 3},
      {"Arial", 13, 12, 3},           {"Arial", 14, 13, 3},
      {"Arial", 15, 14, 3},           {"Arial", 16, 14, 3},
      {"Times New Roman", 11, 10, 2}, {"Times New Roman", 12, 11, 3},
      {"Times New Roman", 13, 12, 3}, {"Times New Roman", 14, 12, 3},
      {"Times New Roman", 15, 13, 3}, {"Times New Roman", 16, 14, 3},
  };
  for (const Row &r : rows) {
    auto font = RealizedFont::Realize(Font(r.face, -r.ppem));
    ASSERT_TRUE(font) << r.face;
    EXPECT_EQ(font->ppem(), r.ppem) << r.face;
    EXPECT_EQ(font->ascent(), r.ascent) << r.face << " " << r.ppem;
    EXPECT_EQ(font->descent(), r.descent) << r.face << " " << r.ppem;
    EXPECT_EQ(font->height(), r.ascent + r.descent) << r.face << " " << r.ppem;
    EXPECT_EQ(font->internalLeading(), r.ascent + r.descent - r.ppem);
  }
}

// Figures from Windows-printed pages (their text records carry Windows' own
// advances and bounds): Courier New asked for by cell height 42 on a 300-dpi
// printer is drawn 42 pixels high with 23-pixel advances; by character height
// 34 it advances 21 pixels.
TEST(FontMetrics, CourierNewAsWindowsPrintsIt) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  auto cell = RealizedFont::Realize(Font("Courier New", 42));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->height(), 42);
  EXPECT_EQ(cell->CharAdvance(U'I'), 23);
  EXPECT_EQ(Width(*cell, "Imports System"), 14 * 23);
  auto em = RealizedFont::Realize(Font("Courier New", -34));
  ASSERT_TRUE(em);
  EXPECT_EQ(em->CharAdvance(U' '), 21);
  EXPECT_EQ(em->CharAdvance(U'W'), 21);
  // Sizes where the linear advance is a whole pixel stay exact.
  EXPECT_EQ(RealizedFont::Realize(Font("Courier New", -30))->CharAdvance(U'e'), 18);
  EXPECT_EQ(RealizedFont::Realize(Font("Courier New", -40))->CharAdvance(U'e'), 24);
}

TEST(FontMetrics, CellHeightAndScaleGiveThePixelsPerEm) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  // Arial's cell is 2288 units: a 16-unit cell is round(16 * 2048 / 2288) = 14 ppem.
  EXPECT_EQ(RealizedFont::Realize(Font("Arial", 16))->ppem(), 14);
  // Two device pixels per logical unit double the size, 0.5 halves it.
  EXPECT_EQ(RealizedFont::Realize(Font("Arial", -10), 2.0, 2.0)->ppem(), 20);
  EXPECT_EQ(RealizedFont::Realize(Font("Arial", -10), 0.5, -0.5)->ppem(), 5);
  // Height 0 is a default size, never zero.
  EXPECT_GT(RealizedFont::Realize(Font("Arial", 0))->ppem(), 8);
  // Absurd requests are bounded, not a crash or a huge allocation.
  auto huge = RealizedFont::Realize(Font("Arial", LONG(0x80000000u)));
  ASSERT_TRUE(huge);
  EXPECT_LE(huge->ppem(), 16384);
  EXPECT_FALSE(huge->Glyph(huge->GlyphOf(U'W')).bits.size() > (size_t(1) << 24));
}

TEST(FontFiles, WindowsFacesUseTheirMetricCompatibleStandIns) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  struct Row {
    const char *face;
    LONG weight;
    BYTE italic;
    const char *file;
  } rows[] = {
      {"Arial", 400, 0, "LiberationSans-Regular.ttf"},
      {"Arial", 700, 0, "LiberationSans-Bold.ttf"},
      {"arial", 400, 1, "LiberationSans-Italic.ttf"},
      {"Times New Roman", 700, 1, "LiberationSerif-BoldItalic.ttf"},
      {"Courier New", 400, 0, "LiberationMono-Regular.ttf"},
      {"Helvetica", 400, 0, "LiberationSans-Regular.ttf"},
      {"Times", 400, 0, "LiberationSerif-Regular.ttf"},
  };
  for (const Row &r : rows) {
    auto font = RealizedFont::Realize(Font(r.face, -20, r.weight, r.italic));
    ASSERT_TRUE(font) << r.face;
    EXPECT_EQ(FileName(*font), r.file) << r.face;
    EXPECT_FALSE(font->match().synthesizeBold) << r.face;
    EXPECT_FALSE(font->match().synthesizeItalic) << r.face;
  }
}

TEST(FontFiles, ReportedNameIsTheRequestedFaceAfterWindowsSubstitutes) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  struct Row {
    const char *face;
    BYTE pitchAndFamily;
    const char *reported;
  } rows[] = {
      {"Arial", 0, "Arial"},
      {"Helv", 0, "MS Sans Serif"},
      {"Helvetica", 0, "Arial"},
      {"Times", 0, "Times New Roman"},
      {"MS Shell Dlg", 0, "MS Sans Serif"},
      {"Verdana", FF_SWISS, "Verdana"},
      {"", FF_ROMAN | VARIABLE_PITCH, "Times New Roman"},
      {"", FF_MODERN | FIXED_PITCH, "Courier New"},
      {"", FF_SWISS, "Arial"},
      {"", 0, "Arial"},
  };
  for (const Row &r : rows) {
    LOGFONTW lf = Font(r.face, -12);
    lf.lfPitchAndFamily = r.pitchAndFamily;
    EXPECT_EQ(ql::ReportedFaceName(lf), r.reported) << r.face;
    auto font = RealizedFont::Realize(lf);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->faceName(), r.reported);
  }
  EXPECT_EQ(ql::SubstituteFaceName("Arial CE", 238), "Arial");
  EXPECT_EQ(ql::SubstituteFaceName("Arial CE", 0), "Arial CE");
}

TEST(FontFiles, UnknownFacesFallBackByFamily) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  LOGFONTW roman = Font("No Such Face 123", -20);
  roman.lfPitchAndFamily = FF_ROMAN;
  EXPECT_EQ(FileName(*RealizedFont::Realize(roman)), "LiberationSerif-Regular.ttf");
  LOGFONTW fixed = Font("No Such Face 123", -20);
  fixed.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  EXPECT_EQ(FileName(*RealizedFont::Realize(fixed)), "LiberationMono-Regular.ttf");
}

TEST(FontFiles, OriginalFontsInTheMachinesFontsFolder) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  TempMachine machine;
  std::filesystem::create_directories(machine.file("drive_c/WINNT/Fonts"));
  // Any real TrueType file will do; its family name is what is matched.
  std::filesystem::copy_file("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
                             machine.file("drive_c/WINNT/Fonts/serif.ttf"));
  auto font = RealizedFont::Realize(Font("Liberation Serif", -20, FW_BOLD));
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->match().original);
  EXPECT_EQ(font->match().path, machine.file("drive_c/WINNT/Fonts/serif.ttf"));
  // No bold file in the folder: the regular one is emboldened, one pixel wider.
  EXPECT_TRUE(font->match().synthesizeBold);
  auto regular = RealizedFont::Realize(Font("Liberation Serif", -20));
  EXPECT_EQ(font->CharAdvance(U'n'), regular->CharAdvance(U'n') + 1);
}

TEST(FontFiles, FontFolderFromTheEnvironment) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  TempMachine machine;
  std::string folder = machine.scratch() + "/orig";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file("/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf",
                             folder + "/MONOB.TTF");
  setenv("QL_FONT_DIR", folder.c_str(), 1);
  auto font = RealizedFont::Realize(Font("Liberation Mono", -20, FW_BOLD));
  unsetenv("QL_FONT_DIR");
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->match().original);
  EXPECT_FALSE(font->match().synthesizeBold);
  // With only the bold file of the family, regular text is drawn with it.
  setenv("QL_FONT_DIR", folder.c_str(), 1);
  auto regular = RealizedFont::Realize(Font("Liberation Mono", -20));
  unsetenv("QL_FONT_DIR");
  EXPECT_EQ(FileName(*regular), "MONOB.TTF");
}

TEST(FontAdvances, WholePixelsWithoutKerningAndSyntheticBoldWidens) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  auto arial = RealizedFont::Realize(Font("Arial", -16));
  // No kerning: a pair measures as its two characters.
  EXPECT_EQ(Width(*arial, "AV"), arial->CharAdvance(U'A') + arial->CharAdvance(U'V'));
  EXPECT_GT(Width(*arial, "The quick brown fox jumps over the lazy dog"), 250);
  EXPECT_LT(Width(*arial, "The quick brown fox jumps over the lazy dog"), 340);
  // lfWidth: twice the average width makes the text about twice as wide.
  LOGFONTW wide = Font("Arial", -16);
  wide.lfWidth = 2 * arial->avgCharWidth();
  auto stretched = RealizedFont::Realize(wide);
  double ratio = double(Width(*stretched, "abcdefghij")) / Width(*arial, "abcdefghij");
  EXPECT_NEAR(ratio, 2.0, 0.2);
  EXPECT_EQ(stretched->ppem(), 16);
}

TEST(FontGlyphs, PrintableAsciiKeepsTheStandardGlyphOrder) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  for (const char *face : {"Arial", "Times New Roman", "Courier New"}) {
    auto font = RealizedFont::Realize(Font(face, -20));
    for (char32_t c = 0x21; c < 0x7F; ++c) {
      EXPECT_EQ(font->GlyphOf(c), unsigned(c - 29)) << face << " " << char(c);
      EXPECT_EQ(font->CharOfGlyph(unsigned(c - 29)), c) << face;
    }
    EXPECT_EQ(font->CharOfGlyph(3), U' ');
    EXPECT_EQ(font->CharOfGlyph(0), 0u);
    EXPECT_EQ(font->CharOfGlyph(999999), 0u);
  }
}

// Glyph indices written with a core Windows font follow the standard
// TrueType order; the stand-ins number their glyphs differently past ASCII,
// so those indices are read through the standard order. An original font
// from a font folder is taken by its own numbers.
TEST(FontGlyphs, CoreFontGlyphIndicesReachTheStandInsGlyphs) {
  TempMachine isolated;
  auto arial = RealizedFont::Realize(Font("Arial", -20));
  EXPECT_EQ(arial->CharOfGlyph(98), U'\u00C4');  // Adieresis
  EXPECT_EQ(arial->CharOfGlyph(137), U'\u00DF'); // germandbls
  EXPECT_EQ(arial->CharOfGlyph(179), U'\u2014'); // emdash
  EXPECT_EQ(arial->CharOfGlyph(257), U'\u0111'); // dcroat
  EXPECT_EQ(arial->OwnGlyph(98), arial->GlyphOf(U'\u00C4'));
  EXPECT_NE(arial->OwnGlyph(98), 98u);
  EXPECT_EQ(arial->OwnGlyph('A' - 29), unsigned('A' - 29));

  std::filesystem::create_directories(isolated.file("drive_c/WINNT/Fonts"));
  std::filesystem::copy_file("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                             isolated.file("drive_c/WINNT/Fonts/own.ttf"));
  auto own = RealizedFont::Realize(Font("Liberation Sans", -20));
  ASSERT_TRUE(own->match().original);
  unsigned adieresis = own->GlyphOf(U'\u00C4');
  EXPECT_EQ(own->OwnGlyph(adieresis), adieresis);
  EXPECT_EQ(own->CharOfGlyph(adieresis), U'\u00C4');
}

TEST(FontGlyphs, OneBitPicturesWithSyntheticStyles) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  auto font = RealizedFont::Realize(Font("Arial", -20));
  const ql::GlyphBitmap &i = font->Glyph(font->GlyphOf(U'I'));
  ASSERT_FALSE(i.empty());
  // A stem of 'I' sits on the baseline and reaches up about the cap height.
  EXPECT_NEAR(i.top, 14, 1);
  EXPECT_EQ(i.rows, i.top);
  int set = 0;
  for (int y = 0; y < i.rows; ++y)
    for (int x = 0; x < i.width; ++x)
      set += i.Pixel(x, y);
  EXPECT_EQ(set, i.width * i.rows); // an upright stem fills its box
  EXPECT_TRUE(font->Glyph(font->GlyphOf(U' ')).empty());

  // Italic and bold from faces that lack them: a slanted, wider stem.
  TempMachine machine;
  std::filesystem::create_directories(machine.file("drive_c/WINNT/Fonts"));
  std::filesystem::copy_file("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                             machine.file("drive_c/WINNT/Fonts/a.ttf"));
  auto slanted = RealizedFont::Realize(Font("Liberation Sans", -20, FW_BOLD, 1));
  ASSERT_TRUE(slanted->match().synthesizeItalic);
  const ql::GlyphBitmap &si = slanted->Glyph(slanted->GlyphOf(U'I'));
  EXPECT_GT(si.width, i.width + 2);
  EXPECT_FALSE(si.Pixel(0, 0)); // the top-left corner is left of the slanted stem
  // A 90-degree turn swaps the picture's sides.
  const long quarter[4] = {0, -0x10000, 0x10000, 0};
  ql::GlyphBitmap turned;
  ASSERT_TRUE(font->RenderGlyph(font->GlyphOf(U'I'), quarter, turned));
  EXPECT_EQ(turned.width, i.rows);
  EXPECT_EQ(turned.rows, i.width);
}

TEST(FontGlyphs, SymbolCharsetAddressesTheSymbolLayout) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  LOGFONTW lf = Font("Symbol", -20);
  lf.lfCharSet = SYMBOL_CHARSET;
  auto symbol = RealizedFont::Realize(lf);
  ASSERT_TRUE(symbol);
  EXPECT_TRUE(symbol->symbol());
  EXPECT_EQ(symbol->CharOfByte('a'), char32_t(0xF061));
  unsigned alpha = symbol->GlyphOf(symbol->CharOfByte('a'));
  EXPECT_NE(alpha, 0u);
  EXPECT_NE(alpha, symbol->GlyphOf(symbol->CharOfByte('b')));
  EXPECT_GT(symbol->CharAdvance(symbol->CharOfByte('a')), 0);

  // Picture fonts without a free equivalent still draw pictures, not letters.
  LOGFONTW pictures = Font("Wingdings", -20);
  pictures.lfCharSet = SYMBOL_CHARSET;
  auto wingdings = RealizedFont::Realize(pictures);
  ASSERT_TRUE(wingdings);
  EXPECT_EQ(wingdings->faceName(), "Wingdings");
  EXPECT_EQ(FileName(*wingdings).rfind("D050000L", 0), 0u) << FileName(*wingdings);
  EXPECT_NE(wingdings->GlyphOf(wingdings->CharOfByte('J')), 0u);
}

TEST(FontFiles, SubstitutesComeFromTheMachinesRegistry) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  {
    TempMachine machine; // no key: Windows' own defaults
    EXPECT_EQ(ql::SubstituteFaceName("Helv", 0), "MS Sans Serif");
    EXPECT_EQ(ql::SubstituteFaceName("Old Face", 0), "Old Face");
  }
  TempMachine machine;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, QL_FONT_SUBSTITUTES_KEY, 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char face[] = "Times New Roman";
  ASSERT_EQ(
      RegSetValueExA(key, "Old Face", 0, REG_SZ, reinterpret_cast<const BYTE *>(face), sizeof face),
      ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(ql::SubstituteFaceName("old face", 0), "Times New Roman");
  // The key replaces the whole table.
  EXPECT_EQ(ql::SubstituteFaceName("Helv", 0), "Helv");
  auto font = RealizedFont::Realize(Font("Old Face", -20));
  EXPECT_EQ(font->faceName(), "Times New Roman");
  EXPECT_EQ(FileName(*font), "LiberationSerif-Regular.ttf");
}
