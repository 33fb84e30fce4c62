/*
 * Tests TFontMapper, which turns a run's face, pitch-and-family byte and character set into a CSS
 * family list and a generic family bit. It uses a built-in table that lines from fonts.map can
 * replace by position. Map performs one lookup by putting the face into a fresh descriptor and
 * passing it to MapFont. Unquote and SanitizeFontFamilyList, which clean family names before they
 * reach a style sheet, are covered at the end.
 */
#include "engine/conversion/FontMapper.h"
#include "engine/conversion/FontMapperFamilyNames.h"

#include <fstream>
#include <gtest/gtest.h>

#include "tests/support/TempMachine.h"

namespace {

// These are Windows font family values, held in the high nibble of the pitch-and-family byte.
constexpr uint8_t Swiss = 0x20, Modern = 0x30, Roman = 0x10, Decorative = 0x50;

TFontDescriptor Map(const TFontMapper &m, const std::string &face, uint8_t pitchAndFamily,
                    uint8_t charSet = 0) {
  TTextOut run;
  run.Face = face;
  run.PitchAndFamily = pitchAndFamily;
  run.CharSet = charSet;
  TFontDescriptor d;
  d.Family = face;
  return m.MapFont(run, d);
}

// A face with spaces is quoted. An unknown or zero family falls back to serif, and character set 2
// sets no generic bit. An empty face stays empty but still gets the bit for its family.
TEST(FontMapper, BuiltInTable) {
  TFontMapper m;
  struct Case {
    std::string face;
    uint8_t family, charSet;
    std::string mapped;
    uint8_t generic;
  } cases[] = {
      {"Arial", Swiss, 0, "Arial", GenericBit(gfSansSerif)},
      {"Courier New", Modern, 0, "\"Courier New\",Courier", GenericBit(gfMonospace)},
      {"Times New Roman", Roman, 0, "\"Times New Roman\",\"Times New Roman\",Times",
       GenericBit(gfSerif)},
      {"Wingdings", Decorative, 0, "Wingdings,\"Times New Roman\",Times", GenericBit(gfSerif)},
      {"Odd", 0, 0, "Odd,\"Times New Roman\",Times", GenericBit(gfSerif)},
      {"Some Symbol", Swiss, 2, "Some Symbol,\"Times New Roman\",Times", 0},
      {"", Swiss, 0, "", GenericBit(gfSansSerif)},
      {"", 0, 0, "", GenericBit(gfSerif)},
  };
  for (const auto &c : cases) {
    TFontDescriptor d = Map(m, c.face, c.family, c.charSet);
    EXPECT_EQ(d.Family, c.mapped) << c.face;
    EXPECT_EQ(d.Generic, c.generic) << c.face;
  }
}

TEST(FontMapper, MappingLinesReplaceEntriesByPosition) {
  TFontMapper second;
  second.ApplyMappingLines({"title", "sans-serif=Verdana"});
  // Entry 2 (sans-serif, Arial) still matches later and wins.
  EXPECT_EQ(Map(second, "Tahoma", Swiss).Family, "Tahoma,Arial");

  TFontMapper third;
  // Here the mapping lands on entry 2, the sans-serif entry, so Verdana follows Tahoma.
  third.ApplyMappingLines({"title", "", "sans-serif=Verdana"});
  EXPECT_EQ(Map(third, "Tahoma", Swiss).Family, "Tahoma,Verdana");
  EXPECT_EQ(Map(third, "Tahoma", Swiss).Generic, GenericBit(gfSansSerif));

  TFontMapper face;
  // Entry 7 becomes a rule for one face. The run's unquoted face matches the quoted name, and the
  // mapped list is appended after the face.
  face.ApplyMappingLines({"title", "", "", "", "", "", "", "\"Book Antiqua\"=Georgia,serif"});
  TFontDescriptor d = Map(face, "Book Antiqua", 0);
  EXPECT_EQ(d.Family, "\"Book Antiqua\",Georgia,serif");
  EXPECT_EQ(d.Generic, GenericBit(gfSerif));
}

TEST(FontMapper, MalformedLinesNeverOverflow) {
  std::vector<std::string> lines(30, "no equals sign");
  lines[0] = "title";
  // A line that is only "=" gives an entry with an empty name.
  lines[29] = "=";
  TFontMapper m;
  m.ApplyMappingLines(lines);
  EXPECT_EQ(m.Mappings().size(), 34u); // grown by 9 when line 23 is reached
  EXPECT_EQ(m.Mappings()[29].Name, "");
  EXPECT_EQ(m.Mappings()[2].Value, "Arial"); // a line without "=" leaves its entry

  std::vector<std::string> many(1000, "a=b");
  TFontMapper big;
  big.ApplyMappingLines(many);
  // The table keeps growing so that all 999 mapping lines, one per line after the title, find an
  // entry.
  EXPECT_GT(big.Mappings().size(), 999u + 2);
  EXPECT_EQ(big.Mappings()[999].Value, "b");
  EXPECT_EQ(big.Mappings()[0].Value, "\"Times New Roman\",Times"); // line 0 is a title
}

TEST(FontMapper, ReadsFontsMapFromTheProductFolder) {
  TempMachine machine;
  {
    std::ofstream f(machine.scratch() + "/fonts.map", std::ios::binary);
    // CRLF line endings are accepted, and the first line is taken as the title.
    f << "Font mappings\r\nserif=Georgia\r\n";
  }
  TFontMapper m(machine.scratch() + "/");
  EXPECT_EQ(m.Mappings()[1].Value, "Georgia");
  // When the folder has no fonts.map, the built-in entries stay.
  TFontMapper none(machine.scratch() + "/missing/");
  EXPECT_EQ(none.Mappings()[1].Value, "\"Times New Roman\",Times");
}

TEST(Unquote, RemovesOnePairOfQuotes) {
  // A leading quote and a trailing quote are each dropped independently. A lone quote is returned
  // unchanged.
  EXPECT_EQ(Unquote("\"a b\""), "a b");
  EXPECT_EQ(Unquote("\"ab"), "ab");
  EXPECT_EQ(Unquote("\""), "\"");
  EXPECT_EQ(Unquote("\"\""), "");
  EXPECT_EQ(Unquote("ab\""), "ab");
}

TEST(SanitizeFontFamilyList, KeepsOnlyPlainNames) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"arial", "arial"},
      {"\"times new roman\",times", "\"times new roman\",times"},
      {"x;}</style><script>", "xstylescript"},
      {"a\"b,c", "ab,c"},
      {"  , ,arial", "arial"},
      {"3dfont", "\"3dfont\""},
      {"-1x,--y,-z", "\"-1x\",\"--y\",-z"},
      {"Ms_Sans-Serif 2", "\"Ms_Sans-Serif 2\""},
      {"a{b}c:d(e)", "abcde"},
      {"", ""},
  };
  // As the cases show, only letters, digits, spaces, hyphens, underscores and commas are kept, and
  // empty items are dropped. Names that start with a digit, a hyphen and digit, two hyphens, or
  // that contain a space are quoted. A single hyphen before a letter stays bare.
  for (const auto &c : cases)
    EXPECT_EQ(SanitizeFontFamilyList(c.in), c.out) << c.in;
}

} // namespace
