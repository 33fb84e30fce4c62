/*
 * Tests TFontManager, which turns font descriptors into CSS classes named with a running number
 * and the page, and RunFontDescriptor, which builds a descriptor from a text run. A call with true
 * sets the line's base font and gets a class listing every property. A call with false gets a
 * class holding only what differs from that base, or an empty name when nothing differs. Stored
 * classes are reused when they match, and WriteFontStyle renders class i as one CSS rule.
 */
#include "engine/conversion/FontManager.h"

#include <gtest/gtest.h>

#include "engine/conversion/FontMapper.h"
#include "engine/conversion/PageRendererContext.h"

namespace {

// Style 1 and Weight 1 render as normal and Weight 2 as bold. The generic family is always
// sans-serif, so only weight, size, family and colour vary between calls.
TFontDescriptor Font(uint8_t weight, int32_t size = 16, const std::string &family = "arial",
                     const std::string &colour = "000000") {
  TFontDescriptor d;
  d.Style = 1;
  d.Weight = weight;
  d.Size = size;
  d.Family = family;
  d.Generic = GenericBit(gfSansSerif);
  d.Colour = colour;
  return d;
}

TEST(FontManager, BaseAndDifferenceClasses) {
  TFontManager m;
  m.Page = 3;
  EXPECT_EQ(m.GetFontClass(true, Font(1)), "ft0p3");
  EXPECT_EQ(m.WriteFontStyle(0), " .ft0p3{font-style:normal;font-weight:normal;font-size:16px;"
                                 "font-family:arial,sans-serif;color:#000000;}");
  EXPECT_EQ(m.GetFontClass(false, Font(2)), "ft1p3");
  EXPECT_EQ(m.WriteFontStyle(1), " .ft1p3{font-weight:bold;}");
  EXPECT_EQ(m.GetFontClass(false, Font(1)), ""); // no difference, no class
  m.ResetBaseFont();
  EXPECT_EQ(m.GetFontClass(true, Font(1)), "ft0p3");
  EXPECT_EQ(m.GetFontClass(false, Font(2)), "ft1p3"); // reused

  // A bold run in a bold line needs nothing of its own.
  m.ResetBaseFont();
  EXPECT_EQ(m.GetFontClass(true, Font(2)), "ft2p3");
  EXPECT_EQ(m.GetFontClass(false, Font(2)), "");
  // Three classes exist: ft0 and ft2 as bases and ft1 as the bold difference.
  EXPECT_EQ(m.ClassCount, 3);
}

TEST(FontManager, MatchesHonoursTheBase) {
  TFontManager m;
  m.Page = 1;
  m.GetFontClass(true, Font(1));
  // The class holds both differences from the normal black base, weight and colour. The colour is
  // written in upper case.
  EXPECT_EQ(m.GetFontClass(false, Font(2, 16, "arial", "ff0000")), "ft1p1");
  EXPECT_EQ(m.WriteFontStyle(1), " .ft1p1{font-weight:bold;color:#FF0000;}");
  // Only Weight differs now: the red class does not match, a new one is made.
  EXPECT_EQ(m.GetFontClass(false, Font(2)), "ft2p1");
  // Under a bold base the stored weight-only class matches a weight difference.
  m.GetFontClass(true, Font(1, 20));
  EXPECT_EQ(m.GetFontClass(false, Font(2, 20)), "ft2p1");
}

TEST(FontManager, FoldsCaseAndSanitisesFamilies) {
  TFontManager m;
  m.Page = 2;
  m.GetFontClass(true, Font(1, 12, "Verdana", "00aaff"));
  // The family is folded to lower case and the colour to upper case.
  EXPECT_EQ(m.WriteFontStyle(0), " .ft0p2{font-style:normal;font-weight:normal;font-size:12px;"
                                 "font-family:verdana,sans-serif;color:#00AAFF;}");
  m.ResetBaseFont();
  m.GetFontClass(true, Font(1, 12, "x;}</style><script>alert(1)</script>"));
  const std::string rule = m.WriteFontStyle(1);
  // Characters that could end the rule or the style element are removed from the family before it
  // is written.
  EXPECT_EQ(rule.find('<'), std::string::npos);
  EXPECT_EQ(rule.find(";}<"), std::string::npos);
  EXPECT_NE(rule.find("font-family:xstylescriptalert1script,sans-serif;"), std::string::npos);
}

TEST(FontManager, TableGrowsAndOutOfRangeIsEmpty) {
  TFontManager m;
  // The table starts with 100 slots. It grows by 9 only when a class is added with 98 already
  // stored, so it reaches 109.
  EXPECT_EQ(m.Classes.size(), 100u);
  m.GetFontClass(true, Font(1, 1));
  for (int i = 2; i <= 98; ++i)
    m.GetFontClass(false, Font(1, i));
  EXPECT_EQ(m.ClassCount, 98);
  EXPECT_EQ(m.Classes.size(), 100u);
  m.GetFontClass(false, Font(1, 99));
  EXPECT_EQ(m.Classes.size(), 109u);
  // An index outside the table gives an empty rule.
  EXPECT_EQ(m.WriteFontStyle(-1), "");
  EXPECT_EQ(m.WriteFontStyle(109), "");
  for (int i = 100; i <= 300; ++i)
    m.GetFontClass(false, Font(1, i));
  EXPECT_EQ(m.ClassCount, 300);
}

TEST(RunFontDescriptor, MapsTheRunsFace) {
  TFontMapper mapper;
  TEnumData c;
  c.FontMapper = &mapper;
  TTextOut run;
  run.Face = "Arial";
  // The high nibble 0x20 is the Swiss family, which maps to sans-serif.
  run.PitchAndFamily = 0x22;
  run.Style = RunStyleBold | RunStyleItalic;
  run.Height = 12.5f;
  run.Colour = "00FF00";
  TFontDescriptor d = RunFontDescriptor(run, c);
  // Bold and italic together give Style 2 and Weight 2. The face is kept as the run's own name.
  EXPECT_EQ(d.Style, 2);
  EXPECT_EQ(d.Weight, 2);
  EXPECT_EQ(d.Size, 12); // halves go to even
  EXPECT_EQ(d.Family, "Arial");
  EXPECT_EQ(d.Generic, GenericBit(gfSansSerif));
  EXPECT_EQ(d.Colour, "00FF00");
}

} // namespace
