/*
 * Checks how FindHeading picks a page's heading from the text runs of a TEnumData, and how
 * StripLinePrefix cuts characters from the start of a line. BuildTableOfContents 1 takes a
 * title-like run. BuildTableOfContents 3 takes runs that start with PrefixCharacters or
 * PrefixSectionCharacters and strips those prefixes from the runs in place. The runs of one line
 * are chained by NextOnLine and marked Joined. Chars, when set, holds one character for each byte
 * of Text.
 */
#include "engine/conversion/PageHeadings.h"

#include <gtest/gtest.h>

#include "engine/conversion/PageRendererContext.h"

namespace {

TTextOut Line(const std::string &text, uint8_t style = 0) {
  TTextOut r;
  r.Text = text;
  r.Style = style;
  return r;
}

// With title mode on, the page number leads the heading, so page 4 gives headings that start "4
// &#45; ".
std::string Heading(std::vector<TTextOut> runs, int32_t page = 4) {
  TEnumData c;
  c.Options.BuildTableOfContents = 1;
  c.Out.Runs = std::move(runs);
  return FindHeading(page, c);
}

TEST(FindHeading, TitleMode) {
  // As the cases show, an all-capital run is put in title case and a short first run gives way to
  // the next. A sentence ending in a period counts only when bold, and a period inside the run
  // also rules it out. A page of one run gives no heading, and markup characters come out as
  // numeric references.
  struct Case {
    std::vector<TTextOut> runs;
    std::string heading;
  } cases[] = {
      {{Line("INTRODUCTION"), Line("text")}, "4 &#45; Introduction"},
      {{Line("Annual Report"), Line("text")}, "4 &#45; Annual Report"},
      {{Line("Short"), Line("Big Title Here")}, "4 &#45; Big Title Here"},
      {{Line("a plain sentence ends."), Line("x")}, ""},
      {{Line("Mid. Dot Title Words"), Line("x")}, ""},
      {{Line("Two Words."), Line("x")}, ""},
      {{Line("Two Words.", RunStyleBold), Line("x")}, "4 &#45; Two Words."},
      {{Line("First Good One"), Line("Bold title", RunStyleBold)}, "4 &#45; First Good One"},
      {{Line("Only one run here")}, ""},
      {{Line("      "), Line("         ")}, ""},
      {{Line("R&D <AND> MORE"), Line("x")}, "4 &#45; R&#38;D &#60;And&#62; More"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Heading(c.runs), c.heading) << c.runs[0].Text;
}

TEST(FindHeading, PrefixModeStripsThePrefixes) {
  TEnumData c;
  c.Options.BuildTableOfContents = 3;
  c.Options.PrefixCharacters = "##";
  c.Options.PrefixSectionCharacters = "%%";
  // The bare "##" run is emptied, and the run after it, "next run", gives that heading line; a
  // "##" in the middle of a run is left alone.
  c.Out.Runs = {Line("##Chapter"), Line("body ## text"), Line("%%##Section"), Line("##"),
                Line("next run"),  Line("tail"),         Line("end")};
  const std::string h = FindHeading(1, c);
  // Each heading line starts with CR LF; the section-prefixed run adds one more and keeps the "##"
  // that follows its "%%".
  EXPECT_EQ(h, "\r\nChapter\r\n\r\n##Section\r\nnext run");
  EXPECT_EQ(c.Out.Runs[0].Text, "Chapter");
  EXPECT_EQ(c.Out.Runs[1].Text, "body ## text");
  EXPECT_EQ(c.Out.Runs[2].Text, "##Section");
  EXPECT_EQ(c.Out.Runs[3].Text, "");
}

// Headings keep the characters that the code page lacks, as references,
// across the runs of their line and after a stripped prefix.
TEST(FindHeading, CharactersOutsideTheCodePageAreKept) {
  TTextOut greek = Line("THE ? AND ? RULE");
  greek.Chars = U"THE \u03A9 AND \u2248 RULE";
  TTextOut tail = Line(" ?");
  tail.Chars = U" \u2248";
  // NextOnLine and Joined put tail on greek's line, so the heading also ends with tail's
  // character.
  greek.NextOnLine = 1;
  tail.Joined = true;
  EXPECT_EQ(Heading({greek, tail, Line("x")}), "4 &#45; The &#937; And &#8776; Rule &#8776;");
  TEnumData c;
  c.Options.BuildTableOfContents = 3;
  c.Options.PrefixCharacters = "##";
  // Only the stripped "##" leaves both Text and Chars; the printed '?' stays a '?' in the heading.
  TTextOut prefixed = Line("##?? ?");
  prefixed.Chars = U"##\u65E5\u672C ?";
  c.Out.Runs = {prefixed, Line("body"), Line("end")};
  EXPECT_EQ(FindHeading(1, c), "\r\n&#26085;&#26412; ?");
  EXPECT_EQ(c.Out.Runs[0].Text, "?? ?");
  EXPECT_EQ(c.Out.Runs[0].Chars, U"\u65E5\u672C ?");
}

TEST(FindHeading, PrefixAloneNearTheEndGivesAnEmptyLine) {
  TEnumData c;
  c.Options.BuildTableOfContents = 3;
  c.Options.PrefixCharacters = "#";
  // Unlike the bare prefix in the test above, this one is followed only by the last run, and its
  // heading line stays empty.
  c.Out.Runs = {Line("text"), Line("#"), Line("last")};
  EXPECT_EQ(FindHeading(1, c), "\r\n");
}

TEST(StripLinePrefix, CutsAcrossTheRunsOfALine) {
  TEnumData c;
  c.Out.Runs = {Line("ab"), Line("cd"), Line("ef")};
  c.Out.Runs[0].NextOnLine = 1;
  c.Out.Runs[1].NextOnLine = 2;
  c.Out.Runs[1].Joined = c.Out.Runs[2].Joined = true;
  // Three characters go, following NextOnLine from run 0: both of "ab" and the first of "cd", so
  // run 2 keeps its text. The later call with 100 reaches run 2 and empties it.
  StripLinePrefix(0, 3, c);
  EXPECT_EQ(c.Out.Runs[0].Text, "");
  EXPECT_EQ(c.Out.Runs[1].Text, "d");
  EXPECT_EQ(c.Out.Runs[2].Text, "ef");
  StripLinePrefix(0, 100, c);
  EXPECT_EQ(c.Out.Runs[2].Text, "");
}

} // namespace
